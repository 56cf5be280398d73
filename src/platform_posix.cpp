// POSIX systems: how an output is examined, created and replaced, and the
// signals that would otherwise leave a temporary file behind. Every step
// after the first works in the output's folder through one descriptor of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform.hpp"

namespace {

// The file a signal removes: its folder's descriptor (or AT_FDCWD) and its
// name there. A signal handler can reach nothing but process-wide state, so
// this is the program's one piece of it: written only while the signals are
// held, read only by the handler.
volatile int folder_to_remove_in = AT_FDCWD;
const char* volatile name_to_remove = nullptr;

constexpr std::array<int, 6> interrupting_signals{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXCPU, SIGXFSZ};
std::array<struct sigaction, interrupting_signals.size()> actions_before{};
std::array<bool, interrupting_signals.size()> handled{};
// Those of the signals that hold_interrupts blocked: one that was blocked
// already when the program started stays blocked.
sigset_t newly_held;

sigset_t interrupting_set() {
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int signal_number : interrupting_signals) {
        (void)sigaddset(&set, signal_number);
    }
    return set;
}

extern "C" void remove_and_end(int signal_number) {
    if (const char* const name = name_to_remove) {
        (void)unlinkat(folder_to_remove_in, name, 0);
    }
    // SA_RESETHAND has restored the default action, and the signal stays
    // blocked until this handler returns: then it ends the process, which
    // make and shells see as the interrupt it was.
    (void)raise(signal_number);
}

// The descriptor that the *at functions take for a held folder, and the
// name they take with it: the file's own name where the folder is held, its
// whole path where it is not.
int at_folder(held_folder folder) {
    return folder.handle >= 0 ? static_cast<int>(folder.handle) : AT_FDCWD;
}
const char* at_name(held_folder folder, const char* name, const char* path) {
    return folder.handle >= 0 ? name : path;
}

// Attributes that only statx reports, where the system has it; 0 elsewhere.
#if defined(STATX_ATTR_APPEND)
constexpr std::uint64_t append_only_attribute = STATX_ATTR_APPEND;
#else
constexpr std::uint64_t append_only_attribute = 0;
#endif
#if defined(STATX_ATTR_MOUNT_ROOT)
constexpr std::uint64_t mount_root_attribute = STATX_ATTR_MOUNT_ROOT;
#else
constexpr std::uint64_t mount_root_attribute = 0;
#endif

enum class attribute_state : std::uint8_t { set, unset, unknown };

// What the system reports of `attribute` of the file (an empty name: the
// folder itself): unknown where statx is missing or refused (kernels
// before 4.11, seccomp filters), or the file system does not say.
attribute_state attribute_of(held_folder folder, const char* name, const char* path, std::uint64_t attribute) {
#if defined(STATX_BASIC_STATS)
    const bool the_folder = *name == '\0' && folder.handle >= 0;
    struct statx status {};
    const int flags = AT_SYMLINK_NOFOLLOW | (the_folder ? AT_EMPTY_PATH : 0);
    if (attribute == 0 ||
        statx(at_folder(folder), the_folder ? "" : at_name(folder, name, path), flags, STATX_BASIC_STATS, &status) !=
            0 ||
        (status.stx_attributes_mask & attribute) == 0) {
        return attribute_state::unknown;
    }
    return (status.stx_attributes & attribute) != 0 ? attribute_state::set : attribute_state::unset;
#else
    (void)folder;
    (void)name;
    (void)path;
    (void)attribute;
    return attribute_state::unknown;
#endif
}

// True when the folder only lets names be added: from statx, or where it
// does not say, from the flags that chattr sets.
bool folder_is_append_only(held_folder folder, const char* folder_path) {
    const attribute_state state = attribute_of(folder, "", folder_path, append_only_attribute);
    if (state != attribute_state::unknown) {
        return state == attribute_state::set;
    }
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    // The ioctl wants a descriptor open for reading, which a held folder's
    // may not be.
    const int descriptor = folder.handle >= 0
                               ? openat(at_folder(folder), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)
                               : open(folder_path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    int flags = 0;
    const bool append_only = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    (void)close(descriptor);
    return append_only;
#else
    return false;
#endif
}

// A stream over an open descriptor; null, and the descriptor closed, where
// none can be made (no memory for it).
std::FILE* stream_of(int descriptor, const char* mode) {
    std::FILE* const file = fdopen(descriptor, mode);
    if (file == nullptr) {
        (void)close(descriptor);
    }
    return file;
}

}  // namespace

