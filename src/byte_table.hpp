// The assembler listing of a picture's rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "mono_bitmap.hpp"

// The room in which a listing is gathered and then written in whole blocks.
// A run obtains it before it opens its output, so that a lack of memory is
// known while the output is still untouched.
struct listing_buffer_delete {
    void operator()(char* text) const;
};
using listing_buffer = std::unique_ptr<char[], listing_buffer_delete>;

// Null when there is no memory for it.
listing_buffer allocate_listing_buffer();

// Why a table did not reach its stream whole.
enum class table_failure : std::uint8_t {
    write_failed,  // a write to the stream failed
};

// Writes the sprite-count comment and then, for every stored row in storage
// order, its line comment and its bytes as .byte directives of at most 16
// values, gathering the text in buffer (not null). Every line break is one
// line-feed byte. Returns nothing when every write succeeded; the caller
// still owns and closes output either way.
std::optional<table_failure> write_byte_table(std::FILE* output, const mono_bitmap& bitmap,
                                              const listing_buffer& buffer);
