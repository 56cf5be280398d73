// Preloaded into the program by the end-to-end tests: every stream made of
// an open descriptor fails for want of memory, as fdopen's allocation of
// the stream would fail with no memory left.
#include <cerrno>
#include <cstdio>

extern "C" std::FILE* fdopen(int /*descriptor*/, const char* /*mode*/) noexcept {
    errno = ENOMEM;
    return nullptr;
}
