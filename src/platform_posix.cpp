// POSIX systems: how an output is examined, created and replaced, and the
// signals that would otherwise leave a temporary file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform.hpp"

namespace {

// The file a signal removes. A signal handler can reach nothing but
// process-wide state, so this is the program's one piece of it: written only
// while the signals are held, read only by the handler.
const char* volatile path_to_remove = nullptr;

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
    if (const char* const path = path_to_remove) {
        (void)unlink(path);
    }
    // SA_RESETHAND has restored the default action, and the signal stays
    // blocked until this handler returns: then it ends the process, which
    // make and shells see as the interrupt it was.
    (void)raise(signal_number);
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

// True when the system reports `attribute` of path as set; false when it is
// unset, or the system or the file system does not say.
bool has_attribute(const char* path, std::uint64_t attribute) {
#if defined(STATX_BASIC_STATS)
    struct statx status {};
    return attribute != 0 && statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes_mask & attribute) != 0 && (status.stx_attributes & attribute) != 0;
#else
    (void)path;
    (void)attribute;
    return false;
#endif
}

}  // namespace

output_kind examine_output(const char* path, const char* folder) {
    // An append-only folder lets the temporary be made and then neither
    // renamed nor removed: each run would leave one behind and fail.
    if (has_attribute(folder, append_only_attribute)) {
        return output_kind::in_place;
    }
    struct stat output {};
    if (lstat(path, &output) != 0) {
        // Anything but "no such file" (a loop of links, a file used as a
        // folder) is left to the open that reports it as it always has.
        return errno == ENOENT ? output_kind::absent : output_kind::in_place;
    }
    // A rename would replace a link instead of writing through it, a device
    // node instead of writing to the device, and part of a group of hard
    // links instead of all of them; it cannot replace a file mounted over
    // the path (as a container has a single file mounted) at all.
    if (!S_ISREG(output.st_mode) || output.st_nlink != 1 || has_attribute(path, mount_root_attribute)) {
        return output_kind::in_place;
    }
    // A sticky folder lets only the file's owner, the folder's owner or root
    // replace the file; anyone else who may write it writes it in place.
    struct stat folder_status {};
    if (stat(folder, &folder_status) != 0) {
        return output_kind::in_place;
    }
    const uid_t user = geteuid();
    if ((folder_status.st_mode & S_ISVTX) != 0 && user != 0 && output.st_uid != user && folder_status.st_uid != user) {
        return output_kind::in_place;
    }
    return output_kind::replaceable;
}

bool opens_for_writing(const char* path) {
    // Neither truncated nor appended to: refused exactly where a plain open
    // for writing is (no write permission, an append-only or immutable
    // file), and nothing changes.
    const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    (void)close(descriptor);
    return true;
}

new_file create_new_file(const char* path) {
    // O_EXCL: a file or a link planted at this name fails the create; it is
    // never opened or followed.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    std::FILE* const file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        // Nothing was written: the empty file goes with its descriptor.
        (void)close(descriptor);
        (void)unlink(path);
        return {nullptr, creation_outcome::failed};
    }
    return {file, creation_outcome::created};
}

// Here the signal handler and output_file remove the file; nothing to undo.
bool keep_when_closed(std::FILE* /*file*/) {
    return true;
}

void copy_permissions(const char* original, std::FILE* copy) {
    struct stat status {};
    if (stat(original, &status) != 0) {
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

replacement_outcome replace_file(const char* replacement, const char* path) {
    if (std::rename(replacement, path) == 0) {
        return replacement_outcome::replaced;
    }
    // Something mounted over the path that examine_output could not tell.
    return errno == EBUSY ? replacement_outcome::held : replacement_outcome::failed;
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

void remove_on_interrupt(const char* path) {
    path_to_remove = path;
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        const int signal_number = interrupting_signals[i];
        if (path == nullptr) {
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
