#!/usr/bin/env bash
# Measures bmp_byte_table_add_listings on pictures that custom commands
# make, with a name shared by two calls: N pictures made for one target,
# and a second call, for another target, on the first of them; and the
# floor: the same pictures, copied by plain custom commands on the same
# absolute paths. CMake's own work for such commands grows a little faster
# than their number (the floor's instructions, as callgrind counts them,
# about 2.1x from 1,000 to 2,000), so the function's cost is what it adds
# to the floor, which must grow as N does: what it adds for N at most 2.2x
# what it adds for N/2 (2x, and the work of a call whatever N is). Prints the ratio to the floor
# at N beside it, for reading: the function finds where each picture is to
# be made, which the floor is told.
#
#   bash bench/generated_listings.sh [pictures [all]]   (default 1000)
#
# With "all", the second call converts every picture again, not the first
# alone: every name is shared by two calls.
#
# Works in build-bench/ or the folder BENCH_BUILD names. Needs valgrind and
# hyperfine, which bench/lib.sh asks for (Debian: valgrind hyperfine). Exits
# 1 when a target is not met.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
count=${1:-1000}
second=picture_1.bmp floor_extra="ITEMS picture_1.bmp"
if [ "${2:-}" = all ]; then
    second="\${pictures}" floor_extra=pictures
fi
build=${BENCH_BUILD:-build-bench}
work=$build/generated_listings
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
command -v valgrind >/dev/null || { echo "valgrind not found"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# The instructions that configuring a project of PICTURES generated
# pictures takes, from nothing, as callgrind counts them.
instructions() {  # listings or floor, pictures
    local project=$work/$1_$2
    mkdir -p "$project"
    cp examples/digits.bmp "$project/digits.bmp"
    {
        echo "cmake_minimum_required(VERSION 3.21)"
        echo "project(generated C)"
        echo "find_package(bmp_byte_table 1.0 CONFIG REQUIRED)"
        echo "foreach(i RANGE 1 $2)"
        echo "    add_custom_command(OUTPUT picture_\${i}.bmp"
        echo "        COMMAND \${CMAKE_COMMAND} -E copy \${CMAKE_CURRENT_SOURCE_DIR}/digits.bmp picture_\${i}.bmp"
        echo "        DEPENDS \${CMAKE_CURRENT_SOURCE_DIR}/digits.bmp VERBATIM)"
        echo "    list(APPEND pictures picture_\${i}.bmp)"
        echo "endforeach()"
        echo "add_custom_target(first)"
        echo "add_custom_target(second)"
        if [ "$1" = listings ]; then
            echo "bmp_byte_table_add_listings(TARGET first PICTURES \${pictures})"
            echo "bmp_byte_table_add_listings(TARGET second PICTURES $second)"
        else
            # Absolute paths, as the function gives its commands.
            echo "foreach(picture IN LISTS pictures $floor_extra)"
            echo "    math(EXPR copy \"\${copy} + 1\")"
            echo "    set(copy_path \${CMAKE_CURRENT_BINARY_DIR}/copy_\${copy}.s)"
            echo "    set(picture_path \${CMAKE_CURRENT_BINARY_DIR}/\${picture})"
            echo "    add_custom_command(OUTPUT \${copy_path} COMMAND cp \${picture_path} \${copy_path}"
            echo "        DEPENDS \${picture_path} VERBATIM)"
            echo "    list(APPEND copies \${copy_path})"
            echo "endforeach()"
            echo "add_custom_target(copies DEPENDS \${copies})"
        fi
    } >"$project/CMakeLists.txt"
    instructions_of "$project.log" cmake -S "$project" -B "$project/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
}

declare -A counts
for project in listings floor; do
    for pictures in $((count / 2)) "$count"; do
        counts[$project.$pictures]=$(instructions $project $pictures)
        [ -n "${counts[$project.$pictures]}" ] || { echo "callgrind gave no count"; exit 1; }
    done
done
ours=${counts[listings.$count]} floor=${counts[floor.$count]}
added=$((ours - floor)) added_half=$((counts[listings.$((count / 2))] - counts[floor.$((count / 2))]))
shared="one name in two calls"
[ "${2:-}" != all ] || shared="every name in two calls"
echo "pictures made by custom commands, $shared, CMake $(cmake --version | sed -n 's/^cmake version //p')"
printf '%-34s %s\n' "configure, $count pictures" "$((ours / 1000000)) M / $((floor / 1000000)) M instr = $(ratio "$ours" "$floor")x"
report "added, $count over $((count / 2))" "$((added / 1000000)) M / $((added_half / 1000000)) M = $(ratio "$added" "$added_half")x" \
    "at most 2.2x" "$(at_most "$(ratio "$added" "$added_half")" 2.2)"
exit $((failures > 0))
