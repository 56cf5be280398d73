// The little the loader needs of the system beyond the standard library.
// Everything that differs between systems lives in platform.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// True when path names a directory. Some systems open a directory for
// reading and then report a size of zero or of nonsense.
bool names_directory(const char* path);

// Tells the system that a freshly allocated block of `size` bytes is about
// to be filled whole, where the system can make use of that (on Linux, by
// backing it with 2 MiB pages: filling a block of the largest picture then
// takes a fraction of the page faults). Never changes what the block holds.
void advise_bulk_fill(std::uint8_t* block, std::size_t size);
