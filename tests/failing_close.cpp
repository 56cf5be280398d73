// Preloaded into the program by the end-to-end tests: every fclose closes
// its stream and then reports failure, as a close that finds the disk full
// does. Nothing else changes.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

extern "C" int fclose(std::FILE* stream) {
    using close_function = int (*)(std::FILE*);
    static const auto real_fclose = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "fclose"));
    (void)real_fclose(stream);
    errno = EIO;
    return EOF;
}
