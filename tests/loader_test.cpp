/*
 * Pins down which 1-bit BMP files the loader takes and the rows it then exposes. A table of
 * headers, each with one field changed, runs through one parameterized test that compares either
 * the failure kind or the resulting row geometry. Separate tests cut, lengthen or alter built
 * pictures to check the size limits, the row contents and the ignored palette. These work on bytes
 * in memory through test_bmp::accept; only the last goes through a real file and load_mono_bitmap.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "bmp_builder.hpp"
#include "mono_bitmap.hpp"

namespace {

// What an accepted header must yield: row_bytes counts the bytes that hold pixels, row_stride the
// distance between rows once padded to a multiple of 4. A width of 33 needs 5 bytes and so a
// stride of 8.
struct geometry {
    std::uint32_t row_bytes;
    std::uint32_t row_stride;
    std::uint32_t height;
};

struct header_case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, or GoogleTest rejects the suite.
    std::string name;
    test_bmp::fields fields;
    std::optional<load_failure> failure;  // empty: accepted with `accepted`
    geometry accepted;
};

// Starts from the default fields and changes them through the callback, so that a failing case
// points at the one field it set.
test_bmp::fields with(const std::function<void(test_bmp::fields&)>& change) {
    test_bmp::fields f;
    change(f);
    return f;
}

// Fills the geometry of refused cases; it is never compared, as the test reads the geometry only
// where no failure is expected.
constexpr geometry refused{0, 0, 0};

// Sits on both sides of each limit: widths 7 and 8, 10000 and 10001, heights of either sign. The
// widest row takes 10000 / 8 = 1250 bytes, padded to 1252. INT32_MIN is there because its
// magnitude does not fit in 32 signed bits, so a plain negation would overflow. A little-endian
// "BM" reads as 0x4D42, which makes 0x424D the same letters swapped.
std::vector<header_case> header_cases() {
    using test_bmp::fields;
    const auto bad = load_failure::bad_format;
    return {
        {"width_8", with([](fields& f) { f.width = 8; }), {}, {1, 4, 1}},
        {"width_32", with([](fields& f) { f.width = 32; }), {}, {4, 4, 1}},
        {"width_33", with([](fields& f) { f.width = 33; }), {}, {5, 8, 1}},
        {"width_40", with([](fields& f) { f.width = 40; }), {}, {5, 8, 1}},
        {"width_10000", with([](fields& f) { f.width = 10000; }), {}, {1250, 1252, 1}},
        {"width_7", with([](fields& f) { f.width = 7; }), bad, refused},
        {"width_0", with([](fields& f) { f.width = 0; }), bad, refused},
        {"width_10001", with([](fields& f) { f.width = 10001; }), bad, refused},
        {"width_negative", with([](fields& f) { f.width = -8; }), bad, refused},
        {"width_most_negative", with([](fields& f) { f.width = INT32_MIN; }), bad, refused},
        {"height_minus_1", with([](fields& f) { f.height = -1; }), {}, {1, 4, 1}},
        {"height_10000", with([](fields& f) { f.height = 10000; }), {}, {1, 4, 10000}},
        {"height_minus_10000", with([](fields& f) { f.height = -10000; }), {}, {1, 4, 10000}},
        {"height_0", with([](fields& f) { f.height = 0; }), bad, refused},
        {"height_10001", with([](fields& f) { f.height = 10001; }), bad, refused},
        {"height_minus_10001", with([](fields& f) { f.height = -10001; }), bad, refused},
        {"height_most_negative", with([](fields& f) { f.height = INT32_MIN; }), bad, refused},
        {"height_most_positive", with([](fields& f) { f.height = INT32_MAX; }), bad, refused},
        {"bits_0", with([](fields& f) { f.bits_per_pixel = 0; }), bad, refused},
        {"bits_4", with([](fields& f) { f.bits_per_pixel = 4; }), bad, refused},
        {"bits_8", with([](fields& f) { f.bits_per_pixel = 8; }), bad, refused},
        {"bits_24", with([](fields& f) { f.bits_per_pixel = 24; }), bad, refused},
        {"offset_54", with([](fields& f) { f.pixel_offset = 54; }), bad, refused},
        {"offset_61", with([](fields& f) { f.pixel_offset = 61; }), bad, refused},
        {"offset_63", with([](fields& f) { f.pixel_offset = 63; }), bad, refused},
        {"offset_66", with([](fields& f) { f.pixel_offset = 66; }), bad, refused},
        {"signature_MB", with([](fields& f) { f.signature = 0x424D; }), bad, refused},
        {"signature_BA", with([](fields& f) { f.signature = 0x4142; }), bad, refused},
        {"compressed_rle", with([](fields& f) { f.compression = 1; }), bad, refused},
        {"compression_high_byte", with([](fields& f) { f.compression = 0x01000000; }), bad, refused},
    };
}

// Names a case in test output by its own name, not by a dump of its bytes.
void PrintTo(const header_case& c, std::ostream* out) {
    *out << c.name;
}

class header_checks : public testing::TestWithParam<header_case> {};

TEST_P(header_checks, accept_or_refuse_with_the_right_kind) {
    const header_case& c = GetParam();
    const load_result result = test_bmp::accept(test_bmp::make(c.fields));
    // Ends the case on a mismatch, so the geometry of a picture that was wrongly refused is not
    // examined.
    ASSERT_EQ(result.failure, c.failure);
    if (!c.failure) {
        EXPECT_EQ(result.bitmap.row_bytes, c.accepted.row_bytes);
        EXPECT_EQ(result.bitmap.row_stride, c.accepted.row_stride);
        EXPECT_EQ(result.bitmap.height, c.accepted.height);
        // 14 bytes of file header, 40 of info header and two palette entries of 4 bytes.
        EXPECT_EQ(result.bitmap.pixel_offset, 62U);
    }
}

INSTANTIATE_TEST_SUITE_P(loader, header_checks, testing::ValuesIn(header_cases()),
                         [](const testing::TestParamInfo<header_case>& param_info) { return param_info.param.name; });

// Takes its bytes by value, so the caller's picture stays whole for the next cut. The count must
// not exceed the size: resize would then append zeros.
std::vector<std::uint8_t> first_bytes(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

TEST(loader_size, below_40_bytes_is_bad_size_and_40_goes_on_to_the_header) {
    const std::vector<std::uint8_t> valid = test_bmp::make({.width = 64, .height = 4});
    EXPECT_EQ(test_bmp::accept({}).failure, load_failure::bad_size);
    EXPECT_EQ(test_bmp::accept(first_bytes(valid, 39)).failure, load_failure::bad_size);

    // 40 bytes hold every examined field: a bad field there is a format
    // error, while good fields with no rows behind them are a size error.
    std::vector<std::uint8_t> forty = first_bytes(valid, 40);
    EXPECT_EQ(test_bmp::accept(forty).failure, load_failure::bad_size);
    // The rows are still missing, so getting bad_format here shows that the header is judged
    // before the room for the rows.
    forty[0] = 'X';
    EXPECT_EQ(test_bmp::accept(forty).failure, load_failure::bad_format);
}

TEST(loader_size, rows_must_be_present_but_the_last_rows_padding_may_be_missing) {
    // 40 pixels: 5 pixel bytes and 3 padding bytes per row, 3 rows.
    const std::vector<std::uint8_t> whole = test_bmp::make({.width = 40, .height = 3});
    ASSERT_EQ(whole.size(), 62U + 3 * 8);
    // Two full rows of 8 bytes and the 5 pixel bytes of the third: 83 of the 86 bytes.
    const std::size_t last_pixel_end = 62 + 2 * 8 + 5;

    EXPECT_FALSE(test_bmp::accept(first_bytes(whole, last_pixel_end)).failure);
    EXPECT_EQ(test_bmp::accept(first_bytes(whole, last_pixel_end - 1)).failure, load_failure::bad_size);
    EXPECT_EQ(test_bmp::accept(first_bytes(whole, 62)).failure, load_failure::bad_size);

    // Bytes after the last row are no reason to refuse a picture.
    std::vector<std::uint8_t> longer(whole.size() + 100, 0xAB);
    std::copy(whole.begin(), whole.end(), longer.begin());
    EXPECT_FALSE(test_bmp::accept(longer).failure);
}

// The negative height must come back as 3 with the rows not reordered. The bytes run from 0xF0 to
// 0xFE, all different, so a swapped row or a skipped byte shows. Byte 4 of each row (0xF4, 0xF9,
// 0xFE) has bits set beyond the width, which would reveal any masking.
TEST(loader_rows, rows_are_the_stored_bytes_in_storage_order_without_padding) {
    // Bits beyond the width (here 36 pixels, so 4 bits of byte 4) pass as stored.
    const std::vector<std::uint8_t> bytes =
        test_bmp::make({.width = 36, .height = -3},
                       [](std::size_t r, std::size_t i) { return static_cast<std::uint8_t>(0xF0 + r * 5 + i); });
    const load_result result = test_bmp::accept(bytes);
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(result.bitmap.height, 3U);
    for (std::uint32_t r = 0; r < 3; ++r) {
        const std::span<const std::uint8_t> row = bitmap_row(result.bitmap, r);
        ASSERT_EQ(row.size(), 5U);
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i], 0xF0 + r * 5 + i) << "row " << r << " byte " << i;
        }
        // Read in place from the block the loader was given: never copied.
        EXPECT_EQ(row.data(), result.bitmap.file_image.get() + 62 + r * 8);
    }
}

TEST(loader_rows, the_palette_is_never_consulted) {
    std::vector<std::uint8_t> black_first = test_bmp::make({.width = 16, .height = 2});
    std::vector<std::uint8_t> white_first = black_first;
    // Bytes 54 to 61 are the two palette entries, between the headers and the pixels. Inverting
    // them changes every palette byte and no pixel.
    for (std::size_t i = 54; i < 62; ++i) {
        white_first[i] = static_cast<std::uint8_t>(~white_first[i]);
    }
    const load_result a = test_bmp::accept(black_first);
    const load_result b = test_bmp::accept(white_first);
    ASSERT_FALSE(a.failure);
    ASSERT_FALSE(b.failure);
    for (std::uint32_t r = 0; r < 2; ++r) {
        const auto row_a = bitmap_row(a.bitmap, r);
        const auto row_b = bitmap_row(b.bitmap, r);
        EXPECT_TRUE(std::equal(row_a.begin(), row_a.end(), row_b.begin(), row_b.end()));
    }
}

// A picture read from its file into a block of over 4 MiB, which the loader
// asks the system to back with 2 MiB pages (a whole one always lies inside
// such a block): the rows are the file's bytes all the same.
TEST(loader_file, a_picture_over_4_mib_reads_as_stored) {
    const std::vector<std::uint8_t> bytes = test_bmp::make({.width = 10000, .height = 3400});
    // The picture takes 62 + 3400 * 1252 = 4256862 bytes, just over 4194304. Wherever such a block
    // starts, the next 2 MiB boundary is less than 2 MiB away, which leaves room for a whole page
    // after it.
    ASSERT_GT(bytes.size(), std::size_t{4} << 20U);
    // The process number keeps test processes running at the same time from using one another's
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("bmp_byte_table_loader_" + std::to_string(getpid()) + ".bmp");
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // Buffered bytes may reach the file only here, so a failed close could mean a short picture.
    ASSERT_EQ(std::fclose(file), 0);
    const load_result result = load_mono_bitmap(path.c_str());
    // Removed ahead of the checks on the result, so that a failing one does not leave the file
    // behind.
    std::filesystem::remove(path);
    ASSERT_FALSE(result.failure);
    // Must hold before the comparison below, which reads bytes.size() bytes from the block without
    // knowing its length.
    ASSERT_EQ(result.bitmap.file_size, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), result.bitmap.file_image.get()));
}

}  // namespace
