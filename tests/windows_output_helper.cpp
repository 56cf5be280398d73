// Helps tests/windows_check.sh put the Windows program's output step to
// the test under wine:
//   windows_output_helper hold FILE SIZE MILLISECONDS
//     opens FILE for reading as fopen does (sharing reading and writing,
//     not deletion), creates FILE.held once it is open, waits until FILE
//     holds SIZE bytes, then holds it MILLISECONDS more and closes it.
//   windows_output_helper replace_while_held FILE MILLISECONDS
//     makes FILE's output as the program does and writes "new listing"; then
//     opens FILE as a reader that came after the output was examined (a
//     virus scanner, say) would, lets go of it MILLISECONDS later, and
//     meanwhile commits the output. Exits 0 when the commit succeeded, and
//     prints "replaced" when FILE is another file than before (the rename
//     went through), "in place" when it is the same one.
//   windows_output_helper hold_sharing_delete FILE MILLISECONDS
//     opens FILE for reading as some editors and viewers do, sharing
//     reading, writing and deletion, creates FILE.held once it is open, and
//     closes it MILLISECONDS later.
//   windows_output_helper hold_for_deletion FILE MILLISECONDS
//     opens FILE as another run's examination or rename does (with the
//     right to delete it, sharing everything), creates FILE.held once it is
//     open, and closes it MILLISECONDS later.
//   windows_output_helper hold_writing FILE MILLISECONDS
//     opens FILE as another run that writes it in place does (for writing,
//     sharing reading and deletion, not writing), creates FILE.held once it
//     is open, and closes it MILLISECONDS later.
//   windows_output_helper hide FILE
//     gives FILE the hidden and system attributes.
//   windows_output_helper attributes FILE
//     prints "hidden system", "hidden", "system" or "plain", for those
//     attributes of FILE.
//   windows_output_helper probe_in_place FILE
//     opens FILE in place as the program does, then tries to open it for
//     writing as another writer would, and prints "others kept out" where
//     that second open is refused, or "others let in".
//   windows_output_helper protect FILE
//     gives FILE an access list of its own (inheritance off) that lets in
//     this user alone.
//   windows_output_helper access FILE
//     prints FILE's owner and access list in the system's text form (SDDL).
//   windows_output_helper die FILE
//     opens FILE as the program does, writes part of a listing, and ends the
//     process at once, as a Ctrl-C or a killed process would.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "output_file.hpp"

namespace {

// The size of the file at path, or -1 when there is none.
long long size_of(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &attributes) == 0) {
        return -1;
    }
    return static_cast<long long>((static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32U) |
                                  attributes.nFileSizeLow);
}

// Creates FILE.held, which tells the script that FILE is held open now.
bool mark_held(const char* file) {
    const std::string marker = std::string(file) + ".held";
    std::FILE* const ready = std::fopen(marker.c_str(), "wb");
    return ready != nullptr && std::fclose(ready) == 0;
}

int hold(const char* file, long long size, DWORD milliseconds) {
    std::FILE* const held = std::fopen(file, "rb");
    if (held == nullptr) {
        std::puts("cannot open the file to hold");
        return 2;
    }
    if (!mark_held(file)) {
        return 2;
    }
    // At most 30 seconds.
    for (int waited = 0; waited < 30000 && size_of(file) < size; ++waited) {
        Sleep(1);
    }
    Sleep(milliseconds);
    (void)std::fclose(held);
    return 0;
}

// Opens FILE with `access`, sharing everything (reading, writing and
// deletion), creates FILE.held once it is open, and closes it MILLISECONDS
// later.
int hold_sharing(const char* file, DWORD access, DWORD share, DWORD flags, DWORD milliseconds) {
    const HANDLE held = CreateFileA(file, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::puts("cannot open the file to hold");
        return 2;
    }
    if (!mark_held(file)) {
        return 2;
    }
    Sleep(milliseconds);
    (void)CloseHandle(held);
    return 0;
}

int hide(const char* file) {
    return SetFileAttributesA(file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) != 0 ? 0 : 2;
}

int print_attributes(const char* file) {
    const DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return 2;
    }
    const bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    const bool system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    std::puts(hidden && system ? "hidden system" : hidden ? "hidden" : system ? "system" : "plain");
    return 0;
}

