// bmp_byte_table input_file output_file
//
// Turns a 1-bit BMP picture into assembler source: one .byte value for each
// 8-pixel cell of each stored row. This file alone prints and alone picks
// the exit status; every message goes to standard output.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "byte_table.hpp"
#include "mono_bitmap.hpp"
#include "output_file.hpp"

namespace {

// Every message leaves through these two, on standard output. A format is
// always one of the fixed texts below and a path only ever its argument, so
// a path holding '%' is printed as it stands.
void report(const char* message) {
    // Should standard output itself fail, nothing is left to tell; the exit
    // status still says what happened.
    (void)std::fputs(message, stdout);
}

void report(const char* format, const char* path) {
    std::printf(format, path);
}

void report_load_failure(load_failure failure, const char* input_path) {
    switch (failure) {
    case load_failure::open_failed:
        report("Error opening %s\n", input_path);
        return;
    case load_failure::bad_size:
        report("Incorrect size of %s\n", input_path);
        return;
    case load_failure::no_memory:
        report("Memory error\n");
        return;
    case load_failure::read_failed:
        report("Error reading %s\n", input_path);
        return;
    case load_failure::bad_format:
        report("Incorrect format of input file %s,\n  must be 1-bit uncompressed.\n", input_path);
        return;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        report("Syntax: input_file output_file\n");
        return EXIT_FAILURE;
    }
    const char* const input_path = argv[1];
    const char* const output_path = argv[2];

    const load_result loaded = load_mono_bitmap(input_path);
    if (loaded.failure) {
        report_load_failure(*loaded.failure, input_path);
        return EXIT_FAILURE;
    }

    // Everything the run needs is obtained before the output is opened: an
    // output written in place is truncated by its opening.
    const listing_buffer buffer = allocate_listing_buffer();
    if (!buffer) {
        report("Memory error\n");
        return EXIT_FAILURE;
    }
    // Created only now that the input has passed every check, so a refused
    // input never touches the output.
    output_file output{output_path};
    if (output.stream() == nullptr) {
        report("Error creating %s\n", output_path);
        return EXIT_FAILURE;
    }
    // On every early return the output is dropped and its path left as it
    // was: a half-written listing never takes its place.
    if (write_byte_table(output.stream(), loaded.bitmap, buffer) || !output.commit()) {
        report("Error writing %s\n", output_path);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
