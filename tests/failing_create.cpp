// Preloaded into the program by the end-to-end tests: every open that
// creates a new file exclusively (as the program makes its temporary) fails
// with the error number in FAILING_CREATE_ERRNO, as a full disk, a quota or
// a full descriptor table would fail it; with FAILING_CREATE_FROM=N, only
// the N-th such open and those after it. Every other open goes through.
// With CREATE_MODE_LOG set, the mode each such file is asked for is
// written to that file.
// The program calls open and openat itself (open64 and openat64 are the
// same functions on 64-bit systems, where these tests run).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "shim_files.hpp"

namespace {
int exclusive_creations_seen = 0;

bool failing(int flags, mode_t mode) {
    // The mode of each new file made exclusively, where asked, one a line.
    const char* const log = std::getenv("CREATE_MODE_LOG");
    if (log != nullptr && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        if (std::FILE* const file = std::fopen(log, "a")) {
            (void)std::fprintf(file, "%o\n", static_cast<unsigned>(mode));
            (void)std::fclose(file);
        }
    }
    const char* const error = std::getenv("FAILING_CREATE_ERRNO");
    const char* const from = std::getenv("FAILING_CREATE_FROM");
    if (error != nullptr && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
        ++exclusive_creations_seen >= (from != nullptr ? std::atoi(from) : 1)) {
        errno = std::atoi(error);
        return true;
    }
    return false;
}
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = shim::mode_argument(flags, arguments);
    va_end(arguments);
    if (failing(flags, mode)) {
        return -1;
    }
    using open_function = int (*)(const char*, int, ...);
    static const auto real_open = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, "open"));
    return real_open(path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = shim::mode_argument(flags, arguments);
    va_end(arguments);
    if (failing(flags, mode)) {
        return -1;
    }
    using openat_function = int (*)(int, const char*, int, ...);
    static const auto real_openat = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, "openat"));
    return real_openat(folder, path, flags, mode);
}
