// Preloaded into the program by the end-to-end tests: every rename fails
// with the error number in FAILING_RENAME_ERRNO (EIO, as a failing disk
// would fail it, where it is not set) and changes nothing. EBUSY and EPERM
// are renames refused for good where a write works: a file mounted over the
// output, a FUSE folder that denies renames. Such a folder hides a file
// removed while it is open by renaming it, so there a file the process
// holds open is not removed either (EPERM). With FAILING_RENAME_NO_FALLOCATE
// set, nothing can be reserved either (EOPNOTSUPP, as in many such folders,
// or the error number it is set to: ENOSYS, as on an old kernel).
// FAILING_RENAME_SWAP: see renameat.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// With FAILING_RENAME_SWAP set to a file's path, that file is first moved
// over the rename's target, as another program could in the moment before.
extern "C" int renameat(int /*from_folder*/, const char* /*from*/, int to_folder, const char* to) noexcept {
    if (const char* const swapped_in = std::getenv("FAILING_RENAME_SWAP")) {
        (void)syscall(SYS_renameat, AT_FDCWD, swapped_in, to_folder, to);
    }
    return failing_rename();
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    if (const char* const error = std::getenv("FAILING_RENAME_NO_FALLOCATE")) {
        errno = std::atoi(error) > 1 ? std::atoi(error) : EOPNOTSUPP;
        return -1;
    }
    // The next one preloaded (a shim that signals then) or the C library's.
    using fallocate_function = int (*)(int, int, off_t, off_t);
    static const auto next = reinterpret_cast<fallocate_function>(dlsym(RTLD_NEXT, "fallocate"));
    return next(descriptor, mode, offset, length);
}

// Only system calls, which a signal handler may make.
extern "C" int unlinkat(int folder, const char* name, int flags) noexcept {
    struct stat file {};
    if (fstatat(folder, name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode)) {
        for (int descriptor = 0; descriptor < 1024; ++descriptor) {
            struct stat open_file {};
            if (fstat(descriptor, &open_file) == 0 && open_file.st_dev == file.st_dev &&
                open_file.st_ino == file.st_ino) {
                errno = EPERM;
                return -1;
            }
        }
    }
    return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}
