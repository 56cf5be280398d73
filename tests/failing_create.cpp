// Preloaded into the program by the end-to-end tests: every open that
// creates a new file exclusively (as the program makes its temporary) fails
// with the error number in FAILING_CREATE_ERRNO, as a full disk, a quota or
// a full descriptor table would fail it. Every other open goes through.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

int open_or_fail(const char* name, const char* path, int flags, mode_t mode) {
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        if (const char* const error = std::getenv("FAILING_CREATE_ERRNO")) {
            errno = std::atoi(error);
            return -1;
        }
    }
    using open_function = int (*)(const char*, int, ...);
    const auto real_open = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, name));
    return real_open(path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_or_fail("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_or_fail("open64", path, flags, mode);
}
