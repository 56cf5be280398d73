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

// The folder an output goes to, held open from the examination of the output
// to the end of the run, where the system can: every later step (creating,
// renaming and removing the temporary) then works in that same folder, even
// if it is renamed or moved meanwhile.
struct held_folder {
    std::intptr_t handle;  // a descriptor on POSIX systems; -1 where none is held
};

// `path` is the folder part of the output's path, or "." when it has none.
// Holds nothing (handle -1) where the folder cannot be opened: the steps
// then name it by its path, and fail as a plain open would.
held_folder hold_folder(const char* path);
void release_folder(held_folder folder);

// What an output path holds before it is written, as the system sees the
// path itself (a symbolic link is a link, not the file it names).
enum class output_kind : std::uint8_t {
    absent,       // nothing by that name yet
    replaceable,  // a regular file with one link that a rename may replace
    in_place,     // anything else, or a path that cannot be examined
};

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

// How an attempt to put a file in the place of another ended.
enum class replacement_outcome : std::uint8_t {
    replaced,
    held,    // the path can never be replaced but can still be written: a
             // file mounted over it, a folder that refuses renames (a FUSE
             // file system, say), or (Windows) a process that holds it open
             // and lets it be deleted, for all of the retries
    failed,  // anything else
};

// A file of that folder, the output or its temporary, and what can be done
// to it: each operation uses the file's name in the folder where the folder
// is held, its path as given where it is not.
struct file_place {
    held_folder folder;
    const char* name;
    const char* path;

    // A folder that only lets names be added (Linux's append-only
    // attribute) takes no rename: its outputs are in_place, whatever the
    // path holds.
    [[nodiscard]] output_kind examine(const char* folder_path) const;

    // True when the existing file may be opened for writing, as a plain
    // open of it would be, without changing it: false for a file the user
    // may not write, and for an append-only or immutable one. Where the
    // system refuses for a moment because another process has it open, it
    // tries again for about a second.
    [[nodiscard]] bool opens_for_writing() const;

    // Creates the file as a new one and opens it for writing in binary
    // mode. It gets the permissions a plain create gives (0666 less the
    // umask), or, with owner_only, none for anyone but its owner, until
    // copy_permissions_to gives it an older file's: no one else can open it
    // in between. Never opens, follows or changes anything that has that
    // name already. Where the system can, the file is removed by the system
    // itself when its stream is closed, or the process ends, before
    // keep_when_closed.
    [[nodiscard]] new_file create(bool owner_only) const;

    // Gives the file open as `copy` what decides who may reach this one:
    // its permission bits, its owner and group, its access ACL and its
    // SELinux label where the system has them (a copy that inherited an
    // ACL from its folder loses it, as this file has none); on Windows, its
    // hidden and system attributes. False where this file's cannot be read,
    // or its owner, group, ACL or label cannot be given to the copy: the
    // copy must then not take its place, since others could reach it who
    // cannot reach this file, or its owner could not.
    [[nodiscard]] bool copy_permissions_to(std::FILE* copy) const;

    // Opens the file for writing in place, as a plain open would (following
    // a link, creating a file that is not there), once no other run of this
    // program is writing it in place: runs at once into one such output
    // take turns, each writing its whole listing. Changes nothing the file
    // holds, so that every step that can fail for want of memory is over
    // before the file changes. Null where the open fails. A signal while it
    // waits ends the run as anywhere else.
    [[nodiscard]] std::FILE* open_in_place() const;

    // Opens the file for reading in binary mode; null where it cannot be.
    [[nodiscard]] std::FILE* open_for_reading() const;

    // Removes the file; false where it cannot be.
    [[nodiscard]] bool remove() const;

    // Puts this file in the place of `file`, of the same folder, in one
    // step. Where the system refuses for a moment because another process
    // has it open, it tries again for about a second.
    [[nodiscard]] replacement_outcome replace(const file_place& file) const;
};

// Makes a file from file_place::create outlive its stream; called once it
// holds the whole listing, just before it is closed and renamed. False when
// the system refuses: the file then goes when its stream is closed.
bool keep_when_closed(std::FILE* file);

// Empties a file opened in place, where it is one that holds bytes (not a
// device or a pipe). False where that fails.
bool empty_in_place(std::FILE* file);

// Makes sure that `length` bytes can be written over a file opened in
// place, from its start, without running out of room: the room it lacks is
// reserved without changing what it holds. False where the room cannot be
// had: the file is then as it was.
bool reserve_in_place(std::FILE* file, std::uint64_t length);

// Cuts a file opened in place to `length` bytes, once they are written over
// it, where it holds bytes. False where that fails.
bool end_in_place(std::FILE* file, std::uint64_t length);

// The number of bytes in an open file; false where the system cannot say.
bool length_of(std::FILE* file, std::uint64_t& length);

unsigned long process_id();

// The signals that end the process unless caught, where the system has
// them: every one whose default action is to end it (POSIX's list, from
// SIGHUP and SIGINT to SIGSYS and SIGTRAP, the real-time signals, and any
// the system adds), but SIGKILL, which nothing can catch.
// hold_interrupts defers them until allow_interrupts; the two surround
// every change to the file remove_on_interrupt names, so that no signal
// finds that file created but not named, or renamed but still named. The
// two never nest.
void hold_interrupts();
void allow_interrupts();

// Holds those signals for its scope.
class interrupts_held {
public:
    interrupts_held() { hold_interrupts(); }
    ~interrupts_held() { allow_interrupts(); }
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;
    interrupts_held(interrupts_held&&) = delete;
    interrupts_held& operator=(interrupts_held&&) = delete;
};

// While a file is set, one of those signals removes it and then ends the
// process by that same signal, as if nothing had caught it; a signal that
// was being ignored stays ignored, and one that something in the process
// handles already (a sanitizer's runtime) keeps its handler. Null forgets
// the file. Its strings must outlive the call that forgets them.
// Called with the signals held.
void remove_on_interrupt(const file_place* file);
// The stream open on that file, which such a signal closes before it
// removes the file (a file system may keep a file removed while open); null
// forgets it, as forgetting the file does. It may be set at any moment.
void close_on_interrupt(std::FILE* file);
