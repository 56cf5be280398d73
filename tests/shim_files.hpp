// What the preloaded shims of the end-to-end tests share: the mode an open
// is given, the file a descriptor is open on, and the program's temporary
// told by its name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace shim {

// open's and openat's mode, after the flags: there only with O_CREAT.
inline mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

// The path a descriptor is open on (from /proc/self/fd), or "" where it
// cannot be read.
inline std::string path_of(int descriptor) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

inline std::string_view last_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The program's temporary: ".NAME.bmp_byte_table-PID.tmp".
inline bool is_temporary(std::string_view path) {
    const std::string_view name = last_part(path);
    return name.starts_with('.') && name.ends_with(".tmp") && name.find(".bmp_byte_table-") != std::string_view::npos;
}

}  // namespace shim
