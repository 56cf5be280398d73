// Preloaded into the program by the end-to-end tests: every rename fails
// with EIO, as a failing disk would fail it, and changes nothing.
#include <cerrno>
#include <cstdio>

extern "C" int rename(const char* /*from*/, const char* /*to*/) noexcept {
    errno = EIO;
    return -1;
}
