// Preloaded into the program by the end-to-end tests: every fclose closes
// its stream and then reports failure, as a close that finds the disk full
// does; with FAILING_CLOSE_PATH set, only that of a stream open on the file
// that path names. Nothing else changes.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int fclose(std::FILE* stream) {
    using close_function = int (*)(std::FILE*);
    static const auto real_fclose = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "fclose"));
    bool failing = true;
    if (const char* const only = std::getenv("FAILING_CLOSE_PATH")) {
        struct stat of_stream {};
        struct stat of_path {};
        failing = fstat(fileno(stream), &of_stream) == 0 && stat(only, &of_path) == 0 &&
                  of_stream.st_dev == of_path.st_dev && of_stream.st_ino == of_path.st_ino;
    }
    const int result = real_fclose(stream);
    if (!failing) {
        return result;
    }
    errno = EIO;
    return EOF;
}
