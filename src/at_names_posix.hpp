// POSIX systems: what the *at functions take for a file of the output's
// folder, in platform_posix.cpp and in the signal handler's file alike.
#pragma once

#include <fcntl.h>

#include "platform.hpp"

// The open folder's descriptor, or AT_FDCWD where none is open.
inline int at_folder(open_folder folder) {
    return folder.handle >= 0 ? static_cast<int>(folder.handle) : AT_FDCWD;
}
inline int at_folder(const file_place& file) {
    return at_folder(file.folder);
}
// The file's own name where the folder is open, its whole path where not.
inline const char* at_name(const file_place& file) {
    return file.folder.handle >= 0 ? file.name : file.path;
}
