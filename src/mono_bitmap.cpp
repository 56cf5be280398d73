#include "mono_bitmap.hpp"

#include "platform.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

namespace {

// Header fields, by byte offset from the start of the file. Every one of them
// ends before min_file_size, so a file that passed the size check holds them.
constexpr std::size_t signature_at = 0;
constexpr std::size_t pixel_offset_at = 10;
constexpr std::size_t width_at = 18;
constexpr std::size_t height_at = 22;
constexpr std::size_t bits_per_pixel_at = 28;
constexpr std::size_t compression_at = 30;

constexpr std::uint16_t bmp_signature = 0x4D42;  // "BM" read little-endian

std::uint16_t read_u16le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

std::uint32_t read_u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8U) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16U) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24U);
}

// A signed 32-bit field, widened so that negating it cannot overflow: the
// most negative value then has a magnitude too (2^31, outside every limit).
std::int64_t read_i32le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(read_u32le(bytes, at));
}

struct file_closer {
    // Only read from, so its close has nothing left to lose.
    void operator()(std::FILE* file) const { (void)std::fclose(file); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;

// A size is a long (ftell's): a file past its range (2 GiB where a long has
// 32 bits) has none, and every size fits in memory's size_t.
static_assert(std::numeric_limits<long>::max() <= SIZE_MAX);

// The file's size in bytes, or nothing when it cannot be learnt (a pipe, say).
// Should the way back to the start fail, the read that follows comes up short.
std::optional<std::size_t> size_of(std::FILE* file) {
    const long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::rewind(file);
    if (end < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(end);
}

load_result refuse(load_failure failure) {
    return {.bitmap = {}, .failure = failure};
}

}  // namespace

load_result accept_file_image(std::unique_ptr<std::uint8_t[]> file_image, std::size_t file_size) {
    if (file_size < min_file_size) {
        return refuse(load_failure::bad_size);
    }
    const std::span<const std::uint8_t> image{file_image.get(), file_size};

    const std::int64_t width = read_i32le(image, width_at);
    const std::int64_t stored_height = read_i32le(image, height_at);
    // A negative height only says the top row is stored first.
    const std::int64_t height = stored_height < 0 ? -stored_height : stored_height;

    const bool header_accepted = read_u16le(image, signature_at) == bmp_signature &&
                                 read_u32le(image, pixel_offset_at) == pixel_data_offset && width >= min_width &&
                                 width <= max_width && height >= 1 && height <= max_height &&
                                 read_u16le(image, bits_per_pixel_at) == 1 && read_u32le(image, compression_at) == 0;
    if (!header_accepted) {
        return refuse(load_failure::bad_format);
    }

    // Both limits hold from here on, so these sizes stay far below 2^32.
    const auto rows = static_cast<std::uint64_t>(height);
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) + 7) / 8;
    const std::uint64_t row_stride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    const std::uint64_t last_row_end = pixel_data_offset + (rows - 1) * row_stride + row_bytes;
    // Every row's pixel bytes must lie inside the file; only the padding of
    // the last row may be missing.
    if (last_row_end > file_size) {
        return refuse(load_failure::bad_size);
    }

    return {.bitmap = {.file_image = std::move(file_image),
                       .file_size = file_size,
                       .width = static_cast<std::uint32_t>(width),
                       .height = static_cast<std::uint32_t>(rows),
                       .row_bytes = static_cast<std::uint32_t>(row_bytes),
                       .row_stride = static_cast<std::uint32_t>(row_stride),
                       .pixel_offset = pixel_data_offset},
            .failure = std::nullopt};
}

load_result load_mono_bitmap(const char* path) {
    if (names_directory(path)) {
        return refuse(load_failure::open_failed);
    }
    input_file file{std::fopen(path, "rb")};
    if (!file) {
        return refuse(load_failure::open_failed);
    }
    const std::optional<std::size_t> size = size_of(file.get());
    if (!size || *size < min_file_size) {
        return refuse(load_failure::bad_size);
    }
    const std::size_t file_size = *size;
    std::unique_ptr<std::uint8_t[]> file_image{new (std::nothrow) std::uint8_t[file_size]};
    if (!file_image) {
        return refuse(load_failure::no_memory);
    }
    advise_bulk_fill(file_image.get(), file_size);
    const std::size_t bytes_read = std::fread(file_image.get(), 1, file_size, file.get());
    // Closed before anything else happens, so that the output may be this
    // very file.
    file.reset();
    if (bytes_read != file_size) {
        return refuse(load_failure::read_failed);
    }
    return accept_file_image(std::move(file_image), file_size);
}