held_folder hold_folder(const char* path) {
    // O_PATH needs no right to read the folder, only to reach it.
#if defined(O_PATH)
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int descriptor = open(path, flags);
    // Held only where a descriptor is left beside it for the temporary: with
    // one free, the folder is named by its path, as it always was.
    const int spare = descriptor >= 0 ? dup(descriptor) : -1;
    if (spare < 0) {
        if (descriptor >= 0) {
            (void)close(descriptor);
        }
        return {-1};
    }
    (void)close(spare);
    return {descriptor};
}

void release_folder(held_folder folder) {
    if (folder.handle >= 0) {
        (void)close(static_cast<int>(folder.handle));
    }
}

output_kind examine_output(held_folder folder, const char* name, const char* path, const char* folder_path) {
    // An append-only folder lets the temporary be made and then neither
    // renamed nor removed: each run would leave one behind and fail.
    if (folder_is_append_only(folder, folder_path)) {
        return output_kind::in_place;
    }
    struct stat output {};
    if (fstatat(at_folder(folder), at_name(folder, name, path), &output, AT_SYMLINK_NOFOLLOW) != 0) {
        // Anything but "no such file" (a loop of links, a file used as a
        // folder) is left to the open that reports it as it always has.
        return errno == ENOENT ? output_kind::absent : output_kind::in_place;
    }
    // A rename would replace a link instead of writing through it, a device
    // node instead of writing to the device, and part of a group of hard
    // links instead of all of them; it cannot replace a file mounted over
    // the path (as a container has a single file mounted) at all. (Where
    // statx cannot tell, the rename's refusal sends the listing through.)
    if (!S_ISREG(output.st_mode) || output.st_nlink != 1 ||
        attribute_of(folder, name, path, mount_root_attribute) == attribute_state::set) {
        return output_kind::in_place;
    }
    // A sticky folder lets only the file's owner, the folder's owner or root
    // replace the file; anyone else who may write it writes it in place.
    struct stat folder_status {};
    if ((folder.handle >= 0 ? fstat(at_folder(folder), &folder_status) : stat(folder_path, &folder_status)) != 0) {
        return output_kind::in_place;
    }
    const uid_t user = geteuid();
    if ((folder_status.st_mode & S_ISVTX) != 0 && user != 0 && output.st_uid != user && folder_status.st_uid != user) {
        return output_kind::in_place;
    }
    return output_kind::replaceable;
}

