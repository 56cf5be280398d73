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
#elif defined(__APPLE__)
#include <sys/acl.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "at_names_posix.hpp"
#include "platform.hpp"

namespace {

// True when the folder only lets names be added (Linux's append-only
// attribute): from statx, or where that is missing, refused (kernels before
// 4.11, seccomp filters) or silent, from the flags chattr sets.
bool folder_is_append_only(open_folder folder, const char* folder_path) {
    const bool kept_open = folder.handle >= 0;
#if defined(STATX_ATTR_APPEND)
    struct statx status {};
    if (statx(at_folder(folder), kept_open ? "" : folder_path, AT_SYMLINK_NOFOLLOW | (kept_open ? AT_EMPTY_PATH : 0),
              STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
        return (status.stx_attributes & STATX_ATTR_APPEND) != 0;
    }
#endif
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    // The ioctl wants a descriptor open for reading, which the open folder's
    // may not be.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = kept_open ? openat(at_folder(folder), ".", flags) : open(folder_path, flags);
    if (descriptor < 0) {
        return false;
    }
    int attributes = 0;
    const bool append_only = ioctl(descriptor, FS_IOC_GETFLAGS, &attributes) == 0 && (attributes & FS_APPEND_FL) != 0;
    (void)close(descriptor);
    return append_only;
#else
    (void)kept_open;
    (void)folder_path;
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

open_folder open_output_folder(const char* path) {
    // O_PATH needs no right to read the folder, only to reach it.
#if defined(O_PATH)
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int descriptor = open(path, flags);
    // Kept open only where a descriptor is left beside it for the temporary.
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

void close_output_folder(open_folder folder) {
    if (folder.handle >= 0) {
        (void)close(static_cast<int>(folder.handle));
    }
}

output_kind file_place::examine(const char* folder_path) const {
    // An append-only folder takes the temporary and then neither renames
    // nor removes it: each run would leave one behind and fail.
    if (folder_is_append_only(folder, folder_path)) {
        return output_kind::in_place;
    }
    struct stat output {};
    if (fstatat(at_folder(*this), at_name(*this), &output, AT_SYMLINK_NOFOLLOW) != 0) {
        // Anything but "no such file" is left to the open to report.
        return errno == ENOENT ? output_kind::absent : output_kind::in_place;
    }
    // A rename would replace a link, a device node, or one of a group of
    // hard links, where a write goes through to the file or device. (One
    // the rename cannot replace, mounted over or another's in a sticky
    // folder, is written in place after the refused rename, or by its
    // owner, which the replacement cannot be given.)
    return S_ISREG(output.st_mode) && output.st_nlink == 1 ? output_kind::replaceable : output_kind::in_place;
}

bool file_place::opens_for_writing() const {
    // Neither truncated nor appended to: refused exactly where a plain open
    // for writing is (no write permission, an append-only or immutable file).
    const int descriptor = openat(at_folder(*this), at_name(*this), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    (void)close(descriptor);
    return true;
}

new_file file_place::create(bool owner_only) const {
    // O_EXCL: a file or link planted at this name is never opened or followed.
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
        (void)unlinkat(at_folder(*this), at_name(*this), 0);
        return {nullptr, creation_outcome::failed};
    }
    return {stream, creation_outcome::created};
}

// The signal handler and output_file remove the file here: nothing to undo.
bool keep_when_closed(std::FILE* /*file*/) {
    return true;
}

void give_mode_at_end(std::FILE* file, std::uint32_t mode) {
    // After the owner, the ACL and the writes, each of which may clear the
    // set-ID bits (and the group bits are the ACL's mask). Should it fail,
    // the copy keeps what it had: its owner's alone, or the ACL's access,
    // which lets no one in that the output did not.
    (void)fchmod(fileno(file), static_cast<mode_t>(mode));
}

namespace {
#if defined(__linux__)

// What decides who may reach a file beyond its mode; other attributes
// (user.*, file capabilities) are not the listing's to keep.
constexpr const char* access_acl = "system.posix_acl_access";
constexpr const char* selinux_label = "security.selinux";

// Room for any ACL (about 500 entries) or label in practice: a larger one
// cannot be read (ERANGE), so its output is written in place. Not the 64 KiB
// an attribute may reach: stack clash protection faults in every page of it,
// a tenth of a small picture's run.
using attribute_value = std::array<char, 4096>;

// True for the errors that say there is no such attribute, or no attributes.
bool no_attribute(int error) {
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    if (error == ENOTSUP) {
        return true;
    }
#endif
    return error == ENODATA || error == EOPNOTSUPP;
}

// The attribute's length in `value`; 0 where there is none, -1 where it
// cannot be read.
ssize_t attribute(int descriptor, const char* name, attribute_value& value) {
    const ssize_t length = fgetxattr(descriptor, name, value.data(), value.size());
    if (length >= 0) {
        return length;
    }
    return no_attribute(errno) ? 0 : -1;
}

// Gives `copy` the label, where the system gave it one (SELinux is on) that
// differs.
bool copy_label(int copy, const attribute_value& value, ssize_t length) {
    attribute_value copy_value;
    const ssize_t copy_length = attribute(copy, selinux_label, copy_value);
    if (copy_length == 0 ||
        (copy_length == length && std::equal(value.begin(), value.begin() + length, copy_value.begin()))) {
        return true;
    }
    return fsetxattr(copy, selinux_label, value.data(), static_cast<std::size_t>(length), 0) == 0;
}

bool copy_access_attributes(int original, int copy) {
    attribute_value value;
    // Where the original has no ACL, the copy's (inherited from the folder's
    // default ACL, and letting in whom it names) goes. Given before the mode,
    // which then sets the ACL's mask as the original's.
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
#elif defined(__APPLE__)

// The extended ACL (chmod +a) beside the mode: the copy gets the
// original's, or none where it has none, in place of the entries its
// folder's inheritable ones gave it.
bool copy_access_attributes(int original, int copy) {
    acl_t acl = acl_get_fd_np(original, ACL_TYPE_EXTENDED);
    if (acl == nullptr) {
        // A file system without ACLs gives none to the copy beside it either.
        if (errno == ENOTSUP || errno == EOPNOTSUPP) {
            return true;
        }
        acl = errno == ENOENT ? acl_init(0) : nullptr;
        if (acl == nullptr) {
            return false;
        }
    }
    const bool given = acl_set_fd_np(copy, acl, ACL_TYPE_EXTENDED) == 0;
    (void)acl_free(acl);
    return given;
}
#endif

bool copy_permissions_of(int original, int copy, std::uint32_t& mode) {
    struct stat status {};
    if (fstat(original, &status) != 0) {
        return false;
    }
    mode = status.st_mode & 07777U;
    // Only root may give a file away; anyone may pass it to a group of
    // theirs. The copy itself then says what it was given: another owner or
    // group (the user's, or a setgid folder's) would let in others than the
    // output does, and shut out its owner.
    const int given = fchown(copy, status.st_uid, status.st_gid);
    const int group_given = given == 0 ? 0 : fchown(copy, static_cast<uid_t>(-1), status.st_gid);
    (void)group_given;
    struct stat copy_status {};
    if (fstat(copy, &copy_status) != 0 || copy_status.st_uid != status.st_uid || copy_status.st_gid != status.st_gid) {
        return false;
    }
#if defined(__linux__) || defined(__APPLE__)
    return copy_access_attributes(original, copy);
#else
    return true;
#endif
}

}  // namespace

bool file_place::copy_permissions_to(std::FILE* copy, std::uint32_t& mode) const {
    // Read through a descriptor of its own, never followed: the mode and the
    // attributes come from the one file. Where it cannot be opened (too many
    // open files, a mode that lets this user write but not read), nothing is
    // guessed.
    const int descriptor =
        openat(at_folder(*this), at_name(*this), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool carried = copy_permissions_of(descriptor, fileno(copy), mode);
    (void)close(descriptor);
    return carried;
}

std::FILE* file_place::open_in_place() const {
    // fopen's "wb", emptied only once the lock is taken: emptied while another
    // run writes, it would keep that run's rows after this one's. The lock
    // is advisory (programs that take none write as before) and goes with
    // the descriptor.
    for (;;) {
        const int descriptor = openat(at_folder(*this), at_name(*this), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return nullptr;
        }
        std::FILE* const stream = stream_of(descriptor, "wb");
        if (stream == nullptr) {
            return nullptr;
        }
        while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A run that made the path removes it, if it could not fill it,
        // before it lets the lock go: the file then has no name left.
        struct stat status {};
        if (fstat(descriptor, &status) != 0 || status.st_nlink != 0) {
            return stream;
        }
        (void)std::fclose(stream);
    }
}

new_file file_place::create_in_place() const {
    const new_file made = create(false);
    // Taken by another run that opened the file in the moment since: that
    // run writes it, and this one waits for it as for any path.
    if (made.stream != nullptr && flock(fileno(made.stream), LOCK_EX | LOCK_NB) != 0) {
        (void)std::fclose(made.stream);
        return {nullptr, creation_outcome::name_taken};
    }
    return made;
}

namespace {
// True where a length means something (not a device or a pipe); a file the
// system cannot describe counts as one.
bool holds_bytes(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode);
}
}  // namespace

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
    // The signals are blocked: nothing below is interrupted (EINTR).
#if defined(__linux__)
    if (fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, wanted) == 0) {
        return true;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;  // no room (ENOSPC, a quota), or a limit (EFBIG)
    }
#endif
    // Where nothing can be reserved (a FUSE folder), the part past the end
    // is written as zeros, and cut off again should that fail.
    if (wanted <= status.st_size) {
        return true;
    }
    static constexpr std::array<char, std::size_t{1} << 16U> zeros{};
    for (off_t at = status.st_size; at < wanted;) {
        const auto chunk = static_cast<std::size_t>(std::min<off_t>(wanted - at, static_cast<off_t>(zeros.size())));
        const ssize_t written = pwrite(descriptor, zeros.data(), chunk, at);
        if (written <= 0) {
            // Should even the cut fail, the zeros past the end are all that
            // changed.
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
    // Refusals for good where a write can go through: a mount over the path
    // that examine could not tell (EBUSY, EXDEV), a file system that denies
    // renames (a FUSE folder: EPERM, ENOSYS, EOPNOTSUPP).
    switch (errno) {
    case EBUSY:
    case EXDEV:
    case EPERM:
    case ENOSYS:
    case EOPNOTSUPP:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return replacement_outcome::refused_for_good;
    default:
        return replacement_outcome::failed;
    }
}

unsigned long process_id() {
    return static_cast<unsigned long>(getpid());
}
