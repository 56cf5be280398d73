// Preloaded into the program by the end-to-end tests: every rename fails
// with the error number in FAILING_RENAME_ERRNO (EIO, as a failing disk
// would fail it, where it is not set) and changes nothing. EBUSY and EPERM
// are renames refused for good where a write works: a file mounted over the
// output, a FUSE folder that denies renames.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
int failing_rename() {
    const char* const error = std::getenv("FAILING_RENAME_ERRNO");
    errno = error != nullptr ? std::atoi(error) : EIO;
    return -1;
}
}  // namespace

extern "C" int rename(const char* /*from*/, const char* /*to*/) noexcept {
    return failing_rename();
}

extern "C" int renameat(int /*from_folder*/, const char* /*from*/, int /*to_folder*/, const char* /*to*/) noexcept {
    return failing_rename();
}
