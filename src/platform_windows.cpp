// Windows: how an output is examined, created and replaced. Paths arrive in
// the process code page (UTF-8, by the manifest) and go to the system's "W"
// functions, in the long form where they need it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform.hpp"

namespace {

// A step refused for a moment is tried again for about a second (a virus
// scanner, an indexer), and a wait for another run that writes the output
// in place lasts about a minute (the largest listing on a slow disk).
constexpr DWORD retry_pause_ms = 50;
constexpr unsigned tries_while_in_use = 21;
constexpr unsigned in_place_tries = 1200;

// The temporary is marked for deletion from the moment it exists: the
// system removes it when its last handle closes, however the process ends.
bool set_delete_when_closed(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A refusal that another process's handle on the file causes, and that
// lasts only as long as that handle.
bool in_use_by_another_process(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Why an open for writing was refused: refusal, or, where the path is a
// folder or a read-only file, which refuse every writer for good (with
// the ERROR_ACCESS_DENIED that another process's handle gives too), that.
DWORD refusal_of_writing(const wchar_t* path, DWORD refusal) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_DIRECTORY;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return ERROR_FILE_READ_ONLY;
    }
    return refusal;
}

// Runs attempt (which returns ERROR_SUCCESS or why it failed) until it
// succeeds, fails for another reason than another process's handle, or has
// been tried `tries` times; returns its last result.
template <typename Attempt>
DWORD try_while_in_use(const Attempt& attempt, unsigned tries = tries_while_in_use) {
    for (unsigned try_number = 1;; ++try_number) {
        const DWORD error = attempt();
        if (error == ERROR_SUCCESS || !in_use_by_another_process(error) || try_number == tries) {
            return error;
        }
        Sleep(retry_pause_ms);
    }
}

// The longest path the system's functions take, in UTF-16 units, with the
// \\?\ prefix.
constexpr std::size_t longest_path = 32767;

// A path as the "W" functions take it. Where it would pass MAX_PATH (the
// temporary's may, where the output's does not), it is made absolute
// (GetFullPathNameW does what the prefix skips: / to \, . and ..) and given
// the \\?\ prefix, which lifts the limit. On the stack: nothing is
// allocated once the output may be open. (Wine takes long paths without the
// prefix, so the Windows checks show that they work, not that it is needed.)
class wide_path {
public:
    explicit wide_path(const char* path) {
        const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, plain_.data(), static_cast<int>(plain_.size()));
        valid_ = units > 0;
        if (!valid_ || static_cast<std::size_t>(units) < MAX_PATH - 12 || starts_with(plain_.data(), L"\\\\?\\") ||
            starts_with(plain_.data(), L"\\\\.\\")) {
            text_ = plain_.data();
            return;
        }
        // \\?\ for C:\..., \\?\UNC\ in place of the leading \\ of a share.
        constexpr std::wstring_view drive_prefix = L"\\\\?\\";
        constexpr std::wstring_view share_prefix = L"\\\\?\\UNC";
        std::array<wchar_t, longest_path + 1>& full = long_;
        const DWORD room = static_cast<DWORD>(full.size() - share_prefix.size());
        const DWORD length = GetFullPathNameW(plain_.data(), room, full.data() + share_prefix.size(), nullptr);
        if (length == 0 || length >= room) {
            text_ = plain_.data();
            return;
        }
        wchar_t* const absolute = full.data() + share_prefix.size();
        const bool share = starts_with(absolute, L"\\\\");
        const std::wstring_view prefix = share ? share_prefix : drive_prefix;
        // A share's path keeps one of its two leading backslashes after UNC.
        wchar_t* const start = absolute - prefix.size() + (share ? 1 : 0);
        std::copy(prefix.begin(), prefix.end(), start);
        text_ = start;
    }
    wide_path(const wide_path&) = delete;
    wide_path& operator=(const wide_path&) = delete;

    // Null where the path is not text in the process code page.
    [[nodiscard]] const wchar_t* get() const { return valid_ ? text_ : nullptr; }

private:
    static bool starts_with(const wchar_t* text, std::wstring_view prefix) {
        return std::wstring_view(text).substr(0, prefix.size()) == prefix;
    }

    std::array<wchar_t, longest_path + 1> plain_{};
    std::array<wchar_t, longest_path + 1> long_{};
    const wchar_t* text_ = nullptr;
    bool valid_ = false;
};

// True when the name is longer than NTFS, exFAT, ReFS or FAT's long names
// take (255 UTF-16 units): it would fail no examination, only the rename
// after the whole conversion. On a volume that takes fewer, the temporary's
// longer name, or else the rename, fails with the output untouched.
bool name_too_long(const char* name) {
    const int units = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0) - 1;  // less the terminator
    return units <= 0 || units > 255;
}

}  // namespace

// Every step names the folder by its path here.
open_folder open_output_folder(const char* /*path*/) {
    return {-1};
}
void close_output_folder(open_folder /*folder*/) {}

