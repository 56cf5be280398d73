// Windows: how an output is examined, created and replaced. Paths arrive in
// the process code page (UTF-8, by the manifest) and go to the system's "W"
// functions, in the long form where they need it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform.hpp"

namespace {

// How long a step refused for a moment is tried again: long enough for a
// virus scanner or an indexer to let go of the output.
constexpr DWORD retry_pause_ms = 50;
constexpr unsigned held_tries = 21;  // about a second of pauses
// How long a run waits for another that writes the same output in place:
// long enough for the largest listing on a slow disk.
constexpr unsigned in_place_tries = 1200;  // about a minute

// The temporary is marked for deletion from the moment it exists, so that
// the system removes it when its last handle closes, however the process
// ends: a Ctrl-C, a killed process, a crash.
bool set_delete_when_closed(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A refusal that another process's handle on the file causes, and that
// lasts only as long as that handle.
bool held_by_another_process(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Runs attempt, which returns ERROR_SUCCESS or why it failed, until it
// succeeds, fails for another reason than another process's handle, or has
// been refused for about a second. Returns its last result.
template <typename Attempt>
DWORD try_while_held(const Attempt& attempt) {
    for (unsigned try_number = 1;; ++try_number) {
        const DWORD error = attempt();
        if (error == ERROR_SUCCESS || !held_by_another_process(error) || try_number == held_tries) {
            return error;
        }
        Sleep(retry_pause_ms);
    }
}

// The longest path the system's functions take, in UTF-16 units, with the
// \\?\ prefix.
constexpr std::size_t longest_path = 32767;

// A path as the "W" functions take it. Where the plain form would pass
// MAX_PATH (the temporary's name is longer than the output's, so its path
// may pass it where the output's does not), it is made absolute and given
// the \\?\ prefix, which lifts that limit: GetFullPathNameW first does what
// the prefix would skip (turning / into \, resolving . and ..). Kept on the
// stack, so that nothing is allocated once the output may be open. (Wine
// takes long paths without the prefix, so the Windows checks, which run
// under wine, show that such paths work, not that the prefix is needed.)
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

// The longest name any file system Windows writes takes, in UTF-16 units
// (NTFS, ReFS, exFAT, FAT's long names, UDF, SMB shares all take 255), and
// the longest that is sure to be taken with the temporary's decoration on.
constexpr int longest_name_anywhere = 255;
constexpr int shortest_name_checked = 200;

// True when the last part of path is longer than its volume takes. Such a
// name fails no examination here, only the rename, after the whole
// conversion. The volume is asked only for a name that could be too long
// for it: a network round trip on a share, every run, otherwise.
bool name_too_long(const char* path, const char* folder) {
    const std::string_view path_text{path};
    const std::size_t name_start = path_text.find_last_of(path_separators) + 1;  // npos + 1 is 0
    const std::string_view name = path_text.substr(name_start);
    const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (units <= 0 || units > longest_name_anywhere) {
        return true;
    }
    if (units <= shortest_name_checked) {
        return false;
    }
    DWORD longest = longest_name_anywhere;
    const wide_path wide_folder{folder};
    std::array<wchar_t, MAX_PATH + 1> volume{};
    if (wide_folder.get() != nullptr &&
        GetVolumePathNameW(wide_folder.get(), volume.data(), static_cast<DWORD>(volume.size())) != 0) {
        DWORD reported = 0;
        if (GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, &reported, nullptr, nullptr, 0) != 0 &&
            reported != 0) {
            longest = reported;
        }
    }
    return static_cast<DWORD>(units) > longest;
}

}  // namespace

// Every step names the folder by its path here.
held_folder hold_folder(const char* /*path*/) {
    return {-1};
}
void release_folder(held_folder /*folder*/) {}

output_kind file_place::examine(const char* folder_path) const {
    // Written in place, the plain open refuses it at once.
    if (name_too_long(path, folder_path)) {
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
    // Opened as a rename over it would open it, with the right to delete it:
    // this fails with a sharing violation while another process holds the
    // file open without letting it be deleted (as fopen and most readers
    // do), and such a file can only be written in place. The handle also
    // tells a device (NUL, CON) and a file with other hard links apart from
    // a plain file.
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
    // Sharing everything, so that another run's examination or rename of
    // the same output (which take the right to delete it) does not refuse
    // this one; a refusal by another process's handle is tried again for as
    // long as a rename would be. A read-only file is refused at once.
    const wide_path wide{path};
    if (wide.get() == nullptr) {
        return false;
    }
    const DWORD error = try_while_held([&wide] {
        const HANDLE file =
            CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            (void)CloseHandle(file);
            return static_cast<DWORD>(ERROR_SUCCESS);
        }
        const DWORD refusal = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.get());
        const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        return read_only ? static_cast<DWORD>(ERROR_FILE_READ_ONLY) : refusal;
    });
    return error == ERROR_SUCCESS;
}

