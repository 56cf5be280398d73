// The little the converter needs of the system beyond the standard library.
// What is the same everywhere lives in platform.cpp; what differs, in
// platform_posix.cpp and platform_windows.cpp, one of which is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// True when path names a directory. Some systems open a directory for
// reading and then report a size of zero or of nonsense.
bool names_directory(const char* path);

// Tells the system that a freshly allocated block of `size` bytes is about
// to be filled whole, where the system can make use of that (on Linux, by
// backing it with 2 MiB pages: filling a block of the largest picture then
// takes a fraction of the page faults). Never changes what the block holds.
void advise_bulk_fill(std::uint8_t* block, std::size_t size);

// The characters that end a folder's part of a path.
#if defined(_WIN32)
inline constexpr std::string_view path_separators = "/\\:";
#else
inline constexpr std::string_view path_separators = "/";
#endif

// What an output path holds before it is written, as the system sees the
// path itself (a symbolic link is a link, not the file it names).
enum class output_kind : std::uint8_t {
    absent,       // nothing by that name yet
    replaceable,  // a regular file with one link that a rename may replace
    in_place,     // anything else, or a path that cannot be examined
};

// `folder` is the folder part of path, or "." when it has none. A folder
// that only lets names be added (Linux's append-only attribute) takes no
// rename, and a file mounted over the path cannot be renamed over: both are
// in_place, whatever the path holds.
output_kind examine_output(const char* path, const char* folder);

// True when the existing file at path may be opened for writing, as a plain
// open of it would be, without changing it: false for a file the user may
// not write, and for an append-only or immutable one. Where the system
// refuses for a moment because another process has path open, it tries
// again for about a second.
bool opens_for_writing(const char* path);

// How an attempt to create a new file ended.
enum class creation_outcome : std::uint8_t {
    created,
    name_taken,  // something has that name already
    refused,     // the folder does not let this user create a file in it
    failed,      // anything else: no space, no inode, a quota, too many open
                 // files, an I/O error, a read-only file system, a name
                 // too long, a folder that does not exist
};

struct new_file {
    std::FILE* stream;  // null unless created
    creation_outcome outcome;
};

// Creates path as a new file and opens it for writing in binary mode; the
// file gets the permissions a plain create gives (0666 less the umask).
// Never opens, follows or changes anything that has that name already.
// Where the system can, the file is removed by the system itself when its
// stream is closed, or the process ends, before keep_when_closed.
new_file create_new_file(const char* path);

// Makes a file from create_new_file outlive its stream; called once it
// holds the whole listing, just before it is closed and renamed. False when
// the system refuses: the file then goes when its stream is closed.
bool keep_when_closed(std::FILE* file);

// Gives the file open as `copy` the permission bits of the file at
// `original`, and its owner and group where the process may set them; on
// Windows, its hidden and system attributes.
void copy_permissions(const char* original, std::FILE* copy);

// How an attempt to put a file in the place of another ended.
enum class replacement_outcome : std::uint8_t {
    replaced,
    held,    // the path cannot be replaced but can still be written: a file
             // mounted over it, or (Windows) a process that holds it open
             // and lets it be deleted, for all of the retries
    failed,  // anything else
};

// Puts the file `replacement` in the place of `path` in one step. Where the
// system refuses for a moment because another process has path open, it
// tries again for about a second.
replacement_outcome replace_file(const char* replacement, const char* path);

unsigned long process_id();

// The signals that end a run from outside where the system has them, as
// make counts them fatal: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXCPU (a CPU
// time limit) and SIGXFSZ (a file size limit).
// hold_interrupts defers them until allow_interrupts; the two surround
// every change to the file remove_on_interrupt names, so that no signal
// finds that file created but not named, or renamed but still named.
void hold_interrupts();
void allow_interrupts();

// While `path` is set, one of those signals removes the file at path and
// then ends the process by that same signal, as if nothing had caught it; a
// signal that was being ignored stays ignored. nullptr forgets the file.
// The string must outlive the call that forgets it.
void remove_on_interrupt(const char* path);
