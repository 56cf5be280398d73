// Preloaded into the program by the end-to-end tests: every extended
// attribute set or removed through a descriptor is refused, as a file
// system or a security module that keeps no ACL of the program's would
// refuse it.
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>

extern "C" int fsetxattr(int /*descriptor*/, const char* /*name*/, const void* /*value*/, std::size_t /*size*/,
                         int /*flags*/) noexcept {
    errno = EPERM;
    return -1;
}

extern "C" int fremovexattr(int /*descriptor*/, const char* /*name*/) noexcept {
    errno = EPERM;
    return -1;
}
