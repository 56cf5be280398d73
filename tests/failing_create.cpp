// Preloaded into the program by the end-to-end tests: every open that
// creates a new file exclusively (as the program makes its temporary) fails
// with the error number in FAILING_CREATE_ERRNO, as a full disk, a quota or
// a full descriptor table would fail it. Every other open goes through.
// The program calls open itself (open64 is the same function on 64-bit
// systems, where these tests run).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    const char* const error = std::getenv("FAILING_CREATE_ERRNO");
    if (error != nullptr && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        errno = std::atoi(error);
        return -1;
    }
    using open_function = int (*)(const char*, int, ...);
    static const auto real_open = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, "open"));
    return real_open(path, flags, mode);
}
