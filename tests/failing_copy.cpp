// Preloaded into the program by the end-to-end tests, with a rename refused
// for good (failing_rename), to fail the copy of the listing through the
// path: with FAILING_COPY_REOPEN set, the temporary cannot be opened again
// for reading (EMFILE, as with every descriptor taken); with
// FAILING_COPY_OPEN set to a name, neither can the file of that name for
// writing, other than as a new file; with FAILING_COPY_READ set, the first
// block read (fread) of the temporary comes up short by one byte, as at an
// I/O error; with
// FAILING_COPY_NAME and FAILING_COPY_WRITE=N, the N-th block written
// (fwrite) to the file of that name fails (EIO) and writes nothing. All
// else goes through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shim_files.hpp"

namespace {
int blocks_seen = 0;
bool short_read_made = false;

// The name of the file a stream reads or writes.
std::string name_of(std::FILE* file) {
    return std::string(shim::last_part(shim::path_of(fileno(file))));
}
}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = shim::mode_argument(flags, arguments);
    va_end(arguments);
    const char* const reopened = std::getenv("FAILING_COPY_OPEN");
    const bool reopening_for_writing = reopened != nullptr && (flags & O_ACCMODE) != O_RDONLY &&
                                       (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0 &&
                                       shim::last_part(path) == reopened;
    if (reopening_for_writing || (std::getenv("FAILING_COPY_REOPEN") != nullptr && (flags & O_ACCMODE) == O_RDONLY &&
                                  shim::is_temporary(path))) {
        errno = EMFILE;
        return -1;
    }
    using openat_function = int (*)(int, const char*, int, ...);
    static const auto real_openat = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, "openat"));
    return real_openat(folder, path, flags, mode);
}

extern "C" std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* file) {
    using fread_function = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
    static const auto real_fread = reinterpret_cast<fread_function>(dlsym(RTLD_NEXT, "fread"));
    if (std::getenv("FAILING_COPY_READ") != nullptr && !short_read_made && size == 1 && count > 1 &&
        shim::is_temporary(name_of(file))) {
        short_read_made = true;
        return real_fread(data, size, count - 1, file);
    }
    return real_fread(data, size, count, file);
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
    const char* const name = std::getenv("FAILING_COPY_NAME");
    const char* const at = std::getenv("FAILING_COPY_WRITE");
    if (name != nullptr && at != nullptr && name_of(file) == name && ++blocks_seen == std::atoi(at)) {
        errno = EIO;
        return 0;
    }
    using fwrite_function = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const auto real_fwrite = reinterpret_cast<fwrite_function>(dlsym(RTLD_NEXT, "fwrite"));
    return real_fwrite(data, size, count, file);
}
