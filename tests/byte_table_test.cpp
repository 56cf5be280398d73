/*
 * Checks the text that write_byte_table produces, byte for byte. A picture is built in memory,
 * passed through the loader by accepted, written to a temporary file and read back by listing_of.
 * Short listings are compared with literals, longer ones with reference_listing, a second and
 * simpler rendering of the same bitmap. Since both renderings start from the loaded bitmap, those
 * comparisons test the writer, while the literal ones also cover the bytes the loader hands on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "bmp_builder.hpp"
#include "byte_table.hpp"
#include "skip_in_ci.hpp"

namespace {

mono_bitmap accepted(const std::vector<std::uint8_t>& bytes) {
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    load_result result = test_bmp::accept(bytes);
    EXPECT_FALSE(result.failure);
    return std::move(result.bitmap);
}

// Each call has its own temporary file and buffer, so calls on different threads share nothing
// here. tmpfile opens in binary update mode, so line ends are read back as written.
std::string listing_of(const mono_bitmap& bitmap) {
    std::FILE* const file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    const listing_buffer buffer = allocate_listing_buffer();
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(write_byte_table(file, bitmap, buffer), std::nullopt);
    // The writer starts at offset 0 and leaves the position at the end, so ftell gives the
    // listing's length. It has to be taken before the rewind, which C also requires between
    // writing and reading one stream.
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

// The layout spelled out the slow, obvious way, one formatted print per value.
std::string reference_listing(const mono_bitmap& bitmap) {
    std::string text = "; " + std::to_string(bitmap.row_bytes) + " sprites\n";
    for (std::uint32_t r = 0; r < bitmap.height; ++r) {
        text += "\n; line " + std::to_string(r + 1);
        const auto row = bitmap_row(bitmap, r);
        for (std::size_t i = 0; i < row.size(); ++i) {
            char value[8];
            std::snprintf(value, sizeof value, "0x%02X", row[i]);
            // The line break comes before a directive, not after it: value 0 ends the "; line"
            // text, value 16 ends the first directive.
            text += (i % 16 == 0 ? "\n\t.byte\t" : ",");
            text += value;
        }
        text += "\n";
    }
    // The blank line that closes the listing; between rows, the next row's leading line break
    // makes it.
    return text + "\n";
}

TEST(byte_table, two_rows_of_two_sprites) {
    const std::uint8_t rows[2][2] = {{0x3C, 0x42}, {0x81, 0x00}};
    const mono_bitmap bitmap =
        accepted(test_bmp::make({.width = 16, .height = 2}, [&](std::size_t r, std::size_t i) { return rows[r][i]; }));
    EXPECT_EQ(listing_of(bitmap),
              "; 2 sprites\n"
              "\n"
              "; line 1\n"
              "\t.byte\t0x3C,0x42\n"
              "\n"
              "; line 2\n"
              "\t.byte\t0x81,0x00\n"
              "\n");
}

TEST(byte_table, line_feed_and_carriage_return_values_stay_text) {
    // Three values in a stride of four: the fourth byte is 0xEE padding, which must not be listed,
    // and the lambda is not called for it.
    const mono_bitmap bitmap = accepted(test_bmp::make({.width = 24, .height = 1}, [](std::size_t, std::size_t i) {
        const std::uint8_t values[] = {0x0A, 0x0D, 0xFF};
        return values[i];
    }));
    EXPECT_EQ(listing_of(bitmap), "; 3 sprites\n\n; line 1\n\t.byte\t0x0A,0x0D,0xFF\n\n");
}

// Widths around the 16-value directive limit and the largest picture row.
class directive_split : public testing::TestWithParam<std::int32_t> {};

TEST_P(directive_split, matches_the_layout_value_by_value) {
    const mono_bitmap bitmap = accepted(test_bmp::make({.width = GetParam(), .height = -3}));
    EXPECT_EQ(listing_of(bitmap), reference_listing(bitmap));
}

// In values per row: 1, 2, 15, 16, 17, 17, 32, 33 and 1250. Widths 129 and 136 both give 17, the
// first with only one bit of its last byte in use.
INSTANTIATE_TEST_SUITE_P(byte_table, directive_split, testing::Values(8, 9, 120, 128, 129, 136, 256, 264, 10000),
                         [](const testing::TestParamInfo<std::int32_t>& param_info) {
                             return "width_" + std::to_string(param_info.param);
                         });

// Where the first difference lies, rather than two listings of megabytes.
testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    // Stops at the end of the shorter text, so where one listing is the start of the other, the
    // offset reported is the shorter length.
    const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << (difference.first - actual.begin());
}

// Listings longer than the writer's 512 KiB block, some of them a few bytes
// either side of a whole number of blocks, where carrying what overflows a
// block over to the next write would show any slip.
struct long_listing {
    std::string name;
    std::int32_t width;
    std::int32_t height;
    // Fixed in advance, so that a picture that no longer lands on its block boundary fails the
    // test.
    std::size_t length;
};

// GoogleTest finds this by argument-dependent lookup and shows the name for a failing case instead
// of the struct's raw bytes.
void PrintTo(const long_listing& listing, std::ostream* out) {
    *out << listing.name;
}

class multi_block : public testing::TestWithParam<long_listing> {};

TEST_P(multi_block, matches_the_layout_value_by_value) {
    const long_listing& c = GetParam();
    const mono_bitmap bitmap = accepted(test_bmp::make({.width = c.width, .height = c.height}));
    const std::string text = listing_of(bitmap);
    EXPECT_EQ(text.size(), c.length);
    EXPECT_TRUE(same_text(text, reference_listing(bitmap)));
}

// For the first, 217 pixels are 28 values in 2 directives: 163 characters a row plus the digits of
// its number. 3146 rows give 512798 + 11477, and the 13-character heading and the last line break
// make 524289, one more than 512 KiB.
INSTANTIATE_TEST_SUITE_P(byte_table, multi_block,
                         testing::Values(long_listing{"one_block_and_1_byte", 217, 3146, 524289},
                                         long_listing{"five_blocks_less_1_byte", 585, 6274, 2621439},
                                         long_listing{"six_blocks_exactly", 1281, 3516, 3145728},
                                         long_listing{"widest_rows_200_high", 10000, 200, 1362908}),
                         [](const testing::TestParamInfo<long_listing>& param_info) { return param_info.param.name; });

TEST(byte_table, two_tables_written_at_the_same_time_stay_apart) {
    const mono_bitmap wide = accepted(test_bmp::make({.width = 10000, .height = 200}));
    const mono_bitmap narrow =
        accepted(test_bmp::make({.width = 1281, .height = 3516}, [](std::size_t r, std::size_t i) {
            // Another formula than the default pattern, so that bytes from the other table would
            // show. Both listings span several blocks.
            return static_cast<std::uint8_t>(r * 13 + i * 3 + 7);
        }));
    std::string wide_text;
    std::string narrow_text;
    // std::thread, not std::jthread: libc++ 14 has no jthread.
    std::thread first([&] { wide_text = listing_of(wide); });
    std::thread second([&] { narrow_text = listing_of(narrow); });
    // Both joins come before the texts are read, as the threads write them without a lock.
    first.join();
    second.join();
    EXPECT_TRUE(same_text(wide_text, reference_listing(wide)));
    EXPECT_TRUE(same_text(narrow_text, reference_listing(narrow)));
}

TEST(byte_table, widest_row_takes_79_directives_the_last_holding_2_values) {
    const std::string text = listing_of(accepted(test_bmp::make({.width = 10000, .height = 1})));
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "; 1250 sprites");
    int directives = 0;
    std::string last_directive;
    while (std::getline(lines, line)) {
        if (line.starts_with("\t.byte\t")) {
            ++directives;
            last_directive = line;
        }
    }
    EXPECT_EQ(directives, 79);
    // 1250 = 78 * 16 + 2, so the 79th directive holds two values and one comma.
    EXPECT_EQ(std::count(last_directive.begin(), last_directive.end(), ','), 1);
}

TEST(byte_table, tallest_picture_numbers_its_last_row_10000) {
    const mono_bitmap bitmap = accepted(test_bmp::make({.width = 8, .height = 10000}));
    const std::string text = listing_of(bitmap);
    EXPECT_EQ(text, reference_listing(bitmap));
    EXPECT_NE(text.find("\n; line 10000\n\t.byte\t0x"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n\n"));
}

TEST(byte_table, a_failed_write_is_reported) {
    if (!std::filesystem::exists("/dev/full")) {
        SKIP_OR_FAIL_IN_CI("no /dev/full here");
    }
    // About 681,000 bytes of listing, more than one 512 KiB block. On Linux each write to
    // /dev/full fails as if the disk had no room.
    const mono_bitmap bitmap = accepted(test_bmp::make({.width = 10000, .height = 100}));
    std::FILE* const full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(write_byte_table(full, bitmap, allocate_listing_buffer()), table_failure::write_failed);
    std::fclose(full);
}

}  // namespace
