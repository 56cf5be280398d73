// Preloaded into the program by the end-to-end tests: every stream for
// writing made of an open descriptor ("wb", the program's) fails for want
// of memory, as fdopen's allocation of the stream would fail with no memory
// left; with FAILING_FDOPEN_FROM=N, only the N-th and those after it do.
// Other streams (a coverage build's own files) are made as usual.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int writing_streams_seen = 0;
}  // namespace

extern "C" std::FILE* fdopen(int descriptor, const char* mode) noexcept {
    const char* const from = std::getenv("FAILING_FDOPEN_FROM");
    if (std::strcmp(mode, "wb") == 0 && ++writing_streams_seen >= (from != nullptr ? std::atoi(from) : 1)) {
        errno = ENOMEM;
        return nullptr;
    }
    using fdopen_function = std::FILE* (*)(int, const char*);
    static const auto next = reinterpret_cast<fdopen_function>(dlsym(RTLD_NEXT, "fdopen"));
    return next(descriptor, mode);
}
