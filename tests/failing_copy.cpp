// Preloaded into the program by the end-to-end tests, with a rename refused
// for good (failing_rename), to fail the copy of the listing through the
// path: with FAILING_COPY_REOPEN set, the temporary cannot be opened again
// for reading (EMFILE, as with every descriptor taken); with
// FAILING_COPY_OPEN set to a name, neither can the file of that name for
// writing, other than as a new file; with FAILING_COPY_READ set, the first
// block read (fread) of the temporary comes up short by one byte, as at an
// I/O error; with
// FAILING_COPY_NAME and FAILING_COPY_WRITE=N, the N-th block written
// (fwrite) to the file of that name fails (EIO) and writes nothing. All
// else goes through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int blocks_seen = 0;
bool short_read_made = false;

const char* last_part(const char* path) {
    const char* const slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// The temporary: ".NAME.bmp_byte_table-PID.tmp".
bool is_temporary(const char* path) {
    const std::string name = last_part(path);
    return name.starts_with('.') && name.ends_with(".tmp") && name.find(".bmp_byte_table-") != std::string::npos;
}

// The name of the file a stream writes, from /proc/self/fd.
std::string name_of(std::FILE* file) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0) {
        return "";
    }
    target[length] = '\0';
    return last_part(target);
}
}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned));
        va_end(arguments);
    }
    const char* const reopened = std::getenv("FAILING_COPY_OPEN");
    const bool reopening_for_writing = reopened != nullptr && (flags & O_ACCMODE) != O_RDONLY &&
                                       (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0 &&
                                       std::strcmp(last_part(path), reopened) == 0;
    if (reopening_for_writing ||
        (std::getenv("FAILING_COPY_REOPEN") != nullptr && (flags & O_ACCMODE) == O_RDONLY && is_temporary(path))) {
        errno = EMFILE;
        return -1;
    }
    using openat_function = int (*)(int, const char*, int, ...);
    static const auto real_openat = reinterpret_cast<openat_function>(dlsym(RTLD_NEXT, "openat"));
    return real_openat(folder, path, flags, mode);
}

extern "C" std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* file) {
    using fread_function = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
    static const auto real_fread = reinterpret_cast<fread_function>(dlsym(RTLD_NEXT, "fread"));
    if (std::getenv("FAILING_COPY_READ") != nullptr && !short_read_made && size == 1 && count > 1 &&
        is_temporary(name_of(file).c_str())) {
        short_read_made = true;
        return real_fread(data, size, count - 1, file);
    }
    return real_fread(data, size, count, file);
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
    const char* const name = std::getenv("FAILING_COPY_NAME");
    const char* const at = std::getenv("FAILING_COPY_WRITE");
    if (name != nullptr && at != nullptr && name_of(file) == name && ++blocks_seen == std::atoi(at)) {
        errno = EIO;
        return 0;
    }
    using fwrite_function = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const auto real_fwrite = reinterpret_cast<fwrite_function>(dlsym(RTLD_NEXT, "fwrite"));
    return real_fwrite(data, size, count, file);
}
