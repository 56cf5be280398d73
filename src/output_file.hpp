// How a listing reaches its path: whole or not at all.
//
// Where each decision of the output step is made:
//   output_file.cpp       the route, chosen first from what the path holds
//                         (refused, a new file, a replacement, in place),
//                         then acted on; the temporary's name; the commit;
//                         the copy through a path that cannot be replaced
//   platform.hpp          file_place: a file of the output's folder (the
//                         output or its temporary) and the operations the
//                         route is made of, as its members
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

// The output of one run: the listing reaches the path whole or not at all.
// A path that is absent or a plain file gets a temporary beside it,
// renamed over it once every write and the close have succeeded; a failure
// or a signal removes it. Any other path is written in place, locked, as a
// plain open would write it. docs/output.md gives each case as a user sees
// it; the comments here give the reasons.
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
