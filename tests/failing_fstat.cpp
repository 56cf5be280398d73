// Preloaded into the program by the end-to-end tests: fstat of a descriptor
// open on a file whose name ends with FAILING_FSTAT_NAME fails (EIO, as on
// a file system that lost its device); with FAILING_FSTAT_AT=N, only the
// N-th such fstat does, and the others go through.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shim_files.hpp"

namespace {
int matching_seen = 0;

bool failing(int descriptor) {
    const char* const name = std::getenv("FAILING_FSTAT_NAME");
    if (name == nullptr) {
        return false;
    }
    if (!shim::path_of(descriptor).ends_with(name)) {
        return false;
    }
    const char* const at = std::getenv("FAILING_FSTAT_AT");
    ++matching_seen;
    return at == nullptr || matching_seen == std::atoi(at);
}
}  // namespace

extern "C" int fstat(int descriptor, struct stat* status) noexcept {
    if (failing(descriptor)) {
        errno = EIO;
        return -1;
    }
    using fstat_function = int (*)(int, struct stat*);
    static const auto real_fstat = reinterpret_cast<fstat_function>(dlsym(RTLD_NEXT, "fstat"));
    return real_fstat(descriptor, status);
}
