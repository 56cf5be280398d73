#include "output_file.hpp"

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

std::string temporary_name(std::string_view path, unsigned try_number) {
    const std::size_t folder_end = folder_length(path);
    std::string_view name = path.substr(folder_end);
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
    std::string temporary{path.substr(0, folder_end)};
    temporary += '.';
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

}  // namespace

output_file::output_file(const char* path) : path_(path) {
    const std::string_view path_text{path};
    const std::size_t folder_end = folder_length(path_text);
    // A name ending in a separator names a folder: it goes the plain way and
    // gets the message that way gives.
    const bool names_a_file = folder_end < path_text.size();
    const std::string folder = folder_end == 0 ? std::string(".") : std::string(path_text.substr(0, folder_end));
    const output_kind kind = names_a_file ? examine_output(path, folder.c_str()) : output_kind::in_place;

    if (kind == output_kind::replaceable) {
        // The open that writing in place would make, without truncating:
        // an output the user may not write is refused exactly as before.
        std::FILE* const probe = std::fopen(path, "ab");
        if (probe == nullptr) {
            return;
        }
        (void)std::fclose(probe);  // nothing was written through it
    }
    if (kind != output_kind::in_place) {
        open_temporary_beside();
        if (stream_ != nullptr && kind == output_kind::replaceable) {
            copy_permissions(path, stream_);
        }
    }
    // Where no file can be made beside the path (a folder the user may not
    // write, or one that does not exist), the path itself is opened, and
    // fails or succeeds as it always has.
    if (stream_ == nullptr) {
        stream_ = std::fopen(path, "wb");
    }
    if (stream_ != nullptr) {
        // Should the stream refuse, it stays buffered: slower, never wrong.
        (void)std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
}

void output_file::open_temporary_beside() {
    hold_interrupts();
    for (unsigned try_number = 0; try_number < max_name_tries; ++try_number) {
        std::string name = temporary_name(path_, try_number);
        bool name_taken = false;
        stream_ = create_new_file(name.c_str(), name_taken);
        if (stream_ != nullptr) {
            temporary_path_ = std::move(name);
            remove_on_interrupt(temporary_path_.c_str());
            break;
        }
        if (!name_taken) {
            break;
        }
    }
    allow_interrupts();
}

void output_file::forget_temporary(bool remove) {
    if (remove) {
        // Nothing more can be done should it fail; the path is untouched.
        (void)std::remove(temporary_path_.c_str());
    }
    remove_on_interrupt(nullptr);
    temporary_path_.clear();
}

bool output_file::commit() {
    if (stream_ == nullptr) {
        return false;
    }
    // The close can be where a full disk first shows, so it counts as a write.
    bool complete = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (temporary_path_.empty()) {
        return complete;
    }
    hold_interrupts();
    complete = complete && replace_file(temporary_path_.c_str(), path_);
    forget_temporary(!complete);
    allow_interrupts();
    return complete;
}

output_file::~output_file() {
    if (stream_ != nullptr) {
        // The listing is being thrown away: the close has nothing to keep.
        (void)std::fclose(stream_);
    }
    if (!temporary_path_.empty()) {
        hold_interrupts();
        forget_temporary(true);
        allow_interrupts();
    }
}
