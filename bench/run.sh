#!/usr/bin/env bash
# Measures the converter at the largest picture it accepts and prints each
# figure beside its target. Builds a Release tree in build-bench/ first.
#
#   bash bench/run.sh [pairs]     (pairs: timed pairs per comparison, default 9)
#
# Exits 1 when a target is not met. Nothing in CI runs this: seconds depend
# on the machine and on what else it is doing.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-9}
build=build-bench
work=$build/work

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_BENCH=ON -DBMP_BYTE_TABLE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
program=$build/bmp_byte_table
mkdir -p "$work"

# A 1-bit picture of random pixels: 62 bytes of headers and palette, then rows.
make_picture() {
    local width=$1 height=$2 out=$3
    local stride=$(((width + 31) / 32 * 4))
    local data=$((stride * height))
    le32() { printf '%08x' "$1" | sed -E 's/(..)(..)(..)(..)/\\x\4\\x\3\\x\2\\x\1/'; }
    {
        printf 'BM'
        printf "$(le32 $((62 + data)))$(le32 0)$(le32 62)$(le32 40)$(le32 "$width")$(le32 "$height")"
        printf '\x01\x00\x01\x00'
        printf "$(le32 0)$(le32 "$data")$(le32 2835)$(le32 2835)$(le32 2)$(le32 2)$(le32 0)$(le32 16777215)"
        head -c "$data" /dev/urandom
    } >"$out"
}

now_ns() { date +%s%N; }

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

failures=0
report() {  # name, figure, target text, met (0 or 1)
    local verdict=met
    [ "$4" = 1 ] || { verdict="NOT MET"; failures=$((failures + 1)); }
    printf '%-34s %-28s target %-24s %s\n' "$1" "$2" "$3" "$verdict"
}

big=$work/picture_10000x10000.bmp
mid=$work/picture_10000x1000.bmp
make_picture 10000 10000 "$big"
make_picture 10000 1000 "$mid"
"$program" "$big" "$work/listing.s"
listing_bytes=$(wc -c <"$work/listing.s")
input_bytes=$(wc -c <"$big")

echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "picture: 10000 x 10000, $input_bytes bytes; listing: $listing_bytes bytes"
echo

"$build/bench/writer_bench" --benchmark_min_time=0.5
echo

# Times the converter on the big picture and then the given command, `count`
# times in turn, and sets ours_ms and other_ms to the medians.
time_alternately() {
    local count=$1 start end
    shift
    : >"$work/ours" && : >"$work/other"
    for _ in $(seq "$count"); do
        start=$(now_ns); "$program" "$big" "$work/listing.s"; end=$(now_ns)
        echo $((end - start)) >>"$work/ours"
        start=$(now_ns); "$@"; end=$(now_ns)
        echo $((end - start)) >>"$work/other"
    done
    ours_ms=$(median <"$work/ours" | awk '{ printf "%.1f", $1 / 1e6 }')
    other_ms=$(median <"$work/other" | awk '{ printf "%.1f", $1 / 1e6 }')
}

