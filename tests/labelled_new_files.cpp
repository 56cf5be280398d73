// Preloaded into the program by the end-to-end tests: the program's
// temporary reads as labelled NEW_FILE_LABEL (security.selinux), as where
// SELinux gives each new file a label, until a label is set on it; every
// other attribute, and every other file's, is read as it is. With
// NEW_FILE_LABEL_FIXED set, no label can be set (EACCES, as where the
// policy refuses the change).
#include <dlfcn.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "shim_files.hpp"

extern "C" ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size) noexcept {
    using fgetxattr_function = ssize_t (*)(int, const char*, void*, std::size_t);
    static const auto real_fgetxattr = reinterpret_cast<fgetxattr_function>(dlsym(RTLD_NEXT, "fgetxattr"));
    const ssize_t length = real_fgetxattr(descriptor, name, value, size);
    const char* const label = std::getenv("NEW_FILE_LABEL");
    if (length >= 0 || errno != ENODATA || label == nullptr || std::strcmp(name, "security.selinux") != 0 ||
        !shim::is_temporary(shim::path_of(descriptor))) {
        return length;
    }
    const std::size_t label_length = std::strlen(label);
    if (label_length > size) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(value, label, label_length);
    return static_cast<ssize_t>(label_length);
}

extern "C" int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) noexcept {
    if (std::getenv("NEW_FILE_LABEL_FIXED") != nullptr && std::strcmp(name, "security.selinux") == 0) {
        errno = EACCES;
        return -1;
    }
    using fsetxattr_function = int (*)(int, const char*, const void*, std::size_t, int);
    static const auto real_fsetxattr = reinterpret_cast<fsetxattr_function>(dlsym(RTLD_NEXT, "fsetxattr"));
    return real_fsetxattr(descriptor, name, value, size, flags);
}