output_kind file_place::examine(const char* /*folder_path*/) const {
    // Written in place, the plain open refuses it at once.
    if (name_too_long(name)) {
        return output_kind::in_place;
    }
    const wide_path wide{path};
    const DWORD attributes = wide.get() != nullptr ? GetFileAttributesW(wide.get()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = wide.get() != nullptr ? GetLastError() : ERROR_INVALID_NAME;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? output_kind::absent
                                                                              : output_kind::in_place;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return output_kind::in_place;
    }
    // Opened as a rename opens it, with the right to delete it: refused
    // while another process has it open without sharing deletion (as fopen and
    // most readers do), when only a write in place can reach it. The handle
    // also tells a device (NUL, CON) or a file with hard links apart.
    const HANDLE file =
        CreateFileW(wide.get(), FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return output_kind::in_place;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plain_file = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                            information.nNumberOfLinks == 1;
    (void)CloseHandle(file);
    return plain_file ? output_kind::replaceable : output_kind::in_place;
}

bool file_place::opens_for_writing() const {
    // Sharing everything, so that another run's examination or rename (with
    // the right to delete) does not refuse this one; another process's handle
    // is waited out as a rename's is, a read-only file refused at once.
    const wide_path wide{path};
    if (wide.get() == nullptr) {
        return false;
    }
    const DWORD error = try_while_in_use([&wide] {
        const HANDLE file =
            CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            (void)CloseHandle(file);
            return static_cast<DWORD>(ERROR_SUCCESS);
        }
        return refusal_of_writing(wide.get(), GetLastError());
    });
    return error == ERROR_SUCCESS;
}

namespace {
// A stream over the handle; null, and the handle closed, where none can be
// made.
std::FILE* stream_of(HANDLE file) {
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        (void)CloseHandle(file);
        return nullptr;
    }
    std::FILE* const stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        (void)_close(descriptor);
    }
    return stream;
}
}  // namespace

// The file inherits its folder's access list, as one created in the output's
// place would; a replacement's is given the output's by copy_permissions_to,
// before any byte is written.
new_file file_place::create(bool owner_only) const {
    // CREATE_NEW: a file planted at this name is never opened. DELETE: the
    // right to mark the file for deletion and to take the mark off; a
    // replacement's, to read its owner and give it an access list.
    const wide_path wide{path};
    const DWORD access = GENERIC_WRITE | DELETE | (owner_only ? READ_CONTROL | WRITE_DAC : 0);
    const HANDLE file = wide.get() == nullptr ? INVALID_HANDLE_VALUE
                                              : CreateFileW(wide.get(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return {nullptr, creation_outcome::name_taken};
        case ERROR_ACCESS_DENIED:
            return {nullptr, creation_outcome::refused};
        default:
            return {nullptr, creation_outcome::failed};
        }
    }
    // Should the mark be refused, only a killed run can leave the file.
    (void)set_delete_when_closed(file, true);
    std::FILE* const stream = stream_of(file);  // a failure closes the marked file
    return {stream, stream == nullptr ? creation_outcome::failed : creation_outcome::created};
}

void give_mode_at_end(std::FILE* /*file*/, std::uint32_t /*mode*/) {}

bool keep_when_closed(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && set_delete_when_closed(handle, false);
}

namespace {
// Gives `copy` the access list of the file at `original`, as its own where
// the original's is (inheritance off), else with the folder's inherited
// entries, as the original has them. False where the original's owner is
// not the copy's (this user), which only a privilege could change, or the
// list cannot be read or given.
bool copy_access_list(const wchar_t* original, HANDLE copy) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(original, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    PSID copy_owner = nullptr;
    PSECURITY_DESCRIPTOR copy_descriptor = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool carried = GetSecurityInfo(copy, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &copy_owner, nullptr, nullptr,
                                   nullptr, &copy_descriptor) == ERROR_SUCCESS &&
                   EqualSid(owner, copy_owner) != 0 &&
                   GetSecurityDescriptorControl(descriptor, &control, &revision) != 0;
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                                : UNPROTECTED_DACL_SECURITY_INFORMATION;
    carried = carried && SetSecurityInfo(copy, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr,
                                         nullptr, list, nullptr) == ERROR_SUCCESS;
    (void)LocalFree(copy_descriptor);
    (void)LocalFree(descriptor);
    return carried;
}
}  // namespace

// A read-only output is refused before this. Given before any write: the
// output's access list, and its hidden and system attributes. The archive
// attribute is set, as any write sets it.
bool file_place::copy_permissions_to(std::FILE* copy, std::uint32_t& mode) const {
    mode = 0;  // nothing for give_mode_at_end
    const wide_path wide{path};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(copy)));
    if (wide.get() == nullptr || !copy_access_list(wide.get(), handle)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.get());
    constexpr DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & carried) == 0) {
        return true;
    }
    FILE_BASIC_INFO information{};  // times of 0 are left as they are
    information.FileAttributes = (attributes & carried) | FILE_ATTRIBUTE_ARCHIVE;
    (void)SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information);
    return true;
}

