// Builds small 1-bit BMP files in memory for the tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mono_bitmap.hpp"

namespace test_bmp {

// The header fields the loader examines, plus a file size override. Defaults
// describe a valid 8 x 1 picture.
struct fields {
    std::uint16_t signature = 0x4D42;
    std::uint32_t pixel_offset = 62;
    std::int32_t width = 8;
    std::int32_t height = 1;
    std::uint16_t bits_per_pixel = 1;
    std::uint32_t compression = 0;
};

inline void put_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::size_t stride_of(std::int32_t width) {
    const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
    return (w + 31) / 32 * 4;
}

inline std::size_t rows_of(std::int32_t height) {
    const std::int64_t h = height;
    return static_cast<std::size_t>(h < 0 ? -h : h);
}

// A whole file: headers, a black-then-white palette and rows whose bytes are
// given by pixel(row, byte_index); padding bytes hold 0xEE so that a reader
// that passes them on is caught.
template <typename pixel_fn>
std::vector<std::uint8_t> make(const fields& f, pixel_fn pixel) {
    const std::size_t stride = stride_of(f.width);
    const std::size_t rows = std::min<std::size_t>(rows_of(f.height), 10001);
    const std::size_t row_bytes = (static_cast<std::size_t>(f.width < 0 ? 0 : f.width) + 7) / 8;
    std::vector<std::uint8_t> bytes(62 + stride * rows, 0);
    put_le(bytes, 0, f.signature, 2);
    put_le(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    put_le(bytes, 10, f.pixel_offset, 4);
    put_le(bytes, 14, 40, 4);
    put_le(bytes, 18, static_cast<std::uint32_t>(f.width), 4);
    put_le(bytes, 22, static_cast<std::uint32_t>(f.height), 4);
    put_le(bytes, 26, 1, 2);
    put_le(bytes, 28, f.bits_per_pixel, 2);
    put_le(bytes, 30, f.compression, 4);
    put_le(bytes, 34, static_cast<std::uint32_t>(stride * rows), 4);
    put_le(bytes, 46, 2, 4);
    put_le(bytes, 58, 0x00FFFFFF, 4);  // palette entry 1: white
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < stride; ++i) {
            bytes[62 + r * stride + i] = i < row_bytes ? pixel(r, i) : 0xEE;
        }
    }
    return bytes;
}

// Row r, byte i holds a value that differs between neighbouring rows and bytes.
inline std::uint8_t pattern(std::size_t r, std::size_t i) {
    return static_cast<std::uint8_t>(r * 31 + i * 7 + 1);
}

inline std::vector<std::uint8_t> make(const fields& f) {
    return make(f, pattern);
}

inline load_result accept(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::uint8_t[]> image{new std::uint8_t[bytes.size() == 0 ? 1 : bytes.size()]};
    std::copy(bytes.begin(), bytes.end(), image.get());
    return accept_file_image(std::move(image), bytes.size());
}

}  // namespace test_bmp
