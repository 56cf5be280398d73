// The little the converter needs of the system beyond the standard library.
// What is the same everywhere lives in platform.cpp; what differs, in
// platform_posix.cpp (with interrupts_posix.cpp) and platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#if !defined(_WIN32)
#include <csignal>  // sigset_t, which POSIX adds to it
#endif

// True when path names a directory. Some systems open a directory for
// reading and then report a size of zero or of nonsense.
bool names_directory(const char* path);

// Tells the system that a freshly allocated block is about to be filled
// whole (on Linux, backed by 2 MiB pages: a fraction of the page faults).
// Never changes what the block holds.
void advise_bulk_fill(std::uint8_t* block, std::size_t size);

// The characters that end a folder's part of a path.
#if defined(_WIN32)
inline constexpr std::string_view path_separators = "/\\:";
#else
inline constexpr std::string_view path_separators = "/";
#endif

// The output's folder, kept open where the system can, so that creating,
// renaming and removing the temporary all happen in that one folder even if
// it is moved meanwhile. Handle -1: none open (Windows, or no descriptor to
// spare), and every step names the folder by its path.
struct open_folder {
    std::intptr_t handle;
};
open_folder open_output_folder(const char* path);  // the folder part, or "."
void close_output_folder(open_folder folder);

// What an output path holds, seen without following a link.
enum class output_kind : std::uint8_t {
    absent,
    replaceable,  // a regular file with one link
    in_place,     // anything else, or a path that cannot be examined
};

enum class creation_outcome : std::uint8_t {
    created,
    name_taken,
    refused,  // the folder does not let this user create a file
    failed,   // anything else: no space, a quota, a name too long, ...
};

struct new_file {
    std::FILE* stream;  // null unless created
    creation_outcome outcome;
};

enum class replacement_outcome : std::uint8_t {
    replaced,
    refused_for_good,  // but the path can be written in place: a file mounted
                       // over it, a folder that denies renames, a Windows
                       // process that has it open through all of the retries
    failed,
};

// A file of the output's folder (the output or its temporary): by its name
// in the open folder, or by its path where none is open.
struct file_place {
    open_folder folder;
    const char* name;
    const char* path;

    // What the path holds; an append-only folder (which takes no rename)
    // makes every output in_place.
    [[nodiscard]] output_kind examine(const char* folder_path) const;
    // True where a plain open for writing would succeed, changing nothing.
    [[nodiscard]] bool opens_for_writing() const;
    // A new file (never one already there) open for writing: 0666 less the
    // umask, or with owner_only 0600 until copy_permissions_to and
    // give_mode_at_end give it the output's access (Windows: the folder's
    // access list, and with owner_only the right to change it). Where the
    // system can, it goes with its stream until keep_when_closed.
    [[nodiscard]] new_file create(bool owner_only) const;
    // Gives `copy` this file's owner, group, ACL and label (Windows: its
    // access list and its hidden and system attributes), and in `mode` the mode that
    // give_mode_at_end gives it once its last byte is written. False where
    // any of them cannot be read or given: `copy` would let in others, or
    // shut out the owner.
    [[nodiscard]] bool copy_permissions_to(std::FILE* copy, std::uint32_t& mode) const;
    // As a plain open for writing, unchanged, once no other run of this
    // program writes it in place: such runs take turns. A signal while it
    // waits ends the run. A file that a run made and removed again while
    // this one waited is not the path's: the path is opened anew.
    [[nodiscard]] std::FILE* open_in_place() const;
    // As open_in_place, for a path that is not there: made as a plain open
    // makes it, never opening what is there, and this run's turn taken at
    // once. name_taken where the path is there after all or another run
    // took the turn first (Windows: always; open_in_place makes it there).
    [[nodiscard]] new_file create_in_place() const;
    [[nodiscard]] std::FILE* open_for_reading() const;
    [[nodiscard]] bool remove() const;
    // Renames this file over `file`, retrying for about a second where
    // another process has it open for a moment.
    [[nodiscard]] replacement_outcome replace(const file_place& file) const;
};

// Makes a created file outlive its stream; false where the system refuses.
bool keep_when_closed(std::FILE* file);
// Gives a replacement, once its last byte is written, the mode
// copy_permissions_to read for it: a write by a process that may not keep
// the set-ID bits (any but root's) clears them. Windows: nothing.
void give_mode_at_end(std::FILE* file, std::uint32_t mode);
// For a file open in place, where it holds bytes (not a device or pipe):
// reserves room for `length` bytes without changing it (false, and the file
// as it was, where there is none); cuts it to `length` (0 empties it).
bool reserve_in_place(std::FILE* file, std::uint64_t length);
bool end_in_place(std::FILE* file, std::uint64_t length);
bool length_of(std::FILE* file, std::uint64_t& length);
unsigned long process_id();

// Blocks, for its scope, every catchable signal whose default action ends
// the process, so that none finds the temporary created but not yet named
// for removal, or renamed but still named. Windows has nothing to block.
class signals_blocked {
public:
    signals_blocked();
    ~signals_blocked();
    signals_blocked(const signals_blocked&) = delete;
    signals_blocked& operator=(const signals_blocked&) = delete;
    signals_blocked(signals_blocked&&) = delete;
    signals_blocked& operator=(signals_blocked&&) = delete;

private:
#if !defined(_WIN32)
    sigset_t before_{};  // the mask to go back to: what was blocked stays so
#endif
};

// While a file is named (with the signals blocked), such a signal closes the
// named stream, removes the file and ends the process by the same signal.
// A signal ignored stays ignored, one handled already keeps its handler.
// Null forgets the file (and the stream); the strings must outlive that.
void remove_on_interrupt(const file_place* file);
void close_on_interrupt(std::FILE* file);  // at any moment