// The file inherits its folder's access list, as a file created in the
// output's place would; there are no mode bits to narrow.
new_file file_place::create(bool /*owner_only*/) const {
    // CREATE_NEW: a file planted at this name fails the create; it is never
    // opened. DELETE: the right to mark the file for deletion and unmark it.
    const wide_path wide{path};
    const HANDLE file = wide.get() == nullptr
                            ? INVALID_HANDLE_VALUE
                            : CreateFileW(wide.get(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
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
    // Should the mark be refused, the file is removed as on any other
    // failure, but a killed run may leave it.
    (void)set_delete_when_closed(file, true);
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        (void)CloseHandle(file);  // and with it the marked file
        return {nullptr, creation_outcome::failed};
    }
    std::FILE* const stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        (void)_close(descriptor);
        return {nullptr, creation_outcome::failed};
    }
    return {stream, creation_outcome::created};
}

bool keep_when_closed(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && set_delete_when_closed(handle, false);
}

// A read-only output is refused before it gets this far, and the new file
// inherits its folder's access list, as a file created in its place would.
// What is left to carry over are the hidden and system attributes; the
// archive attribute is set, as any write sets it.
bool file_place::copy_permissions_to(std::FILE* copy) const {
    const wide_path wide{path};
    const DWORD attributes = wide.get() != nullptr ? GetFileAttributesW(wide.get()) : INVALID_FILE_ATTRIBUTES;
    constexpr DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & carried) == 0) {
        return true;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(copy)));
    FILE_BASIC_INFO information{};  // times of 0 are left as they are
    information.FileAttributes = (attributes & carried) | FILE_ATTRIBUTE_ARCHIVE;
    (void)SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information);
    return true;
}

// Opened as fopen's "wb" would open it, but refusing other writers while it
// is written, so that runs at once into one output written in place take
// turns (each waits, for as long as a listing takes, while another holds
// it), and sharing deletion, so that another run's examination or rename
// of it, which holds it with the right to delete it, does not refuse this
// one.
std::FILE* file_place::open_in_place() const {
    const wide_path wide{path};
    if (wide.get() == nullptr) {
        return nullptr;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned try_number = 1;; ++try_number) {
        file = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || !held_by_another_process(GetLastError()) || try_number == in_place_tries) {
            break;
        }
        Sleep(retry_pause_ms);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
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

namespace {
// The system's handle of a stream's file, where it is a file on a disk: a
// device (NUL, CON) has no end to set and nothing to reserve.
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

bool empty_in_place(std::FILE* file) {
    const HANDLE handle = disk_file_of(file);
    return handle == INVALID_HANDLE_VALUE || set_end(handle, 0);
}

bool reserve_in_place(std::FILE* file, std::uint64_t length) {
    const HANDLE handle = disk_file_of(file);
    if (handle == INVALID_HANDLE_VALUE) {
        return true;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) == 0 || length > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    // Room the file has already is written over in place. An allocation
    // below the file's end would cut it, so only a longer one is asked for.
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
    // A file system that reserves nothing (wine's, a network share's) has
    // the part past the file's end written as zeros, and cut off again
    // where that fails; the listing is then written from the start.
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
    const DWORD error = try_while_held([&wide_replacement, &wide] {
        return MoveFileExW(wide_replacement.get(), wide.get(), MOVEFILE_REPLACE_EXISTING) != 0
                   ? static_cast<DWORD>(ERROR_SUCCESS)
                   : GetLastError();
    });
    if (error == ERROR_SUCCESS) {
        return replacement_outcome::replaced;
    }
    // A process that opened the output after it was examined (a virus
    // scanner, an indexer) holds it for a moment. One that holds it longer,
    // or one that lets it be deleted but not replaced, leaves it to be
    // written in place, as a plain open would.
    return held_by_another_process(error) ? replacement_outcome::held : replacement_outcome::failed;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

// A console interrupt runs its handler on a thread of its own, and the
// system removes the temporary once the process ends whatever ended it:
// there is nothing to hold or to remove here.
void hold_interrupts() {}
void allow_interrupts() {}
void remove_on_interrupt(const file_place* /*file*/) {}
void close_on_interrupt(std::FILE* /*file*/) {}
