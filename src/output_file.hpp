// How a listing reaches its path: whole or not at all (docs/output.md gives
// each case as a user sees it; the comments here give the reasons).
//
// Where each decision of the output step is made:
//   output_file.cpp       the route, chosen first from what the path holds,
//                         then acted on; the temporary's name; the commit;
//                         the copy in place into a path that cannot be replaced
//   platform.hpp          file_place, a file of the output's folder, with
//                         the operations the routes are made of
//   platform_posix.cpp    what an output is; the temporary's creation; the
//                         access carried to it; the lock, room and cut of a
//                         path written in place; the rename
//   interrupts_posix.cpp  the signals that remove the temporary
//   platform_windows.cpp  the same on Windows (no signals to take over)
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform.hpp"

class output_file {
public:
    // Opens the output for path, which must outlive this object.
    explicit output_file(const char* path);
    // Unless committed, removes the temporary: the path is as it was (or,
    // written in place, as far as the writes got).
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&&) = delete;
    output_file& operator=(output_file&&) = delete;

    // Unbuffered (the writer gathers whole blocks); null when the output
    // cannot be created.
    [[nodiscard]] std::FILE* stream() const { return stream_; }

    // Closes the stream (not null) and puts the listing in the path's place.
    // False where that failed: the path is then as it was, or, written in
    // place, incomplete.
    [[nodiscard]] bool commit();

private:
    enum class route : std::uint8_t {
        refused,      // no stream: not writable, a folder's name, or no temporary to be had
        new_file,     // a temporary, renamed over the path
        replacement,  // the same, given the old file's owner and ACL first, its mode last
        in_place,     // the path itself, written in place as a plain open writes it
    };
    [[nodiscard]] route route_for(output_kind kind) const;
    route open_temporary(route chosen);  // returns the route then taken
    void write_in_place();
    [[nodiscard]] bool copy_in_place();
    [[nodiscard]] bool end_copy_in_place(std::FILE* listing, std::FILE* target, bool made);
    void forget_temporary(bool remove);
    [[nodiscard]] file_place temporary_place() const {
        const auto folder_part = static_cast<std::size_t>(output_.name - output_.path);
        return {output_.folder, temporary_path_.c_str() + folder_part, temporary_path_.c_str()};
    }

    file_place output_{};
    std::FILE* stream_ = nullptr;
    std::string temporary_path_;                // empty when the path itself is written
    std::optional<std::uint32_t> mode_at_end_;  // a replacement's, once written
};
