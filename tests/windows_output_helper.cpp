// Helps tests/windows_check.sh put the Windows program's output step to
// the test under wine:
//   windows_output_helper hold FILE SIZE MILLISECONDS [TEMPORARY_PATTERN]
//     opens FILE for reading as fopen does (sharing reading and writing,
//     not deletion), first waiting for a file matching TEMPORARY_PATTERN to
//     appear where one is given; creates FILE.held once FILE is open; waits
//     until that temporary, or else FILE, holds SIZE bytes; then holds FILE
//     MILLISECONDS more and closes it.
//   windows_output_helper die FILE
//     opens FILE as the program does, writes part of a listing, and ends the
//     process at once, as a Ctrl-C or a killed process would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output_file.hpp"

namespace {

// The size of the first file matching pattern, or -1 when there is none.
long long size_of_match(const char* pattern) {
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return -1;
    }
    (void)FindClose(search);
    return static_cast<long long>((static_cast<unsigned long long>(found.nFileSizeHigh) << 32U) | found.nFileSizeLow);
}

// Polls every millisecond, for at most 30 seconds.
template <typename Condition>
bool wait_until(Condition condition) {
    for (int waited = 0; waited < 30000; ++waited) {
        if (condition()) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

int hold(const char* file, long long size, DWORD milliseconds, const char* temporary_pattern) {
    if (temporary_pattern != nullptr && !wait_until([&] { return size_of_match(temporary_pattern) >= 0; })) {
        std::puts("no temporary appeared");
        return 2;
    }
    std::FILE* const held = std::fopen(file, "rb");
    if (held == nullptr) {
        std::puts("cannot open the file to hold");
        return 2;
    }
    const std::string marker = std::string(file) + ".held";
    std::FILE* const ready = std::fopen(marker.c_str(), "wb");
    if (ready == nullptr || std::fclose(ready) != 0) {
        return 2;
    }
    const char* const watched = temporary_pattern != nullptr ? temporary_pattern : file;
    (void)wait_until([&] { return size_of_match(watched) >= size; });
    Sleep(milliseconds);
    (void)std::fclose(held);
    return 0;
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
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "hold") == 0) {
        return hold(argv[2], std::atoll(argv[3]), static_cast<DWORD>(std::atol(argv[4])),
                    argc == 6 ? argv[5] : nullptr);
    }
    if (argc == 3 && std::strcmp(argv[1], "die") == 0) {
        return die(argv[2]);
    }
    std::puts("usage: windows_output_helper hold FILE SIZE MILLISECONDS [TEMPORARY_PATTERN] | die FILE");
    return 2;
}