// The file's number in its volume, as the system reports it; 0 when it
// cannot be read.
unsigned long long file_index(const char* path) {
    const HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    (void)CloseHandle(file);
    return known ? (static_cast<unsigned long long>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow : 0;
}

int replace_while_held(const char* file, DWORD milliseconds) {
    const unsigned long long index_before = file_index(file);
    output_file output{file};
    if (output.stream() == nullptr || std::fputs("new listing\n", output.stream()) < 0) {
        return 2;
    }
    std::FILE* const held = std::fopen(file, "rb");
    if (held == nullptr) {
        return 2;
    }
    std::thread reader([held, milliseconds] {
        Sleep(milliseconds);
        (void)std::fclose(held);
    });
    const bool committed = output.commit();
    reader.join();
    std::puts(file_index(file) == index_before ? "in place" : "replaced");
    return committed ? 0 : 1;
}

int probe_in_place(const char* file) {
    std::FILE* const own = file_place{open_folder{-1}, file, file}.open_in_place();
    if (own == nullptr) {
        return 2;
    }
    const HANDLE other = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool kept_out = other == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (other != INVALID_HANDLE_VALUE) {
        (void)CloseHandle(other);
    }
    (void)std::fclose(own);
    std::puts(kept_out ? "others kept out" : "others let in");
    return 0;
}

int protect(const char* file) {
    // O: owner, D:P a protected list, A;;FA: full access, OW: the owner.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                             nullptr) == 0) {
        return 2;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    const bool given = GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) != 0 &&
                       SetNamedSecurityInfoA(const_cast<char*>(file), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, list, nullptr) == ERROR_SUCCESS;
    (void)LocalFree(descriptor);
    return given ? 0 : 2;
}

int print_access(const char* file) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetNamedSecurityInfoA(file, SE_FILE_OBJECT, wanted, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return 2;
    }
    char* text = nullptr;
    const bool known =
        ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, wanted, &text, nullptr) != 0;
    if (known) {
        std::puts(text);
        (void)LocalFree(text);
    }
    (void)LocalFree(descriptor);
    return known ? 0 : 2;
}

int die(const char* file) {
    const output_file output{file};
    if (output.stream() == nullptr || std::fputs("; 2 sprites\n", output.stream()) < 0) {
        return 2;
    }
    // No destructor, no close: only the system can remove the temporary now.
    (void)TerminateProcess(GetCurrentProcess(), 3);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        return hold(argv[2], std::atoll(argv[3]), static_cast<DWORD>(std::atol(argv[4])));
    }
    if (argc == 4 && std::strcmp(argv[1], "replace_while_held") == 0) {
        return replace_while_held(argv[2], static_cast<DWORD>(std::atol(argv[3])));
    }
    constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (argc == 4 && std::strcmp(argv[1], "hold_sharing_delete") == 0) {
        // As some editors and viewers open a file.
        return hold_sharing(argv[2], GENERIC_READ, share_all, FILE_ATTRIBUTE_NORMAL,
                            static_cast<DWORD>(std::atol(argv[3])));
    }
    if (argc == 4 && std::strcmp(argv[1], "hold_for_deletion") == 0) {
        // As another run's examination or rename does.
        return hold_sharing(argv[2], FILE_READ_ATTRIBUTES | DELETE, share_all, FILE_FLAG_OPEN_REPARSE_POINT,
                            static_cast<DWORD>(std::atol(argv[3])));
    }
    if (argc == 4 && std::strcmp(argv[1], "hold_writing") == 0) {
        // As another run that writes it in place does.
        return hold_sharing(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL,
                            static_cast<DWORD>(std::atol(argv[3])));
    }
    if (argc == 3 && std::strcmp(argv[1], "hide") == 0) {
        return hide(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "attributes") == 0) {
        return print_attributes(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "probe_in_place") == 0) {
        return probe_in_place(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "protect") == 0) {
        return protect(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "access") == 0) {
        return print_access(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "die") == 0) {
        return die(argv[2]);
    }
    std::puts(
        "usage: windows_output_helper hold FILE SIZE MILLISECONDS | replace_while_held FILE MILLISECONDS | "
        "hold_sharing_delete FILE MILLISECONDS | hold_for_deletion FILE MILLISECONDS | hold_writing FILE MILLISECONDS "
        "| "
        "hide FILE | "
        "attributes FILE | protect FILE | access FILE | die FILE");
    return 2;
}
