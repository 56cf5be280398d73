// The assembler listing of a picture's rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "mono_bitmap.hpp"

// Why a table did not reach its stream whole.
enum class table_failure : std::uint8_t {
    no_memory,     // no room for the text gathered before each write
    write_failed,  // a write to the stream failed
};

// Writes the sprite-count comment and then, for every stored row in storage
// order, its line comment and its bytes as .byte directives of at most 16
// values. Every line break is one line-feed byte. Returns nothing when every
// write succeeded; the caller still owns and closes output either way.
std::optional<table_failure> write_byte_table(std::FILE* output, const mono_bitmap& bitmap);
