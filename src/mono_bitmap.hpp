// The accepted input picture and the loader that reads and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// Why a file was not accepted. The driver alone turns a kind into a message.
enum class load_failure : std::uint8_t {
    open_failed,  // cannot be opened for reading, or is a directory
    bad_size,     // under 40 bytes, size unknown, or ends inside the pixel rows
    no_memory,    // no block of the file's size
    read_failed,  // the single read delivered less than the size
    bad_format,   // not a 1-bit uncompressed BMP within the size limits
};

// A loaded and accepted picture. Row r (0 is the first row stored in the
// file) is the row_bytes bytes of file_image at pixel_offset + r * row_stride;
// the loader has checked that every such row lies inside the file.
struct mono_bitmap {
    std::unique_ptr<std::uint8_t[]> file_image;  // the whole file, as read
    std::size_t file_size = 0;
    std::uint32_t width = 0;         // pixels, 8 to 10000
    std::uint32_t height = 0;        // stored rows, 1 to 10000
    std::uint32_t row_bytes = 0;     // bytes carrying pixels: (width + 7) / 8
    std::uint32_t row_stride = 0;    // bytes a row occupies: multiple of 4
    std::uint32_t pixel_offset = 0;  // where row 0 begins: always 62
};

// Either an accepted picture or the reason it was refused, never both.
struct load_result {
    mono_bitmap bitmap;  // owns the image only when failure is empty
    std::optional<load_failure> failure;
};

inline constexpr std::uint32_t min_width = 8;
inline constexpr std::uint32_t max_width = 10000;
inline constexpr std::uint32_t max_height = 10000;
inline constexpr std::uint32_t pixel_data_offset = 62;
inline constexpr std::size_t min_file_size = 40;

// Reads the file at path whole, with one request, and checks it as
// accept_file_image does.
load_result load_mono_bitmap(const char* path);

// Takes ownership of a file image already in memory and accepts or refuses
// it. Never reads outside the file_size bytes of file_image.
load_result accept_file_image(std::unique_ptr<std::uint8_t[]> file_image, std::size_t file_size);

// The pixel bytes of stored row r, for r < bitmap.height.
inline std::span<const std::uint8_t> bitmap_row(const mono_bitmap& bitmap, std::uint32_t r) {
    const std::size_t start = bitmap.pixel_offset + std::size_t{r} * bitmap.row_stride;
    return {bitmap.file_image.get() + start, bitmap.row_bytes};
}
