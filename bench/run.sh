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

# Converter against dd writing as many bytes into the same folder, after one
# unmeasured run of each.
dd_as_many() { dd if=/dev/zero of="$work/dd.out" bs=1M count="$listing_bytes" iflag=count_bytes status=none; }
dd_as_many
time_alternately "$pairs" dd_as_many
dd_ms=$other_ms
ratio=$(awk -v a="$ours_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')
report "wall time vs dd" "${ours_ms} ms / ${dd_ms} ms = ${ratio}x" "at most 1.5x" \
    "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) }')"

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
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$mid" /dev/null 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    per_byte=$(awk -v i="$instructions" -v b="$data_bytes" 'BEGIN { printf "%.2f", i / b }')
    report "instructions per data byte" "$instructions / $data_bytes = $per_byte" "at most 12" \
        "$(awk -v p="$per_byte" 'BEGIN { print (p <= 12) }')"
else
    echo "valgrind not found: no instruction count"
fi

if [ -x /usr/bin/time ]; then
    peak_kib=$(/usr/bin/time -v "$program" "$big" "$work/listing.s" 2>&1 | sed -n 's/.*Maximum resident set size (kbytes): //p')
    limit_kib=$((input_bytes / 1024 + 3584))
    report "peak resident memory" "${peak_kib} KiB" "at most ${limit_kib} KiB" \
        "$(awk -v p="$peak_kib" -v l="$limit_kib" 'BEGIN { print (p <= l) }')"
else
    echo "/usr/bin/time not found (Debian package time): no memory figure"
fi

cmp -s "$work/listing.s" <("$program" "$big" /dev/stdout) && echo "listing is the same on every run"
rm -f "$work/dd.out" "$work/xxd.out"
exit $((failures > 0))
