// libFuzzer target: arbitrary bytes go through the same acceptance checks as
// a loaded file and, when accepted, through the writer. The listing is then
// read back and must hold exactly the picture's rows, in the layout the
// writer promises; anything else aborts the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "byte_table.hpp"
#include "mono_bitmap.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "listing check failed: %s\n", what);
    std::abort();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;  // lower case is not the writer's form either
}

// Parses one directive line ("\t.byte\t" and 1 to 16 values "0xHH" joined by
// commas) onto `values`.
void take_directive(std::string_view line, std::vector<std::uint8_t>& values) {
    constexpr std::string_view start = "\t.byte\t";
    if (!line.starts_with(start)) {
        fail("a line is neither empty, a comment nor a directive");
    }
    line.remove_prefix(start.size());
    std::size_t count = 0;
    while (true) {
        if (line.size() < 4 || line[0] != '0' || line[1] != 'x' || hex_digit(line[2]) < 0 || hex_digit(line[3]) < 0) {
            fail("a malformed value");
        }
        values.push_back(static_cast<std::uint8_t>(hex_digit(line[2]) * 16 + hex_digit(line[3])));
        ++count;
        line.remove_prefix(4);
        if (line.empty()) {
            break;
        }
        if (line[0] != ',') {
            fail("values not separated by one comma");
        }
        line.remove_prefix(1);
    }
    if (count > 16) {
        fail("a directive of more than 16 values");
    }
}

void check_listing(std::string_view text, const mono_bitmap& bitmap) {
    if (!text.ends_with("\n\n")) {
        fail("the listing does not end in an empty line");
    }
    const std::string header = "; " + std::to_string(bitmap.row_bytes) + " sprites";
    std::vector<std::uint8_t> values;
    std::uint32_t rows_seen = 0;
    std::size_t line_start = 0;
    for (std::size_t line_number = 0; line_start < text.size(); ++line_number) {
        const std::size_t end = text.find('\n', line_start);
        if (end == std::string_view::npos) {
            fail("text after the last line feed");
        }
        const std::string_view line = text.substr(line_start, end - line_start);
        line_start = end + 1;
        if (line_number == 0) {
            if (line != header) {
                fail("the first line is not the sprite count");
            }
        } else if (line.empty()) {
            continue;
        } else if (line.starts_with(";")) {
            if (line != "; line " + std::to_string(rows_seen + 1)) {
                fail("row comments out of sequence");
            }
            if (values.size() != std::size_t{rows_seen} * bitmap.row_bytes) {
                fail("a row with the wrong number of values");
            }
            ++rows_seen;
        } else {
            take_directive(line, values);
        }
    }
    if (rows_seen != bitmap.height || values.size() != std::size_t{rows_seen} * bitmap.row_bytes) {
        fail("the wrong number of rows or values");
    }
    for (std::uint32_t r = 0; r < bitmap.height; ++r) {
        const auto row = bitmap_row(bitmap, r);
        if (std::memcmp(row.data(), values.data() + std::size_t{r} * bitmap.row_bytes, row.size()) != 0) {
            fail("values that differ from the picture's row");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A block of exactly the input's size, as the loader would have read it,
    // so that the sanitizer sees any read past its end.
    std::unique_ptr<std::uint8_t[]> image{new std::uint8_t[size]};
    if (size != 0) {
        std::memcpy(image.get(), data, size);
    }
    const load_result loaded = accept_file_image(std::move(image), size);
    if (loaded.failure) {
        return 0;
    }
    char* text = nullptr;
    std::size_t text_size = 0;
    std::FILE* const sink = open_memstream(&text, &text_size);
    if (sink == nullptr) {
        fail("no memory stream");
    }
    const listing_buffer buffer = allocate_listing_buffer();
    if (!buffer) {
        fail("no memory for the listing's buffer");
    }
    if (write_byte_table(sink, loaded.bitmap, buffer) || std::fclose(sink) != 0) {
        fail("the writer reported a failed write to memory");
    }
    check_listing({text, text_size}, loaded.bitmap);
    std::free(text);
    return 0;
}
