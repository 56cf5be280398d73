// How a listing reaches its path: whole or not at all.
//
// Where each decision of the output step is made:
//   output_file.cpp       the route: refused, replaced (a temporary beside
//                         the output, renamed over it) or written in place;
//                         the temporary's name; the commit; the copy
//                         through a path that cannot be replaced
//   platform.hpp          the operations the route is made of, the same
//                         on every system
//   platform_posix.cpp    what an output is (a link, a device, hard links,
//                         an append-only folder); the temporary's creation;
//                         the owner, group, mode, ACL and label carried to
//                         it; the lock, the room and the cut of a path
//                         written in place; the rename
//   interrupts_posix.cpp  the signals that remove the temporary
//   platform_windows.cpp  the same on Windows (no signals to take over)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform.hpp"

// The output of one run. Where the path is absent or a plain file, the
// listing is written to a new file in the same folder,
// ".NAME.bmp_byte_table-PID.tmp" (NAME the output's own name, PID the
// process's), and renamed over the path only once every write and the close
// have succeeded; a failure, or a signal that ends the run, removes it and
// leaves the path exactly as it was. A path that must not be replaced (a
// symbolic link, a device, a file with other hard links, a file the folder
// does not let this user replace, a file whose ACL or label the
// replacement cannot carry, or, on Windows, a file another process holds
// open, a file mounted over the path) is written in place, as a plain open
// would; so is a path whose folder refuses this user a new file, or only
// lets names be added to it; such a path is locked while it is written, so
// that runs at once take turns. Any other failure to make the temporary (a
// full disk, say) leaves no stream and the path untouched. A path found at
// the end to be one that cannot be replaced but can be written gets the
// complete listing through it, once room for all of it is reserved; should
// that copy fail part way, the temporary is kept, the one whole copy. The
// folder is held from the start to the end where the system can, so that a
// folder moved meanwhile gets the listing in its new place.
class output_file {
public:
    // Opens the output for path, which must outlive this object.
    explicit output_file(const char* path);
    // Unless committed, the temporary file is removed and the path left as
    // it was (or, when written in place, as far as the writes got).
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&&) = delete;
    output_file& operator=(output_file&&) = delete;

    // The stream to write to, unbuffered (the writer gathers whole blocks
    // itself); null when the output cannot be created.
    [[nodiscard]] std::FILE* stream() const { return stream_; }

    // Closes the stream (which must not be null) and puts the listing in
    // the path's place. False when the close or the rename failed: the path
    // is then as it was, or, when written in place, incomplete (and, when
    // the listing was being sent through the path, the temporary kept).
    [[nodiscard]] bool commit();

private:
    // The ways a listing reaches its path, chosen from what the path holds
    // before anything is made, then acted on.
    enum class route : std::uint8_t {
        refused,      // no stream: the output may not be written, or its
                      // temporary cannot be made
        new_file,     // nothing there yet: a temporary, renamed over the path
        replacement,  // a plain file: a temporary given the file's access
                      // (its owner's alone until then), renamed over it
        in_place,     // anything else: the path itself, as a plain open
    };
    [[nodiscard]] route route_for(output_kind kind) const;
    // The temporary of a replacing route; returns the route then taken.
    route open_temporary(route chosen);
    void open_path(bool names_a_file);
    creation_outcome open_temporary_beside(bool owner_only);
    // The rest of commit() where the path can be written but not replaced.
    [[nodiscard]] bool send_through_path();
    void forget_temporary(bool remove);
    // Removes the temporary and forgets it, with the signals held.
    void drop_temporary();
    [[nodiscard]] file_place output_place() const { return {folder_, name_, path_}; }
    // A file of the output's folder by its path: its name in the held
    // folder is its path past the folder.
    [[nodiscard]] file_place place_of(const std::string& path) const {
        return {folder_, path.c_str() + folder_prefix_.size(), path.c_str()};
    }
    [[nodiscard]] file_place temporary_place() const { return place_of(temporary_path_); }

    const char* path_;
    std::string folder_prefix_;  // the path's folder part, with its separator
    const char* name_;           // the output's name in its folder, in path_
    held_folder folder_{-1};
    std::FILE* stream_ = nullptr;
    std::string temporary_path_;  // empty when the path itself is written
};
