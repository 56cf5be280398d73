#!/usr/bin/env bash
# Measures the converter at the largest picture it accepts and prints each
# figure beside its target. Builds a Release tree in build-bench/ first.
#
#   bash bench/run.sh [rounds]     (rounds of the big picture's comparison, default 7)
#
# Whole runs are timed by hyperfine (bench/lib.sh), the commands of one
# comparison in one call, after warm-up runs, the big picture's in rounds of
# three runs each, taking turns; each figure is the median of the runs its
# JSON records. Exits 1 when a target is not met. Nothing in CI runs
# this: seconds depend on the machine and on what else it is doing.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/lib.sh
. bench/lib.sh
rounds=${1:-7}
build=build-bench
work=$(realpath -m "$build/work")

# The writer's own benchmark needs Google Benchmark; the other figures do not.
mkdir -p "$build"
if cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_BENCH=ON -DBMP_BYTE_TABLE_TESTS=OFF \
    >"$build/configure.log" 2>&1; then
    writer_bench=$build/bench/writer_bench
else
    writer_bench=""
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_BENCH=OFF -DBMP_BYTE_TABLE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --parallel >/dev/null
program=$(realpath "$build/bmp_byte_table")
mkdir -p "$work"

big=$work/picture_10000x10000.bmp
mid=$work/picture_10000x1000.bmp
random_picture 10000 10000 >"$big"
random_picture 10000 1000 >"$mid"
"$program" "$big" "$work/listing.s"
listing_bytes=$(wc -c <"$work/listing.s")
input_bytes=$(wc -c <"$big")

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(date -u +%Y-%m-%d)"
echo "picture: 10000 x 10000, $input_bytes bytes; listing: $listing_bytes bytes"
echo

if [ -n "$writer_bench" ]; then
    "$writer_bench" --benchmark_min_time=0.5
else
    echo "Google Benchmark not found (Debian: libbenchmark-dev): no figure for the writer alone"
fi
echo

# The floor: dd writing as many bytes into a new file in the same folder and
# renaming it over the previous one, timed together, as the converter
# replaces its output. On ext4 a rename over an existing file starts the
# new file's writeback at once, which costs milliseconds inside the rename.
# For comparison only, dd rewriting one file in place, which is what the
# converter did before it replaced its output whole.
dd_bytes="bs=1M count=$listing_bytes iflag=count_bytes status=none"
timed_in_rounds "$rounds" "$work/big" --warmup 1 --runs 3 \
    "'$program' '$big' '$work/listing.s'" \
    "dd if=/dev/zero of='$work/.dd.tmp' $dd_bytes && mv -f '$work/.dd.tmp' '$work/dd.out'" \
    "dd if=/dev/zero of='$work/dd.out' $dd_bytes"
read -r ours_ms dd_ms in_place_ms < <(medians_ms "$work"/big.*.json)
wall_ratio=$(ratio "$ours_ms" "$dd_ms")
report "wall time vs dd + rename" "$ours_ms ms / $dd_ms ms = ${wall_ratio}x" "at most 1.3x" "$(at_most "$wall_ratio" 1.3)"
echo "for comparison: dd in place $in_place_ms ms"

# A build converts many small pictures: there the start of the program is
# the cost. The 80 x 8 example against a copy of it by cp, each started
# without a shell.
timed "$work/small.json" -N --warmup 20 --runs 200 \
    "$program examples/digits.bmp $work/small.s" "cp examples/digits.bmp $work/small.copy"
read -r ours_small cp_small < <(medians_ms "$work/small.json")
small_ratio=$(ratio "$ours_small" "$cp_small")
report "80 x 8 picture vs cp of it" "$ours_small ms / $cp_small ms = ${small_ratio}x" "at most 0.8x" \
    "$(at_most "$small_ratio" 0.8)"

# The same picture against a program that makes only its file operations
# (bench/file_operations.c): what the converter adds to them.
cc -O2 -o "$build/file_operations" bench/file_operations.c
small_bytes=$("$program" examples/digits.bmp "$work/small.s" && wc -c <"$work/small.s")
timed "$work/operations.json" -N --warmup 20 --runs 200 \
    "$program examples/digits.bmp $work/small.s" "$build/file_operations examples/digits.bmp $work/operations.s $small_bytes"
read -r ours_small operations_small < <(medians_ms "$work/operations.json")
operations_ratio=$(ratio "$ours_small" "$operations_small")
report "80 x 8 picture vs its file operations alone" "$ours_small ms / $operations_small ms = ${operations_ratio}x" \
    "at most 1.2x" "$(at_most "$operations_ratio" 1.2)"

if command -v xxd >/dev/null; then
    timed "$work/xxd.json" --warmup 1 --runs 3 "xxd -i '$big' >'$work/xxd.out'" "'$program' '$big' '$work/listing.s'"
    read -r xxd_ms ours_ms < <(medians_ms "$work/xxd.json")
    speedup=$(ratio "$xxd_ms" "$ours_ms")
    report "speed vs xxd -i" "$xxd_ms ms / $ours_ms ms = ${speedup}x" "at least 10x faster" \
        "$(awk -v s="$speedup" 'BEGIN { print (s >= 10) }')"
else
    echo "xxd not found (Debian: xxd): no comparison with xxd -i"
fi

if command -v valgrind >/dev/null; then
    data_bytes=$((1250 * 1000))
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$mid" "$work/mid.s" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    per_byte=$(ratio "$instructions" "$data_bytes")
    report "instructions per data byte" "$instructions / $data_bytes = $per_byte" "at most 5" "$(at_most "$per_byte" 5)"
else
    echo "valgrind not found (Debian: valgrind): no instruction count"
fi

if [ -x /usr/bin/time ]; then
    # Where the address space is laid out at random, the input block's 2 MiB
    # pages fall differently on each run and the peak moves by up to
    # 300 KiB; with the layout fixed (setarch -R) it still moves by about
    # 120 KiB between runs and with the length of the paths. The highest of
    # nine runs, with relative and absolute paths, is the figure; the
    # target, the input and 2.5 MiB, leaves more room than that spread
    # above the highest peak seen either way (14352 KiB).
    no_random_layout=""
    if setarch -R true 2>/dev/null; then
        no_random_layout="setarch -R"
    fi
    paths=("$big" "$build/work/${big##*/}")  # absolute, relative
    peaks=$(for run in $(seq 9); do
        $no_random_layout /usr/bin/time -v "$program" "${paths[run % 2]}" "$work/listing.s" 2>&1 |
            sed -n 's/.*Maximum resident set size (kbytes): //p'
    done | sort -n)
    lowest_kib=$(head -n 1 <<<"$peaks") peak_kib=$(tail -n 1 <<<"$peaks")
    limit_kib=$((input_bytes / 1024 + 2560))
    report "peak resident memory" "$peak_kib KiB (lowest $lowest_kib)" "at most $limit_kib KiB" "$(at_most "$peak_kib" "$limit_kib")"
else
    echo "/usr/bin/time not found (Debian: time): no memory figure"
fi

"$program" "$big" "$work/again.s"
cmp -s "$work/listing.s" "$work/again.s" && echo "listing is the same on every run"
rm -f "$work/dd.out" "$work/xxd.out" "$work/small.copy" "$work/small.s" "$work/operations.s" "$work/mid.s" "$work/again.s" "$work"/*.json "$work"/*.json.log
exit $((failures > 0))
