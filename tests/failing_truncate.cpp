// Preloaded into the program by the end-to-end tests: every cut of an open
// file's length fails, as a failing disk or a FUSE folder may fail it.
#include <sys/types.h>

#include <cerrno>

extern "C" int ftruncate(int /*descriptor*/, off_t /*length*/) noexcept {
    errno = EIO;
    return -1;
}