// As fopen's "wb" opens it, but keeping other writers out, so that runs at
// once into one output written in place take turns, and sharing deletion,
// so that another run's examination or rename does not refuse this one.
std::FILE* file_place::open_in_place() const {
    const wide_path wide{path};
    if (wide.get() == nullptr) {
        return nullptr;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    const auto attempt = [&wide, &file] {
        file = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE ? static_cast<DWORD>(ERROR_SUCCESS)
                                            : refusal_of_writing(wide.get(), GetLastError());
    };
    const DWORD error = try_while_in_use(attempt, in_place_tries);
    return error == ERROR_SUCCESS ? stream_of(file) : nullptr;
}

new_file file_place::create_in_place() const {
    return {nullptr, creation_outcome::name_taken};
}

namespace {
// The handle of a stream's file on a disk; a device (NUL, CON) has no end.
HANDLE disk_file_of(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK ? handle : INVALID_HANDLE_VALUE;
}

// Sets the end of the file at `length` bytes.
bool set_end(HANDLE file, std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return length <= static_cast<std::uint64_t>(INT64_MAX) &&
           SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}
}  // namespace

bool reserve_in_place(std::FILE* file, std::uint64_t length) {
    const HANDLE handle = disk_file_of(file);
    if (handle == INVALID_HANDLE_VALUE) {
        return true;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) == 0 || length > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    // An allocation below the file's end would cut it.
    if (length <= static_cast<std::uint64_t>(size.QuadPart)) {
        return true;
    }
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(length);
    if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != 0) {
        return true;
    }
    const DWORD refusal = GetLastError();
    if (refusal != ERROR_CALL_NOT_IMPLEMENTED && refusal != ERROR_NOT_SUPPORTED && refusal != ERROR_INVALID_FUNCTION &&
        refusal != ERROR_INVALID_PARAMETER) {
        return false;  // no room (ERROR_DISK_FULL), a quota
    }
    // Where nothing can be reserved (wine, a network share), the part past
    // the end is written as zeros, and cut off again should that fail.
    static constexpr std::array<char, std::size_t{1} << 16U> zeros{};
    LARGE_INTEGER at = size;
    bool extended = SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) != 0;
    while (extended && static_cast<std::uint64_t>(at.QuadPart) < length) {
        const std::uint64_t left = length - static_cast<std::uint64_t>(at.QuadPart);
        const auto chunk = static_cast<DWORD>(left < zeros.size() ? left : zeros.size());
        DWORD written = 0;
        extended = WriteFile(handle, zeros.data(), chunk, &written, nullptr) != 0 && written != 0;
        at.QuadPart += written;
    }
    if (!extended) {
        (void)set_end(handle, static_cast<std::uint64_t>(size.QuadPart));
    }
    const LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0 && extended;
}

bool end_in_place(std::FILE* file, std::uint64_t length) {
    const HANDLE handle = disk_file_of(file);
    return handle == INVALID_HANDLE_VALUE || set_end(handle, length);
}

bool length_of(std::FILE* file, std::uint64_t& length) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || GetFileSizeEx(handle, &size) == 0 || size.QuadPart < 0) {
        return false;
    }
    length = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::FILE* file_place::open_for_reading() const {
    const wide_path wide{path};
    return wide.get() != nullptr ? _wfopen(wide.get(), L"rb") : nullptr;
}

bool file_place::remove() const {
    const wide_path wide{path};
    return wide.get() != nullptr && DeleteFileW(wide.get()) != 0;
}

replacement_outcome file_place::replace(const file_place& file) const {
    const wide_path wide_replacement{path};
    const wide_path wide{file.path};
    if (wide_replacement.get() == nullptr || wide.get() == nullptr) {
        return replacement_outcome::failed;
    }
    const DWORD error = try_while_in_use([&wide_replacement, &wide] {
        return MoveFileExW(wide_replacement.get(), wide.get(), MOVEFILE_REPLACE_EXISTING) != 0
                   ? static_cast<DWORD>(ERROR_SUCCESS)
                   : GetLastError();
    });
    if (error == ERROR_SUCCESS) {
        return replacement_outcome::replaced;
    }
    // In use for longer than the retries, or shared for deletion but not for
    // a rename: written in place, as a plain open would.
    return in_use_by_another_process(error) ? replacement_outcome::refused_for_good : replacement_outcome::failed;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

// A console interrupt runs its handler on a thread of its own, and the
// system removes the temporary however the process ends: nothing to block.
signals_blocked::signals_blocked() = default;
signals_blocked::~signals_blocked() = default;
void remove_on_interrupt(const file_place* /*file*/) {}
void close_on_interrupt(std::FILE* /*file*/) {}
