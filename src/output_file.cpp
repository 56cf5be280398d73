#include "output_file.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

#include "platform.hpp"

namespace {

// Room for the decoration on even the longest file name a system allows
// (255 bytes): names longer than this are shortened in the temporary's name.
constexpr std::size_t max_name_kept = 200;
// Each try takes a name no other run can be using; a name can only be taken
// by a file a killed run left behind, or by another system's process with
// the same number in a shared folder.
constexpr unsigned max_name_tries = 100;

std::size_t folder_length(std::string_view path) {
    const std::size_t last_separator = path.find_last_of(path_separators);
    return last_separator == std::string_view::npos ? 0 : last_separator + 1;
}

// The temporary's name in the output's folder, for the output's own name.
std::string name_of_temporary(std::string_view name, unsigned try_number) {
    if (name.size() > max_name_kept) {
        name = name.substr(0, max_name_kept);
        // Never end inside a UTF-8 sequence.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0U) == 0x80U) {
            name.remove_suffix(1);
        }
        if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80U) != 0) {
            name.remove_suffix(1);
        }
    }
    std::string temporary = ".";
    temporary += name;
    temporary += ".bmp_byte_table-";
    temporary += std::to_string(process_id());
    if (try_number != 0) {
        temporary += '-';
        temporary += std::to_string(try_number);
    }
    temporary += ".tmp";
    return temporary;
}

// How a listing sent through the path by copy_whole ended.
enum class copy_outcome : std::uint8_t {
    whole,       // the path holds the whole listing
    untouched,   // the path is as it was: the listing could not start
    incomplete,  // the path holds part of it: the temporary is its one copy
};

// Writes the whole of `source` over `target`, open in place, once room for
// all of it is sure: a path that cannot take the whole listing keeps its old
// one. Both are closed; either may be null, where it could not be opened.
// Nothing is allocated: the output is open by then, and a memory failure
// must never come after that. Kept out of its caller, so that the block's
// stack is only touched in the rare run that takes this way (stack clash
// protection probes every page of it).
[[gnu::noinline]] copy_outcome copy_whole(std::FILE* source, std::FILE* target) {
    std::uint64_t length = 0;
    bool ready = source != nullptr && target != nullptr && length_of(source, length);
    if (ready) {
        ready = reserve_in_place(target, length);
    }
    if (!ready) {
        for (std::FILE* const file : {source, target}) {
            if (file != nullptr) {
                (void)std::fclose(file);  // nothing written
            }
        }
        return copy_outcome::untouched;
    }
    (void)std::setvbuf(source, nullptr, _IONBF, 0);
    (void)std::setvbuf(target, nullptr, _IONBF, 0);
    std::array<char, std::size_t{1} << 16U> block;
    std::uint64_t copied = 0;
    bool written = true;
    while (written) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), source);
        written = std::fwrite(block.data(), 1, read, target) == read;
        copied += read;
        if (read < block.size()) {
            written = written && std::ferror(source) == 0;
            break;
        }
    }
    // The old listing may have been longer: what is past the new one goes.
    written = written && copied == length && end_in_place(target, length);
    written = std::fclose(target) == 0 && written;
    (void)std::fclose(source);  // only read
    return written ? copy_outcome::whole : copy_outcome::incomplete;
}

}  // namespace

