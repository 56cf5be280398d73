// Throughput of the listing writer on generated rows, written to a sink that
// costs next to nothing, so that the figure is the writer's own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bmp_builder.hpp"
#include "byte_table.hpp"

namespace {

void write_listing(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    std::mt19937 random_bits(12345);
    load_result loaded =
        test_bmp::accept(test_bmp::make({.width = width, .height = height}, [&](std::size_t, std::size_t) {
            return static_cast<std::uint8_t>(random_bits());
        }));
    if (loaded.failure) {
        state.SkipWithError("the generated picture was refused");
        return;
    }
    std::FILE* const sink = std::fopen("/dev/null", "wb");
    std::setvbuf(sink, nullptr, _IONBF, 0);
    const listing_buffer buffer = allocate_listing_buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_byte_table(sink, loaded.bitmap, buffer));
    }
    std::fclose(sink);
    const auto data_bytes = static_cast<std::int64_t>(loaded.bitmap.row_bytes) * height;
    state.SetBytesProcessed(state.iterations() * data_bytes);
    state.counters["data_bytes"] = static_cast<double>(data_bytes);
}

// One sprite per row, 10000 rows: the per-row text dominates.
BENCHMARK(write_listing)->Name("write_listing/1_byte_rows")->Args({8, 10000});
// The widest rows, 1250 bytes: the per-value text dominates.
BENCHMARK(write_listing)->Name("write_listing/1250_byte_rows")->Args({10000, 1000});

}  // namespace

BENCHMARK_MAIN();
