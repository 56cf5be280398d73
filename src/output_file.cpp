#include "output_file.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

#include "platform.hpp"

namespace {

// Room for the decoration on the longest name a system allows (255 bytes).
constexpr std::size_t max_name_kept = 200;
// A name is taken only by a file a killed run left, or by another system's
// process of the same number in a shared folder.
constexpr unsigned max_name_tries = 100;

// The temporary's name in the output's folder, for the output's own name.
std::string name_of_temporary(std::string_view name, unsigned try_number) {
    if (name.size() > max_name_kept) {
        // Never inside a UTF-8 sequence: where the first byte left out
        // continues one, the cut moves back to the byte that began it.
        std::size_t cut = max_name_kept;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
            --cut;
        }
        name = name.substr(0, cut);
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

enum class copy_outcome : std::uint8_t {
    whole,
    untouched,   // the listing could not start: the path is as it was
    incomplete,  // the path holds part of it: the temporary is its one copy
};

// Writes all of `source` over `target`, open in place, once room for all of
// it is sure; closes both (either may be null: not opened). Allocates
// nothing, since the output is open. Kept apart so that only the rare run
// that comes here touches the block's stack (stack clash protection probes
// every page of it).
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
    for (bool more = true; written && more;) {
        const std::size_t read = std::fread(block.data(), 1, block.size(), source);
        written = std::fwrite(block.data(), 1, read, target) == read;
        copied += read;
        more = read == block.size();  // a short block: the end, or a failed read
    }
    // A read that failed came up short. The old listing may have been longer.
    written = written && copied == length && end_in_place(target, length);
    written = std::fclose(target) == 0 && written;
    (void)std::fclose(source);  // only read
    return written ? copy_outcome::whole : copy_outcome::incomplete;
}

}  // namespace

output_file::output_file(const char* path) {
    const std::string_view text{path};
    const std::size_t last_separator = text.find_last_of(path_separators);
    const std::size_t name_at = last_separator == std::string_view::npos ? 0 : last_separator + 1;
    const std::string folder_path{name_at == 0 ? "." : text.substr(0, name_at)};
    output_ = {open_output_folder(folder_path.c_str()), path + name_at, path};
    // A name ending in a separator names a folder, which nothing writes.
    const bool names_a_file = name_at < text.size();
    route chosen = names_a_file ? route_for(output_.examine(folder_path.c_str())) : route::refused;
    if (chosen == route::new_file || chosen == route::replacement) {
        chosen = open_temporary(chosen);
    }
    if (chosen == route::in_place) {
        write_in_place();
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
        // Refused before any work where a plain open would refuse it.
        return output_.opens_for_writing() ? route::replacement : route::refused;
    case output_kind::in_place:
        break;
    }
    return route::in_place;
}

output_file::route output_file::open_temporary(route chosen) {
    const bool replacing = chosen == route::replacement;
    creation_outcome created = creation_outcome::failed;
    {
        const signals_blocked blocked;
        const std::string folder_part(output_.path, output_.name);
        for (unsigned try_number = 0; try_number < max_name_tries; ++try_number) {
            temporary_path_ = folder_part + name_of_temporary(output_.name, try_number);
            const new_file made = temporary_place().create(replacing);
            stream_ = made.stream;
            created = made.outcome;
            if (created != creation_outcome::name_taken) {
                break;
            }
        }
        if (created == creation_outcome::created) {
            const file_place temporary = temporary_place();
            remove_on_interrupt(&temporary);
            close_on_interrupt(stream_);
        } else {
            temporary_path_.clear();
        }
    }
    if (created != creation_outcome::created) {
        // Only a folder that refuses this user a new file sends the listing
        // in place, which then fails or succeeds as a plain open would.
        // Anything else (no space, a quota, too many open files, every name
        // taken) would fail there too, but only after the path was emptied:
        // an older listing, or a picture converted onto itself, would go.
        return created == creation_outcome::refused ? route::in_place : route::refused;
    }
    if (replacing) {
        // A replacement others could reach than can reach the output (or
        // its owner could not) goes no further: the path keeps its access.
        std::uint32_t mode = 0;
        const bool carried = output_.copy_permissions_to(stream_, mode);
        if (!carried) {
            (void)std::fclose(stream_);
            stream_ = nullptr;
            forget_temporary(true);
            return route::in_place;
        }
        mode_at_end_ = mode;
    }
    return chosen;
}