output_file::output_file(const char* path) : path_(path) {
    const std::string_view path_text{path};
    const std::size_t folder_end = folder_length(path_text);
    folder_prefix_ = path_text.substr(0, folder_end);
    name_ = path + folder_end;
    const std::string folder_path = folder_end == 0 ? std::string(".") : folder_prefix_;
    folder_ = hold_folder(folder_path.c_str());
    // A name ending in a separator names a folder: it goes the plain way and
    // gets the message that way gives.
    const bool names_a_file = *name_ != '\0';
    route chosen = names_a_file ? route_for(output_place().examine(folder_path.c_str())) : route::in_place;
    if (chosen == route::new_file || chosen == route::replacement) {
        chosen = open_temporary(chosen);
    }
    if (chosen == route::in_place) {
        open_path(names_a_file);
    }
    if (stream_ != nullptr) {
        // Should the stream refuse, it stays buffered: slower, never wrong.
        (void)std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
}

output_file::route output_file::route_for(output_kind kind) const {
    switch (kind) {
    case output_kind::absent:
        return route::new_file;
    case output_kind::replaceable:
        // An output the user may not write, or an append-only one, is
        // refused before any work, as a plain open refuses it.
        return output_place().opens_for_writing() ? route::replacement : route::refused;
    case output_kind::in_place:
        break;
    }
    return route::in_place;
}

output_file::route output_file::open_temporary(route chosen) {
    // The one rule for a temporary that cannot be made: only a folder that
    // refuses this user a new file (one the user may not write) sends the
    // listing through the path itself, which then fails or succeeds as a
    // plain open would. Anything else (no space, no inode, a quota, too many
    // open files, a name too long) means the output cannot be created:
    // writing in place would truncate the path first and then fail on the
    // same full disk, destroying an older listing or a picture converted
    // onto itself.
    const creation_outcome created = open_temporary_beside(chosen == route::replacement);
    if (created != creation_outcome::created) {
        return created == creation_outcome::refused ? route::in_place : route::refused;
    }
    if (chosen == route::replacement) {
        // The replacement could be reached by others than the output can
        // (an owner, a group or an ACL it cannot be given, or attributes
        // that cannot be read): the listing goes through the path, which
        // keeps who may reach it.
        const bool carried = output_place().copy_permissions_to(stream_);
        if (!carried) {
            (void)std::fclose(stream_);
            stream_ = nullptr;
            drop_temporary();
            return route::in_place;
        }
    }
    return chosen;
}

void output_file::open_path(bool names_a_file) {
    // The stream is made before the path changes: nothing that can fail for
    // want of memory comes after its old bytes are gone.
    stream_ = names_a_file ? output_place().open_in_place() : std::fopen(path_, "wb");
    if (stream_ != nullptr && names_a_file) {
        const bool emptied = empty_in_place(stream_);
        if (!emptied) {
            (void)std::fclose(stream_);
            stream_ = nullptr;
        }
    }
}

creation_outcome output_file::open_temporary_beside(bool owner_only) {
    const interrupts_held held;
    creation_outcome outcome = creation_outcome::failed;
    for (unsigned try_number = 0; try_number < max_name_tries; ++try_number) {
        std::string path = folder_prefix_ + name_of_temporary(name_, try_number);
        const new_file created = place_of(path).create(owner_only);
        outcome = created.outcome;
        if (outcome == creation_outcome::created) {
            stream_ = created.stream;
            temporary_path_ = std::move(path);
            const file_place temporary = temporary_place();
            remove_on_interrupt(&temporary);
            close_on_interrupt(stream_);
        }
        if (outcome != creation_outcome::name_taken) {
            break;
        }
    }
    // Every name taken is a folder that cannot take one more.
    return outcome == creation_outcome::name_taken ? creation_outcome::failed : outcome;
}

void output_file::drop_temporary() {
    const interrupts_held held;
    forget_temporary(true);
}

void output_file::forget_temporary(bool remove) {
    if (remove) {
        // Nothing more can be done should it fail; the path is untouched.
        (void)temporary_place().remove();
    }
    remove_on_interrupt(nullptr);
    temporary_path_.clear();
}

bool output_file::commit() {
    // The close can be where a full disk first shows, so it counts as a
    // write. Until keep_when_closed, the system may remove the temporary as
    // the stream closes; the listing is complete by now.
    const bool replacing = !temporary_path_.empty();
    bool complete = true;
    if (replacing) {
        complete = keep_when_closed(stream_);
    }
    complete = std::fclose(stream_) == 0 && complete;
    stream_ = nullptr;
    if (!replacing) {
        return complete;
    }
    replacement_outcome outcome = replacement_outcome::failed;
    {
        const interrupts_held held;
        if (complete) {
            outcome = temporary_place().replace(output_place());
        }
        if (outcome != replacement_outcome::held) {
            forget_temporary(outcome != replacement_outcome::replaced);
        }
    }
    // The wait for the path's lock comes with the signals free.
    return outcome == replacement_outcome::held ? send_through_path() : outcome == replacement_outcome::replaced;
}

bool output_file::send_through_path() {
    // The path cannot be replaced but can be written, as a plain open would
    // write it: the complete listing goes through it. The temporary is
    // opened first, and the path only changes once its listing can be read
    // and the whole of it is sure to fit.
    std::FILE* const listing = temporary_place().open_for_reading();
    close_on_interrupt(listing);
    // The wait for another run that writes the path in place comes before
    // the signals are held, so that a signal then ends the run at once,
    // with the path untouched and the temporary removed.
    std::FILE* target = nullptr;
    if (listing != nullptr) {
        target = output_place().open_in_place();
    }
    // From here the signals wait, so that none removes the temporary, the
    // one whole copy, while the path holds only part of it. A copy that
    // fails part way keeps it, for the same reason.
    const interrupts_held held;
    const copy_outcome copied = copy_whole(listing, target);
    forget_temporary(copied != copy_outcome::incomplete);
    return copied == copy_outcome::whole;
}

output_file::~output_file() {
    if (stream_ != nullptr) {
        // The listing is being thrown away: the close has nothing to keep.
        (void)std::fclose(stream_);
    }
    if (!temporary_path_.empty()) {
        drop_temporary();
    }
    release_folder(folder_);
}
