// Every prefix of a real picture and every single-byte change of its header
// must come back as a clean acceptance or a clean refusal of the right kind.
// The sanitizer build proves that none of them reads outside the block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bmp_builder.hpp"
#include "mono_bitmap.hpp"

namespace {

std::vector<std::uint8_t> read_picture(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8U | b[at + 2] << 16U) | std::uint32_t{b[at + 3]} << 24U;
}

// What the loader must answer, decided from the accepted format's rules.
std::optional<load_failure> expected_answer(const std::vector<std::uint8_t>& b) {
    if (b.size() < 40) {
        return load_failure::bad_size;
    }
    const std::int64_t width = static_cast<std::int32_t>(u32_at(b, 18));
    const std::int64_t signed_height = static_cast<std::int32_t>(u32_at(b, 22));
    const std::int64_t height = signed_height < 0 ? -signed_height : signed_height;
    const bool format_ok = b[0] == 'B' && b[1] == 'M' && u32_at(b, 10) == 62 && width >= 8 && width <= 10000 &&
                           height >= 1 && height <= 10000 && b[28] == 1 && b[29] == 0 && u32_at(b, 30) == 0;
    if (!format_ok) {
        return load_failure::bad_format;
    }
    const std::int64_t stride = (width + 31) / 32 * 4;
    const std::int64_t needed = 62 + (height - 1) * stride + (width + 7) / 8;
    if (needed > static_cast<std::int64_t>(b.size())) {
        return load_failure::bad_size;
    }
    return std::nullopt;
}

void expect_clean_answer(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    const load_result result = test_bmp::accept(bytes);
    ASSERT_EQ(result.failure, expected_answer(bytes)) << what;
    if (result.failure) {
        EXPECT_EQ(result.bitmap.file_image, nullptr) << what;
        return;
    }
    const mono_bitmap& bitmap = result.bitmap;
    for (std::uint32_t r = 0; r < bitmap.height; ++r) {
        const auto row = bitmap_row(bitmap, r);
        const std::size_t start = 62 + std::size_t{r} * bitmap.row_stride;
        ASSERT_LE(start + row.size(), bytes.size()) << what;
        ASSERT_TRUE(std::equal(row.begin(), row.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start))) << what;
    }
}

TEST(hostile_input, every_prefix_of_a_picture) {
    const std::vector<std::uint8_t> picture = read_picture(TEST_DATA_DIR "/arrow_16x8.bmp");
    ASSERT_EQ(picture.size(), 94U);
    for (std::size_t length = 0; length <= picture.size(); ++length) {
        expect_clean_answer({picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(length)},
                            "prefix of " + std::to_string(length) + " bytes");
    }
    // The whole file and the one without the last row's two padding bytes.
    EXPECT_FALSE(test_bmp::accept(picture).failure);
    EXPECT_FALSE(test_bmp::accept({picture.begin(), picture.end() - 2}).failure);
}

TEST(hostile_input, every_single_byte_change_of_the_header) {
    const std::vector<std::uint8_t> picture = read_picture(TEST_DATA_DIR "/arrow_16x8.bmp");
    for (std::size_t at = 0; at < 62; ++at) {
        for (unsigned value = 0; value < 256; ++value) {
            std::vector<std::uint8_t> changed = picture;
            changed[at] = static_cast<std::uint8_t>(value);
            expect_clean_answer(changed, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
}

}  // namespace
