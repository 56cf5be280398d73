// POSIX systems: how an output is examined, created and replaced (the
// signals are interrupts_posix.cpp's). Every step after the first works in
// the output's folder through one descriptor of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "at_names_posix.hpp"
#include "platform.hpp"

namespace {

enum class attribute_state : std::uint8_t { set, unset, unknown };

// Whether the folder has the append-only attribute, as statx reports it:
// unknown where statx is missing or refused (kernels before 4.11, seccomp
// filters), or the file system does not say.
attribute_state append_only_attribute(held_folder folder, const char* folder_path) {
#if defined(STATX_ATTR_APPEND)
    struct statx status {};
    const bool held = folder.handle >= 0;
    if (statx(at_folder(folder), held ? "" : folder_path, AT_SYMLINK_NOFOLLOW | (held ? AT_EMPTY_PATH : 0),
              STATX_BASIC_STATS, &status) != 0 ||
        (status.stx_attributes_mask & STATX_ATTR_APPEND) == 0) {
        return attribute_state::unknown;
    }
    return (status.stx_attributes & STATX_ATTR_APPEND) != 0 ? attribute_state::set : attribute_state::unset;
#else
    (void)folder;
    (void)folder_path;
    return attribute_state::unknown;
#endif
}

// True when the folder only lets names be added: from statx, or where it
// does not say, from the flags that chattr sets.
bool folder_is_append_only(held_folder folder, const char* folder_path) {
    const attribute_state state = append_only_attribute(folder, folder_path);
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

output_kind file_place::examine(const char* folder_path) const {
    // An append-only folder lets the temporary be made and then neither
    // renamed nor removed: each run would leave one behind and fail.
    if (folder_is_append_only(folder, folder_path)) {
        return output_kind::in_place;
    }
    struct stat output {};
    if (fstatat(at_folder(*this), at_name(*this), &output, AT_SYMLINK_NOFOLLOW) != 0) {
        // Anything but "no such file" (a loop of links, a file used as a
        // folder) is left to the open that reports it as it always has.
        return errno == ENOENT ? output_kind::absent : output_kind::in_place;
    }
    // A rename would replace a link instead of writing through it, a device
    // node instead of writing to the device, and part of a group of hard
    // links instead of all of them. (One it cannot make at all, over a file
    // mounted over the path or in a sticky folder where the file is
    // another's, is refused, and the listing then goes through the path;
    // in a sticky folder, the replacement's owner, which only root can
    // give, sends it there first.)
    return S_ISREG(output.st_mode) && output.st_nlink == 1 ? output_kind::replaceable : output_kind::in_place;
}

bool file_place::opens_for_writing() const {
    // Neither truncated nor appended to: refused exactly where a plain open
    // for writing is (no write permission, an append-only or immutable
    // file), and nothing changes.
    const int descriptor = openat(at_folder(*this), at_name(*this), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    (void)close(descriptor);
    return true;
}

new_file file_place::create(bool owner_only) const {
    // O_EXCL: a file or a link planted at this name fails the create; it is
    // never opened or followed.
    const mode_t mode = owner_only ? 0600 : 0666;
    const int descriptor = openat(at_folder(*this), at_name(*this), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    std::FILE* const stream = stream_of(descriptor, "wb");
    if (stream == nullptr) {
        // Nothing was written: the empty file goes with its descriptor.
        (void)unlinkat(at_folder(*this), at_name(*this), 0);
        return {nullptr, creation_outcome::failed};
    }
    return {stream, creation_outcome::created};
}

// Here the signal handler and output_file remove the file; nothing to undo.
bool keep_when_closed(std::FILE* /*file*/) {
    return true;
}

namespace {
#if defined(__linux__)

// The extended attributes that decide who may reach a file: its access ACL,
// and its SELinux label. The others (user.*, file capabilities, a default
// ACL, which only a folder has) are not the listing's to keep.
constexpr const char* access_acl = "system.posix_acl_access";
constexpr const char* selinux_label = "security.selinux";

// Room for any ACL (about 500 entries) or label a file has in practice;
// one larger cannot be read (ERANGE), so the output is written in place,
// which keeps it. Not the 64 KiB an attribute may reach: each page of the
// stack a replacement touches costs a page fault (stack clash protection
// probes every one), a tenth of a small picture's run.
using attribute_value = std::array<char, 4096>;

// True for the errors that say a file has no such attribute, or that its
// file system keeps none.
bool no_attribute(int error) {
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    if (error == ENOTSUP) {
        return true;
    }
#endif
    return error == ENODATA || error == EOPNOTSUPP;
}

// The attribute's value in `value`, and its length; 0 where the file has
// none (or the file system keeps none); -1 where it cannot be read.
ssize_t attribute(int descriptor, const char* name, attribute_value& value) {
    const ssize_t length = fgetxattr(descriptor, name, value.data(), value.size());
    if (length >= 0) {
        return length;
    }
    return no_attribute(errno) ? 0 : -1;
}

// Gives `copy` the label `value` of `length` bytes, where the system gave
// it one (SELinux is on) that differs.
bool copy_label(int copy, const attribute_value& value, ssize_t length) {
    attribute_value copy_value;
    const ssize_t copy_length = attribute(copy, selinux_label, copy_value);
    if (copy_length == 0 ||
        (copy_length == length && std::equal(value.begin(), value.begin() + length, copy_value.begin()))) {
        return true;
    }
    return fsetxattr(copy, selinux_label, value.data(), static_cast<std::size_t>(length), 0) == 0;
}

// Gives `copy` the original's ACL and label. True where it has them now,
// or where the original has none to give.
bool copy_access_attributes(int original, int copy) {
    attribute_value value;
    // An ACL: the copy's, inherited from a default ACL of the folder, goes
    // where the original has none, for it may let in users the original's
    // mode does not. Given before the mode, which then sets the ACL's mask
    // as it is on the original: until then the copy is its owner's alone.
    const ssize_t acl = attribute(original, access_acl, value);
    if (acl < 0) {
        return false;
    }
    if (acl == 0) {
        if (fremovexattr(copy, access_acl) != 0 && !no_attribute(errno)) {
            return false;
        }
    } else if (fsetxattr(copy, access_acl, value.data(), static_cast<std::size_t>(acl), 0) != 0) {
        return false;
    }
    const ssize_t label = attribute(original, selinux_label, value);
    return label == 0 || (label > 0 && copy_label(copy, value, label));
}
#endif

// Gives `copy` the owner, group, mode, ACL and label of `original`; false
// where it cannot have all of them.
bool copy_permissions_of(int original, int copy) {
    struct stat status {};
    if (fstat(original, &status) != 0) {
        return false;
    }
    // Only root may give a file away; anyone may pass it to a group of
    // theirs. What the copy was given, the copy itself says below.
    const int given = fchown(copy, status.st_uid, status.st_gid);
    const int group_given = given == 0 ? 0 : fchown(copy, static_cast<uid_t>(-1), status.st_gid);
    (void)group_given;
    // A replacement of another owner or group (the user's own, or a setgid
    // folder's) would let in others than the output does, and shut out its
    // owner: it is not used.
    struct stat copy_status {};
    if (fstat(copy, &copy_status) != 0 || copy_status.st_uid != status.st_uid || copy_status.st_gid != status.st_gid) {
        return false;
    }
#if defined(__linux__)
    const bool carried = copy_access_attributes(original, copy);
#else
    const bool carried = true;
#endif
    // After the owner: a change of owner clears the set-ID bits. After the
    // ACL: the mode's group bits are its mask. Should the mode be refused
    // (a file system that keeps none), the copy stays its owner's alone:
    // no one gains access, and it may take the original's place.
    (void)fchmod(copy, status.st_mode & 07777U);
    return carried;
}

}  // namespace

bool file_place::copy_permissions_to(std::FILE* copy) const {
    // The original is read through a descriptor of its own, so that its
    // mode and attributes come from the one file; never followed, never
    // changed. One this user may write but not read (a rare mode) is
    // written in place, as is one that cannot be opened (too many open
    // files): what cannot be read is not guessed.
    const int descriptor =
        openat(at_folder(*this), at_name(*this), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool carried = copy_permissions_of(descriptor, fileno(copy));
    (void)close(descriptor);
    return carried;
}

std::FILE* file_place::open_in_place() const {
    // As fopen's "wb", but emptied (by empty_in_place) only once the lock is
    // held: a run that emptied it while another was writing would leave the
    // other's rows after its own. The lock is advisory, so programs that
    // take none open and write the file as before; it goes with the
    // descriptor.
    const int descriptor = openat(at_folder(*this), at_name(*this), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* const stream = stream_of(descriptor, "wb");
    if (stream != nullptr) {
        while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return stream;
}

namespace {
// True where the open file holds bytes that a length applies to: O_TRUNC
// and ftruncate mean nothing to a device or a pipe. A file the system
// cannot describe counts as one that holds bytes.
bool holds_bytes(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode);
}
}  // namespace

bool empty_in_place(std::FILE* file) {
    return !holds_bytes(fileno(file)) || ftruncate(fileno(file), 0) == 0;
}

bool reserve_in_place(std::FILE* file, std::uint64_t length) {
    const int descriptor = fileno(file);
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        return true;  // a device, a pipe: nothing to reserve
    }
    const auto wanted = static_cast<off_t>(length);
    // The signals are held here, so no call below is interrupted (EINTR).
#if defined(__linux__)
    // Blocks for the whole length, past the file's end too, with its length
    // and bytes left as they are.
    if (fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, wanted) == 0) {
        return true;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;  // no room (ENOSPC, a quota), or a limit (EFBIG)
    }
#endif
    // A file system that reserves nothing (a FUSE folder, say) has the
    // part past the file's end written as zeros, and cut off again where
    // that fails; what the file holds is written over in place.
    if (wanted <= status.st_size) {
        return true;
    }
    static constexpr std::array<char, std::size_t{1} << 16U> zeros{};
    for (off_t at = status.st_size; at < wanted;) {
        const auto chunk = static_cast<std::size_t>(std::min<off_t>(wanted - at, static_cast<off_t>(zeros.size())));
        const ssize_t written = pwrite(descriptor, zeros.data(), chunk, at);
        if (written <= 0) {
            // Back to its old length; should even that fail, the zeros
            // past its old end are all that changed.
            const bool cut_back = ftruncate(descriptor, status.st_size) == 0;
            (void)cut_back;
            return false;
        }
        at += written;
    }
    return true;
}

bool end_in_place(std::FILE* file, std::uint64_t length) {
    return !holds_bytes(fileno(file)) || (length <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
                                          ftruncate(fileno(file), static_cast<off_t>(length)) == 0);
}

bool length_of(std::FILE* file, std::uint64_t& length) {
    struct stat status {};
    const bool known = fstat(fileno(file), &status) == 0 && status.st_size >= 0;
    length = known ? static_cast<std::uint64_t>(status.st_size) : 0;
    return known;
}

std::FILE* file_place::open_for_reading() const {
    const int descriptor = openat(at_folder(*this), at_name(*this), O_RDONLY | O_CLOEXEC);
    return descriptor < 0 ? nullptr : stream_of(descriptor, "rb");
}

bool file_place::remove() const {
    return unlinkat(at_folder(*this), at_name(*this), 0) == 0;
}

replacement_outcome file_place::replace(const file_place& file) const {
    if (renameat(at_folder(*this), at_name(*this), at_folder(file), at_name(file)) == 0) {
        return replacement_outcome::replaced;
    }
    // A rename that can never succeed where a write can: something mounted
    // over the path that examine could not tell (EBUSY, EXDEV), a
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
