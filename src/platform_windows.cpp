// Windows: how an output is examined, created and replaced. Paths go to the
// system's "A" functions, which take the process code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform.hpp"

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
    // Opened for its attributes only, so that a device (NUL, CON) and a file
    // with other hard links are told apart from a plain file.
    const HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

std::FILE* create_new_file(const char* path, bool& name_taken) {
    name_taken = false;
    const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        name_taken = errno == EEXIST;
        return nullptr;
    }
    std::FILE* const file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        (void)_close(descriptor);
        (void)_unlink(path);
    }
    return file;
}

// The only permission a file carries here is read-only, and a read-only
// output is refused before it gets this far; the new file inherits its
// folder's access list, as a file created in its place would.
void copy_permissions(const char* /*original*/, std::FILE* /*copy*/) {}

bool replace_file(const char* replacement, const char* path) {
    return MoveFileExA(replacement, path, MOVEFILE_REPLACE_EXISTING) != 0;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

// A console interrupt runs its handler on a thread of its own while the
// temporary file is open, and an open file cannot be removed here: an
// interrupted run may leave its temporary file, never a broken output.
void hold_interrupts() {}
void allow_interrupts() {}
void remove_on_interrupt(const char* /*path*/) {}