void output_file::write_in_place() {
    // The stream is made before the path changes: nothing that can fail for
    // want of memory comes after its old bytes are gone.
    stream_ = output_.open_in_place();
    if (stream_ != nullptr) {
        const bool emptied = end_in_place(stream_, 0);
        if (!emptied) {
            (void)std::fclose(stream_);
            stream_ = nullptr;
        }
    }
}

void output_file::forget_temporary(bool remove) {
    const signals_blocked blocked;
    if (remove) {
        (void)temporary_place().remove();  // should it fail, the path is untouched
    }
    remove_on_interrupt(nullptr);
    temporary_path_.clear();
}

bool output_file::commit() {
    // The close can be where a full disk first shows: it counts as a write.
    const bool replacing = !temporary_path_.empty();
    bool complete = true;
    if (replacing) {
        complete = keep_when_closed(stream_);
    }
    if (mode_at_end_) {
        give_mode_at_end(stream_, *mode_at_end_);
    }
    complete = std::fclose(stream_) == 0 && complete;
    stream_ = nullptr;
    if (!replacing) {
        return complete;
    }
    replacement_outcome outcome = replacement_outcome::failed;
    {
        const signals_blocked blocked;
        if (complete) {
            outcome = temporary_place().replace(output_);
        }
        if (outcome != replacement_outcome::refused_for_good) {
            forget_temporary(outcome != replacement_outcome::replaced);
        }
    }
    // The wait for the path's lock comes with the signals free.
    return outcome == replacement_outcome::refused_for_good ? copy_in_place()
                                                            : outcome == replacement_outcome::replaced;
}

bool output_file::copy_in_place() {
    // The path can be written but not replaced: the listing is copied into
    // it in place, as a plain open would write it, once it can be read back
    // and is sure to fit.
    std::FILE* const listing = temporary_place().open_for_reading();
    close_on_interrupt(listing);
    if (listing != nullptr) {
        // A path that is not there is made with the signals blocked, from then
        // until it holds the listing or is gone again: a run that fails, or
        // is ended, leaves nothing it made.
        const signals_blocked blocked;
        const new_file made = output_.create_in_place();
        if (made.outcome != creation_outcome::name_taken) {
            return end_copy_in_place(listing, made.stream, made.outcome == creation_outcome::created);
        }
    }
    // The wait for the lock of a path that is there comes first, with the
    // signals free, so that a signal then ends the run with the path
    // untouched.
    std::FILE* const target = listing != nullptr ? output_.open_in_place() : nullptr;
    // No signal may remove the temporary, the one whole copy, while the path
    // holds part of it; nor may a copy that fails part way.
    const signals_blocked blocked;
    return end_copy_in_place(listing, target, false);
}

bool output_file::end_copy_in_place(std::FILE* listing, std::FILE* target, bool made) {
    const copy_outcome copied = copy_whole(listing, target);
    // A path this run made goes again unless it holds the whole listing; it
    // is then as it was, and the temporary is no longer its one copy.
    const bool unmade = made && copied != copy_outcome::whole && output_.remove();
    forget_temporary(unmade || copied != copy_outcome::incomplete);
    return copied == copy_outcome::whole;
}

output_file::~output_file() {
    if (stream_ != nullptr) {
        (void)std::fclose(stream_);  // the listing is thrown away
    }
    if (!temporary_path_.empty()) {
        forget_temporary(true);
    }
    close_output_folder(output_.folder);
}