# The floor: dd writing as many bytes into a new file in the same folder and
# renaming it over the previous one, timed together, as the converter
# replaces its output. On ext4 a rename over an existing file starts the
# new file's writeback at once, which costs milliseconds inside the rename.
# After one unmeasured run of each.
dd_and_rename() {
    dd if=/dev/zero of="$work/.dd.tmp" bs=1M count="$listing_bytes" iflag=count_bytes status=none
    mv -f "$work/.dd.tmp" "$work/dd.out"
}
dd_and_rename
time_alternately "$pairs" dd_and_rename
dd_ms=$other_ms
ratio=$(awk -v a="$ours_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')
report "wall time vs dd + rename" "${ours_ms} ms / ${dd_ms} ms = ${ratio}x" "at most 1.3x" \
    "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3) }')"

# For comparison only: dd rewriting one file in place, which is what the
# converter did before it replaced its output whole.
dd_in_place() { dd if=/dev/zero of="$work/dd.out" bs=1M count="$listing_bytes" iflag=count_bytes status=none; }
dd_in_place
time_alternately "$pairs" dd_in_place
echo "for comparison: dd in place $other_ms ms, converter $ours_ms ms"

# A build converts many small pictures: there the start of the program is
# the cost. 200 runs on the 80 x 8 example against 200 copies of it by cp.
small_runs() {
    local tool=$1
    local start end
    start=$(now_ns)
    for _ in $(seq 200); do
        if [ "$tool" = cp ]; then cp examples/digits.bmp "$work/small.copy"; else "$program" examples/digits.bmp "$work/small.s"; fi
    done
    end=$(now_ns)
    echo $((end - start))
}
small_runs cp >/dev/null && small_runs ours >/dev/null
ours_small=0 cp_small=0
for _ in 1 2 3; do
    ours_small=$((ours_small + $(small_runs ours)))
    cp_small=$((cp_small + $(small_runs cp)))
done
small_ratio=$(awk -v a="$ours_small" -v b="$cp_small" 'BEGIN { printf "%.2f", a / b }')
small_each=$(awk -v a="$ours_small" 'BEGIN { printf "%.2f", a / 600 / 1e6 }')
cp_each=$(awk -v b="$cp_small" 'BEGIN { printf "%.2f", b / 600 / 1e6 }')
report "80 x 8 picture vs cp of it" "${small_each} ms / ${cp_each} ms = ${small_ratio}x" "at most 0.8x" \
    "$(awk -v r="$small_ratio" 'BEGIN { print (r <= 0.8) }')"

if command -v xxd >/dev/null; then
    xxd_to_file() { xxd -i "$big" >"$work/xxd.out"; }
    time_alternately 3 xxd_to_file
    xxd_ms=$other_ms
    speedup=$(awk -v a="$xxd_ms" -v b="$ours_ms" 'BEGIN { printf "%.1f", a / b }')
    report "speed vs xxd -i" "${xxd_ms} ms / ${ours_ms} ms = ${speedup}x" "at least 10x faster" \
        "$(awk -v s="$speedup" 'BEGIN { print (s >= 10) }')"
else
    echo "xxd not found: no comparison with xxd -i"
fi

if command -v valgrind >/dev/null; then
    data_bytes=$((1250 * 1000))
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$mid" "$work/mid.s" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    per_byte=$(awk -v i="$instructions" -v b="$data_bytes" 'BEGIN { printf "%.2f", i / b }')
    report "instructions per data byte" "$instructions / $data_bytes = $per_byte" "at most 5" \
        "$(awk -v p="$per_byte" 'BEGIN { print (p <= 5) }')"
else
    echo "valgrind not found: no instruction count"
fi

if [ -x /usr/bin/time ]; then
    # Where the address space is laid out at random, the input block's 2 MiB
    # pages fall differently on each run and the peak varies by up to
    # 150 KiB with the same page faults; with the layout fixed (setarch -R)
    # it is the same on every run. Otherwise, the median of five runs.
    no_random_layout=""
    if setarch -R true 2>/dev/null; then
        no_random_layout="setarch -R"
    fi
    peak_kib=$(for _ in 1 2 3 4 5; do
        $no_random_layout /usr/bin/time -v "$program" "$big" "$work/listing.s" 2>&1 |
            sed -n 's/.*Maximum resident set size (kbytes): //p'
    done | sort -n | sed -n 3p)
    limit_kib=$((input_bytes / 1024 + 2048))
    report "peak resident memory" "${peak_kib} KiB" "at most ${limit_kib} KiB" \
        "$(awk -v p="$peak_kib" -v l="$limit_kib" 'BEGIN { print (p <= l) }')"
else
    echo "/usr/bin/time not found (Debian package time): no memory figure"
fi

"$program" "$big" "$work/again.s"
cmp -s "$work/listing.s" "$work/again.s" && echo "listing is the same on every run"
rm -f "$work/dd.out" "$work/xxd.out" "$work/small.copy" "$work/small.s" "$work/mid.s" "$work/again.s"
exit $((failures > 0))
