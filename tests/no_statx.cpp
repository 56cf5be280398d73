// Preloaded into the program by the end-to-end tests: statx fails with
// ENOSYS, as on kernels before 4.11 and under container filters that refuse
// it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int statx(int /*folder*/, const char* /*path*/, int /*flags*/, unsigned /*mask*/,
                     struct statx* /*status*/) noexcept {
    errno = ENOSYS;
    return -1;
}