bool opens_for_writing(held_folder folder, const char* name, const char* path) {
    // Neither truncated nor appended to: refused exactly where a plain open
    // for writing is (no write permission, an append-only or immutable
    // file), and nothing changes.
    const int descriptor = openat(at_folder(folder), at_name(folder, name, path), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    (void)close(descriptor);
    return true;
}

new_file create_new_file(held_folder folder, const char* name, const char* path, bool owner_only) {
    // O_EXCL: a file or a link planted at this name fails the create; it is
    // never opened or followed.
    const mode_t mode = owner_only ? 0600 : 0666;
    const int descriptor =
        openat(at_folder(folder), at_name(folder, name, path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0) {
        switch (errno) {
        case EEXIST:
            return {nullptr, creation_outcome::name_taken};
        case EACCES:
        case EPERM:
            return {nullptr, creation_outcome::refused};
        default:
            return {nullptr, creation_outcome::failed};
        }
    }
    std::FILE* const file = stream_of(descriptor, "wb");
    if (file == nullptr) {
        // Nothing was written: the empty file goes with its descriptor.
        (void)unlinkat(at_folder(folder), at_name(folder, name, path), 0);
        return {nullptr, creation_outcome::failed};
    }
    return {file, creation_outcome::created};
}

// Here the signal handler and output_file remove the file; nothing to undo.
bool keep_when_closed(std::FILE* /*file*/) {
    return true;
}

void copy_permissions(held_folder folder, const char* original_name, const char* original_path, std::FILE* copy) {
    struct stat status {};
    if (fstatat(at_folder(folder), at_name(folder, original_name, original_path), &status, 0) != 0) {
        return;
    }
    const int descriptor = fileno(copy);
    // Only root may give a file away; anyone may pass it to a group of
    // theirs.
    const bool owner_kept = fchown(descriptor, status.st_uid, status.st_gid) == 0 ||
                            fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) == 0;
    // Where neither is allowed, the listing stays the user's, as a file the
    // user created in its place would be.
    (void)owner_kept;
    // After the owner: a change of owner clears the set-ID bits.
    (void)fchmod(descriptor, status.st_mode & 07777U);
}

std::FILE* open_in_place(held_folder folder, const char* name, const char* path) {
    // As fopen's "wb", but emptied only once the lock is held: a run that
    // emptied it while another was writing would leave the other's rows
    // after its own. The lock is advisory, so programs that take none open
    // and write the file as before; it goes with the descriptor.
    const int descriptor = openat(at_folder(folder), at_name(folder, name, path), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    // O_TRUNC is ignored for what is not a regular file (a device, a pipe);
    // a file the system cannot describe is emptied as a regular one.
    struct stat status {};
    const bool regular = fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode);
    if (regular && ftruncate(descriptor, 0) != 0) {
        (void)close(descriptor);
        return nullptr;
    }
    return stream_of(descriptor, "wb");
}

std::FILE* open_for_reading(held_folder folder, const char* name, const char* path) {
    const int descriptor = openat(at_folder(folder), at_name(folder, name, path), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    return stream_of(descriptor, "rb");
}

bool remove_file(held_folder folder, const char* name, const char* path) {
    return unlinkat(at_folder(folder), at_name(folder, name, path), 0) == 0;
}

replacement_outcome replace_file(held_folder folder, const char* replacement_name, const char* replacement_path,
                                 const char* name, const char* path) {
    if (renameat(at_folder(folder), at_name(folder, replacement_name, replacement_path), at_folder(folder),
                 at_name(folder, name, path)) == 0) {
        return replacement_outcome::replaced;
    }
    // A rename that can never succeed where a write can: something mounted
    // over the path that examine_output could not tell (EBUSY, EXDEV), a
    // file system that refuses renames (a FUSE folder that denies them:
    // EPERM, ENOSYS, EOPNOTSUPP).
    switch (errno) {
    case EBUSY:
    case EXDEV:
    case EPERM:
    case ENOSYS:
    case EOPNOTSUPP:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return replacement_outcome::held;
    default:
        return replacement_outcome::failed;
    }
}

unsigned long process_id() {
    return static_cast<unsigned long>(getpid());
}

void hold_interrupts() {
    const sigset_t set = interrupting_set();
    sigset_t blocked_before;
    (void)sigprocmask(SIG_BLOCK, &set, &blocked_before);
    (void)sigemptyset(&newly_held);
    for (const int signal_number : interrupting_signals) {
        if (sigismember(&blocked_before, signal_number) == 0) {
            (void)sigaddset(&newly_held, signal_number);
        }
    }
}

void allow_interrupts() {
    (void)sigprocmask(SIG_UNBLOCK, &newly_held, nullptr);
}

void remove_on_interrupt(held_folder folder, const char* name, const char* path) {
    folder_to_remove_in = at_folder(folder);
    name_to_remove = name == nullptr ? nullptr : at_name(folder, name, path);
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        const int signal_number = interrupting_signals[i];
        if (name == nullptr) {
            if (handled[i]) {
                (void)sigaction(signal_number, &actions_before[i], nullptr);
                handled[i] = false;
            }
            continue;
        }
        if (handled[i] || sigaction(signal_number, nullptr, &actions_before[i]) != 0 ||
            actions_before[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        action.sa_mask = interrupting_set();
        action.sa_flags = static_cast<int>(SA_RESETHAND);  // unsigned on some systems
        handled[i] = sigaction(signal_number, &action, nullptr) == 0;
    }
}
