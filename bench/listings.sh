#!/usr/bin/env bash
# Measures bmp_byte_table_add_listings at scale against a floor made in the
# same run, and prints each figure beside its target: a project of N
# pictures (default 10000) in one call for a 20-source assembler library,
# and the same pictures copied by plain custom commands (cp) into the same
# library, whose sources depend on nothing. Under Unix Makefiles: the time
# to configure again, and the time of a build with nothing changed, each
# the median of five runs by hyperfine after one warm-up.
#
#   bash bench/listings.sh [pictures]
#
# Needs hyperfine and avr-as (Debian: hyperfine binutils-avr), which reads the listings' ";"
# comments. Exits 1 when a target is not met.
# Nothing in CI runs this: seconds depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
count=${1:-10000}
build=build-bench
work=$build/listings
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

command -v avr-as >/dev/null || { echo "avr-as not found (Debian: binutils-avr)"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Two projects that differ in their last lines only.
for project in listings floor; do
    mkdir -p "$work/$project/pictures"
    for i in $(seq "$count"); do
        cp examples/digits.bmp "$work/$project/pictures/picture_$i.bmp"
    done
    sources=""
    for i in $(seq 20); do
        # The floor's copies are pictures, not listings: its sources take nothing in.
        if [ "$project" = listings ]; then
            printf 'table_%s:\n\t.include "picture_%s.s"\n' "$i" "$i" >"$work/$project/source_$i.s"
        else
            printf 'table_%s:\n\t.byte 0\n' "$i" >"$work/$project/source_$i.s"
        fi
        sources="$sources source_$i.s"
    done
    {
        echo "cmake_minimum_required(VERSION 3.21)"
        echo "project($project ASM)"
        echo "file(GLOB pictures \${CMAKE_CURRENT_SOURCE_DIR}/pictures/*.bmp)"
        echo "add_library(tables STATIC$sources)"
    } >"$work/$project/CMakeLists.txt"
done
cat >>"$work/listings/CMakeLists.txt" <<'EOF'
find_package(bmp_byte_table 1.0 CONFIG REQUIRED)
bmp_byte_table_add_listings(TARGET tables PICTURES ${pictures})
EOF
cat >>"$work/floor/CMakeLists.txt" <<'EOF'
set(copies ${pictures})
list(TRANSFORM copies REPLACE "^.*/([^/]*)\\.bmp$" "${CMAKE_CURRENT_BINARY_DIR}/copies/\\1.s")
foreach(picture copy IN ZIP_LISTS pictures copies)
    add_custom_command(OUTPUT ${copy} COMMAND cp ${picture} ${copy} DEPENDS ${picture} VERBATIM)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/copies)
add_custom_target(copies DEPENDS ${copies})
add_dependencies(tables copies)
target_include_directories(tables PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/copies)
EOF

for project in listings floor; do
    cmake -S "$work/$project" -B "$work/$project/build" -G "Unix Makefiles" -DCMAKE_ASM_COMPILER=avr-as \
        -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/$project/build" --parallel "$(nproc)" >/dev/null
done
echo "$count pictures in one call, 20 assembler sources, Unix Makefiles, $(nproc) cores"
# Each a pair of commands, the project's and the floor's, in one call.
compare() {  # name, JSON file, the command with NAME for the project's folder
    local ours floor
    timed "$2" --warmup 1 --runs 5 "${3//NAME/$work/listings}" "${3//NAME/$work/floor}"
    read -r ours floor < <(medians_ms "$2")
    report "$1" "$ours ms / $floor ms = $(ratio "$ours" "$floor")x" "at most 1.5x" "$(at_most "$(ratio "$ours" "$floor")" 1.5)"
}
compare "configure again" "$work/configure.json" "cmake -S NAME -B NAME/build"
compare "build with nothing changed" "$work/build.json" "cmake --build NAME/build"
exit $((failures > 0))
