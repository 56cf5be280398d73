#include "byte_table.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

constexpr std::size_t values_per_directive = 16;

// Each value is written as a separator and "0xHH": the separator is a comma,
// or a tab for the first value of a directive. Entries are padded to 8 bytes
// so that one fixed-size copy places a whole entry; the 3 bytes of padding
// land beyond the text and are overwritten by whatever comes next.
constexpr std::size_t value_text_length = 5;
constexpr std::size_t value_entry_size = 8;
using value_entry = std::array<char, value_entry_size>;

constexpr std::array<value_entry, 256> make_value_texts() {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    std::array<value_entry, 256> texts{};
    for (std::size_t value = 0; value < texts.size(); ++value) {
        texts[value] = {',', '0', 'x', hex_digits[value >> 4U], hex_digits[value & 0xFU], '\0', '\0', '\0'};
    }
    return texts;
}
constexpr std::array<value_entry, 256> value_texts = make_value_texts();

constexpr std::string_view directive_start = "\n\t.byte";
constexpr std::string_view line_comment_start = "\n; line ";
// "\n; line " and the decimal digits of any 32-bit row number.
constexpr std::size_t max_line_comment = line_comment_start.size() + 10;
// One full directive, with room for the padding of its last entry.
constexpr std::size_t max_directive =
    directive_start.size() + values_per_directive * value_text_length + value_entry_size;

// Text is gathered here and written in whole blocks of block_size bytes, so
// that every write but the last covers whole pages at page-aligned file
// offsets: on the largest picture that alone cut a quarter of the run time
// against writes of whatever had been gathered, and 512 KiB blocks ran a
// fifth faster than 64 KiB ones (bench/run.sh measures it). The slack holds
// what overflows a full block until the next write. Each call is given its
// own buffer, on the heap because it is too large for some platforms' stacks,
// so that tables written at the same time never share one.
constexpr std::size_t block_size = std::size_t{1} << 19U;
constexpr std::size_t block_slack = 256;
constexpr std::size_t text_buffer_size = block_size + block_slack;
constexpr std::align_val_t page_alignment{4096};
static_assert(max_directive <= block_slack && max_line_comment <= block_slack);

struct table_output {
    std::FILE* file;
    char* text;  // text_buffer_size bytes
    std::size_t used = 0;
    bool write_failed = false;
};

// After a failed write the stream is not trusted with more: the table is
// lost either way, and the caller reports it. Never called with nothing to
// write: a full block, or the last text, which ends in a line break.
void write_text(table_output& out, std::size_t length) {
    if (!out.write_failed && std::fwrite(out.text, 1, length, out.file) != length) {
        out.write_failed = true;
    }
}

// Makes room for up to `length` (at most block_slack) bytes at
// out.text[out.used]. When there is none, at least a whole block is waiting.
void reserve(table_output& out, std::size_t length) {
    if (out.used + length > text_buffer_size) {
        write_text(out, block_size);
        out.used -= block_size;
        std::memcpy(out.text, out.text + block_size, out.used);
    }
}

void append(table_output& out, std::string_view text) {
    std::memcpy(out.text + out.used, text.data(), text.size());
    out.used += text.size();
}

void append_decimal(table_output& out, std::uint32_t number) {
    char* const begin = out.text + out.used;
    // Ten digits always fit: every caller reserved them.
    const std::to_chars_result end = std::to_chars(begin, begin + 10, number);
    out.used += static_cast<std::size_t>(end.ptr - begin);
}

// Inlined into each call: for full directives the count is a constant and
// the copies unroll, which took a quarter off the instructions per value.
inline void append_directive(table_output& out, const std::uint8_t* values, std::size_t count) {
    append(out, directive_start);
    char* const first_value = out.text + out.used;
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(first_value + i * value_text_length, value_texts[values[i]].data(), value_entry_size);
    }
    *first_value = '\t';
    out.used += count * value_text_length;
}

}  // namespace

void listing_buffer_delete::operator()(char* text) const {
    ::operator delete[](text, page_alignment);
}

listing_buffer allocate_listing_buffer() {
    return listing_buffer{static_cast<char*>(::operator new[](text_buffer_size, page_alignment, std::nothrow))};
}

std::optional<table_failure> write_byte_table(std::FILE* output, const mono_bitmap& bitmap,
                                              const listing_buffer& buffer) {
    table_output out{.file = output, .text = buffer.get()};

    append(out, "; ");
    append_decimal(out, bitmap.row_bytes);
    append(out, " sprites\n");

    for (std::uint32_t r = 0; r < bitmap.height; ++r) {
        reserve(out, max_line_comment);
        append(out, line_comment_start);
        append_decimal(out, r + 1);

        const std::span<const std::uint8_t> row = bitmap_row(bitmap, r);
        std::size_t first = 0;
        for (; row.size() - first >= values_per_directive; first += values_per_directive) {
            reserve(out, max_directive);
            append_directive(out, row.data() + first, values_per_directive);
        }
        if (first < row.size()) {
            reserve(out, max_directive);
            append_directive(out, row.data() + first, row.size() - first);
        }
        reserve(out, 1);
        append(out, "\n");
    }
    reserve(out, 1);
    append(out, "\n");
    write_text(out, out.used);
    if (out.write_failed) {
        return table_failure::write_failed;
    }
    return std::nullopt;
}
