// Windows: how an output is examined, created and replaced. Paths go to the
// system's "A" functions, which take the process code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform.hpp"

namespace {

// How long a replacement refused for a moment is tried again: long enough
// for a virus scanner or an indexer to let go of the output.
constexpr DWORD retry_pause_ms = 50;
constexpr unsigned replace_tries = 21;  // about a second of pauses

// The temporary is marked for deletion from the moment it exists, so that
// the system removes it when its last handle closes, however the process
// ends: a Ctrl-C, a killed process, a crash.
bool set_delete_when_closed(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

output_kind examine_output(const char* path, const char* /*folder*/) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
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
        CreateFileA(path, FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

new_file create_new_file(const char* path) {
    // CREATE_NEW: a file planted at this name fails the create; it is never
    // opened. DELETE: the right to mark the file for deletion and unmark it.
    const HANDLE file = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The only permission a file carries here is read-only, and a read-only
// output is refused before it gets this far; the new file inherits its
// folder's access list, as a file created in its place would.
void copy_permissions(const char* /*original*/, std::FILE* /*copy*/) {}

bool replace_file(const char* replacement, const char* path) {
    for (unsigned attempt = 1;; ++attempt) {
        if (MoveFileExA(replacement, path, MOVEFILE_REPLACE_EXISTING) != 0) {
            return true;
        }
        // A process that opened the output after it was examined (a virus
        // scanner, an indexer) holds it for a moment; anything else, or a
        // hold that lasts, is a failure.
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == replace_tries) {
            return false;
        }
        Sleep(retry_pause_ms);
    }
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

// A console interrupt runs its handler on a thread of its own, and the
// system removes the temporary once the process ends whatever ended it:
// there is nothing to hold or to remove here.
void hold_interrupts() {}
void allow_interrupts() {}
void remove_on_interrupt(const char* /*path*/) {}
