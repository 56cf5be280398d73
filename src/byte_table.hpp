// The assembler listing of a picture's rows.
#pragma once

#include <cstdio>

#include "mono_bitmap.hpp"

// Writes the sprite-count comment and then, for every stored row in storage
// order, its line comment and its bytes as .byte directives of at most 16
// values. Every line break is one line-feed byte. Returns false when any
// write to output failed; the caller still owns and closes output.
bool write_byte_table(std::FILE* output, const mono_bitmap& bitmap);
