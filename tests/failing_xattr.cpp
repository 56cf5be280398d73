// Preloaded into the program by the end-to-end tests: every extended
// attribute set or removed through a descriptor is refused, as a file
// system or a security module that keeps no ACL of the program's would
// refuse it. With FAILING_XATTR_GET set to an attribute's name, only the
// reading of that attribute fails instead (EIO), as a failing disk's would.
// With FAILING_XATTR_NONE set, the file system keeps no attributes at all:
// every read, set and removal fails with EOPNOTSUPP.
#include <dlfcn.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
const char* failing_get() {
    return std::getenv("FAILING_XATTR_GET");
}
bool none_kept() {
    if (std::getenv("FAILING_XATTR_NONE") == nullptr) {
        return false;
    }
    errno = EOPNOTSUPP;
    return true;
}

template <typename function>
function next(const char* name) {
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size) noexcept {
    if (none_kept()) {
        return -1;
    }
    if (failing_get() != nullptr && std::strcmp(name, failing_get()) == 0) {
        errno = EIO;
        return -1;
    }
    using fgetxattr_function = ssize_t (*)(int, const char*, void*, std::size_t);
    return next<fgetxattr_function>("fgetxattr")(descriptor, name, value, size);
}

extern "C" int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) noexcept {
    if (none_kept()) {
        return -1;
    }
    if (failing_get() == nullptr) {
        errno = EPERM;
        return -1;
    }
    using fsetxattr_function = int (*)(int, const char*, const void*, std::size_t, int);
    return next<fsetxattr_function>("fsetxattr")(descriptor, name, value, size, flags);
}

extern "C" int fremovexattr(int descriptor, const char* name) noexcept {
    if (none_kept()) {
        return -1;
    }
    if (failing_get() == nullptr) {
        errno = EPERM;
        return -1;
    }
    using fremovexattr_function = int (*)(int, const char*);
    return next<fremovexattr_function>("fremovexattr")(descriptor, name);
}
