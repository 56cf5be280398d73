// Preloaded into the program by the end-to-end tests: the SIGNAL_ON_OPEN_AT-th
// open for writing of a file named SIGNAL_ON_OPEN_NAME (its last part) is
// made, and then the process sends itself SIGTERM, as if it had come from
// outside at that moment. With SIGNAL_ON_RESERVE set, so does every room
// reserved in a file (fallocate), once it is reserved; with SIGNAL_ON_WRITE
// set to a signal's number, the first block written (fwrite), once it is
// written, sends that signal: a moment the file written is certainly open.
// With SIGNAL_HANDLED_FIRST set to a signal's number, a handler of the
// shim's own is there for it before the program starts, as a sanitizer's
// or another library's would be (SA_SIGINFO, no SA_RESTART): it writes
// "handled\n" to standard error and returns. With STOP_AT_WRITTEN=N, the
// process stops itself (SIGSTOP) once the program's temporary holds N
// bytes or more: as it is made for 0, else after the fwrite that brings it
// there; a test that waits for the stop finds the temporary certainly there.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shim_files.hpp"

namespace {
int opens_for_writing_seen = 0;
bool signalled_on_write = false;
unsigned long long temporary_bytes = 0;
bool stopped = false;

void stop_once_written(unsigned long long held) {
    const char* const at = std::getenv("STOP_AT_WRITTEN");
    if (at != nullptr && !stopped && held >= std::strtoull(at, nullptr, 10)) {
        stopped = true;
        (void)std::raise(SIGSTOP);
    }
}

void after_open(const char* path, bool for_writing) {
    const char* const name = std::getenv("SIGNAL_ON_OPEN_NAME");
    const char* const at = std::getenv("SIGNAL_ON_OPEN_AT");
    if (for_writing && shim::is_temporary(path)) {
        stop_once_written(0);
    }
    if (!for_writing || name == nullptr || at == nullptr) {
        return;
    }
    if (shim::last_part(path) == name && ++opens_for_writing_seen == std::atoi(at)) {
        (void)std::raise(SIGTERM);
    }
}
void handled(int /*signal_number*/, siginfo_t* /*info*/, void* /*context*/) {
    constexpr char text[] = "handled\n";
    (void)!write(2, text, sizeof text - 1);
}

[[gnu::constructor]] void handle_first() {
    const char* const signal_number = std::getenv("SIGNAL_HANDLED_FIRST");
    if (signal_number == nullptr) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = handled;
    action.sa_flags = SA_SIGINFO;
    (void)sigaction(std::atoi(signal_number), &action, nullptr);
}
}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = shim::mode_argument(flags, arguments);
    va_end(arguments);
    using openat_function = int (*)(int, const char*, int, ...);
    static const auto real_openat = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, "openat"));
    const int descriptor = real_openat(folder, path, flags, mode);
    if (descriptor >= 0) {
        after_open(path, (flags & O_ACCMODE) != O_RDONLY);
    }
    return descriptor;
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    using fallocate_function = int (*)(int, int, off_t, off_t);
    static const auto real_fallocate = reinterpret_cast<fallocate_function>(dlsym(RTLD_NEXT, "fallocate"));
    const int result = real_fallocate(descriptor, mode, offset, length);
    if (std::getenv("SIGNAL_ON_RESERVE") != nullptr) {
        (void)std::raise(SIGTERM);
    }
    return result;
}

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    using fopen_function = std::FILE* (*)(const char*, const char*);
    static const auto real_fopen = reinterpret_cast<fopen_function>(dlsym(RTLD_NEXT, "fopen"));
    std::FILE* const file = real_fopen(path, mode);
    if (file != nullptr) {
        after_open(path, mode[0] != 'r' || std::strchr(mode, '+') != nullptr);
    }
    return file;
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
    using fwrite_function = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const auto real_fwrite = reinterpret_cast<fwrite_function>(dlsym(RTLD_NEXT, "fwrite"));
    const std::size_t written = real_fwrite(data, size, count, file);
    if (std::getenv("STOP_AT_WRITTEN") != nullptr && shim::is_temporary(shim::path_of(fileno(file)))) {
        temporary_bytes += written * size;
        stop_once_written(temporary_bytes);
    }
    const char* const signal_number = std::getenv("SIGNAL_ON_WRITE");
    if (signal_number != nullptr && !signalled_on_write) {
        signalled_on_write = true;
        (void)std::raise(std::atoi(signal_number));
    }
    return written;
}
