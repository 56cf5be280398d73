#!/usr/bin/env bash
# Measures bmp_byte_table_add_listings at scale against a floor made in the
# same run, and prints each figure beside its target. A project of N
# pictures (default 10000) for a 20-source assembler library, converted by
# the function in one call, or split among C calls (consecutive in the
# folder's order); and the floor: the
# same pictures copied by plain custom commands (cp) made with
# list(TRANSFORM), one custom target for each of the C groups, into the
# same library, whose sources depend on nothing.
#
#   bash bench/listings.sh [pictures [calls [generator...]]]
#
# It works in build-bench/, or in the folder BENCH_BUILD names, so that
# runs of other cases can go side by side; keep its path as long, since
# CMake's work for each listing grows with the length of its paths.
#
# For each generator (default: Ninja and Unix Makefiles): the instructions
# that configuring and generating again take (callgrind, which counts the
# same on a busy machine as on an idle one: the figure with a target), and
# the time of that and of a build with nothing changed (the median of five
# runs by hyperfine after one warm-up: for reading, since it moves with the
# machine).
#
# Needs hyperfine, valgrind, ninja and avr-as (Debian: hyperfine valgrind
# ninja-build binutils-avr); avr-as reads the listings' ";" comments. Exits
# 1 when a target is not met. Nothing in CI runs this: it takes minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
count=${1:-10000}
calls=${2:-1}
shift $(($# < 2 ? $# : 2))
generators=("$@")
[ ${#generators[@]} -gt 0 ] || generators=("Ninja" "Unix Makefiles")
build=${BENCH_BUILD:-build-bench}
work=$build/listings
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

for command in avr-as valgrind ninja; do
    command -v "$command" >/dev/null || { echo "$command not found"; exit 1; }
done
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
        echo "add_library(tables STATIC$sources)"
        echo "file(GLOB all_pictures \${CMAKE_CURRENT_SOURCE_DIR}/pictures/*.bmp)"
        echo "set(groups $calls)"
        echo "math(EXPR per_group \"($count + \${groups} - 1) / \${groups}\")"
        echo "foreach(group RANGE 1 \${groups})"
        echo "    math(EXPR first \"(\${group} - 1) * \${per_group}\")"
        echo "    list(SUBLIST all_pictures \${first} \${per_group} pictures_\${group})"
        echo "endforeach()"
    } >"$work/$project/CMakeLists.txt"
done
cat >>"$work/listings/CMakeLists.txt" <<'EOF'
find_package(bmp_byte_table 1.0 CONFIG REQUIRED)
foreach(group RANGE 1 ${groups})
    bmp_byte_table_add_listings(TARGET tables PICTURES ${pictures_${group}})
endforeach()
EOF
cat >>"$work/floor/CMakeLists.txt" <<'EOF'
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/copies)
foreach(group RANGE 1 ${groups})
    set(copies ${pictures_${group}})
    list(TRANSFORM copies REPLACE "^.*/([^/]*)\\.bmp$" "${CMAKE_CURRENT_BINARY_DIR}/copies/\\1.s")
    foreach(picture copy IN ZIP_LISTS pictures_${group} copies)
        add_custom_command(OUTPUT ${copy} COMMAND cp ${picture} ${copy} DEPENDS ${picture} VERBATIM)
    endforeach()
    add_custom_target(copies_${group} DEPENDS ${copies})
    add_dependencies(tables copies_${group})
endforeach()
target_include_directories(tables PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/copies)
EOF

# The instructions that configuring and generating an existing build
# again take.
instructions() {  # build folder, log
    instructions_of "$2" cmake -S "$1/.." -B "$1"
}

echo "$count pictures in $calls call(s), 20 assembler sources, $(nproc) cores, CMake $(cmake --version | sed -n 's/^cmake version //p')"
for generator in "${generators[@]}"; do
    slug=${generator// /_}
    for project in listings floor; do
        rm -rf "$work/$project/build"
        cmake -S "$work/$project" -B "$work/$project/build" -G "$generator" -DCMAKE_ASM_COMPILER=avr-as \
            -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
        cmake --build "$work/$project/build" --parallel "$(nproc)" >/dev/null
    done
    ours=$(instructions "$work/listings/build" "$work/$slug.listings.callgrind.log")
    floor=$(instructions "$work/floor/build" "$work/$slug.floor.callgrind.log")
    [ -n "$ours" ] && [ -n "$floor" ] || { echo "callgrind gave no count"; exit 1; }
    report "$generator: configure again" "$((ours / 1000000)) M / $((floor / 1000000)) M instr = $(ratio "$ours" "$floor")x" \
        "at most 1.3x" "$(at_most "$(ratio "$ours" "$floor")" 1.3)"
    for what in configure build; do
        if [ "$what" = configure ]; then
            command="cmake -S NAME -B NAME/build"
        else
            command="cmake --build NAME/build"
        fi
        timed "$work/$slug.$what.json" --warmup 1 --runs 5 "${command//NAME/$work/listings}" "${command//NAME/$work/floor}"
        read -r ours floor < <(medians_ms "$work/$slug.$what.json")
        printf '%-34s %s\n' "$generator: $what (time)" "$ours ms / $floor ms = $(ratio "$ours" "$floor")x"
    done
done
exit $((failures > 0))
