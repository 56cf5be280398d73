#!/bin/sh
# Builds tests/consumer_embedded, a project that takes this repository in
# with add_subdirectory, in one case, and checks what the nested build of
# the converter is handed and what this project leaves in its parent:
#   host_compiler_switch  BMP_BYTE_TABLE_HOST_CXX_COMPILER changed from g++
#       to clang++ on a built tree: the listings run the new program
#   make_program       Ninja given by CMAKE_MAKE_PROGRAM alone, none on PATH
#   cross              a fresh build through a toolchain file warns of nothing
#   native_install     a native C parent installs and packages only its own
#       files, and its version stays its own
#   twice              two subprojects with a copy each: the first serves
#       both; copies of two versions stop the configuration
#   bad_settings       BMP_BYTE_TABLE_EXECUTABLE naming what cannot run here,
#       BMP_BYTE_TABLE_HOST_CXX_COMPILER naming no program (a folder among
#       them): refused at once; a relative converter the parent sets, taken
#       from the top of the build
#   concurrent_configs two configurations built at once in one tree, and
#       one configuration's target from another's build file
# Usage: embedding_check.sh SOURCE_DIR PREFIX WORK_DIR CASE GENERATOR
#   PREFIX: an install of this project, whose program converts the expected
#   listings
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") prefix=$(realpath "$2") case=$4 generator=$5
test_name="$case, $generator"
need avr-as
case $generator in Ninja*) need ninja ;; esac

work=$(fresh_folder "$3")
project=$work/project
cp -r "$source/tests/consumer_embedded" "$project"
cp "$source/tests/data/arrow_16x8.bmp" "$project/ship.bmp"
ln -s "$source" "$project/bmp_byte_table"
binary=$work/build log=$work/log

configure() {  # further arguments
    # No -O3 for avr-as in Release.
    cmake -S "$project" -B "$binary" -G "$generator" -DCMAKE_ASM_COMPILER=avr-as -DCMAKE_ASM_FLAGS_RELEASE="" "$@"
}
build() {  # further arguments
    built "$log" cmake --build "$binary" "$@"
}
configured_and_built() {  # further arguments to the configuration
    configured "$log" configure "$@"
    build
}
# The listing holds what the installed program makes of the picture.
listing_is_right() {  # listing
    "$prefix/bin/bmp_byte_table" "$project/ship.bmp" "$work/expected.s"
    cmp -s "$1" "$work/expected.s" || fail "$1 is not the listing of ship.bmp"
}
host_program=$binary/bmp_byte_table/host/bin/bmp_byte_table

case $case in
host_compiler_switch)
    need g++ clang++
    # Both bare names, looked for on the PATH: the second search must not
    # find the first one's answer kept.
    configured_and_built -DBMP_BYTE_TABLE_HOST_CXX_COMPILER=g++
    ! readelf -p .comment "$host_program" | grep -q "clang version" || fail "g++ was asked for, clang++ built the program"
    # A time stamp ahead of the old program, however coarse the file system's.
    sleep 1
    configured_and_built -DBMP_BYTE_TABLE_HOST_CXX_COMPILER=clang++
    readelf -p .comment "$host_program" | grep -q "clang version" ||
        fail "after the switch to clang++, $host_program is still the g++ build"
    listing=$binary/game_listings/ship.s
    [ "$listing" -nt "$host_program" ] || [ ! "$host_program" -nt "$listing" ] ||
        fail "the listing was not converted again by the new program"
    listing_is_right "$listing"
    [ ! -e "$binary/bmp_byte_table/host/build/tests" ] || fail "the nested build configured the tests"
    echo "ok   $case: the switched compiler's program converts the listings" ;;
make_program)
    # Every tool of the PATH but ninja, which only CMAKE_MAKE_PROGRAM names.
    ninja=$(command -v ninja)
    mkdir "$work/sdk"
    cp "$ninja" "$work/sdk/ninja"
    path_without "$work/path" ninja ninja-build samu
    PATH=$work/path configured_and_built -DCMAKE_MAKE_PROGRAM="$work/sdk/ninja"
    listing_is_right "$binary/game_listings/ship.s"
    echo "ok   $case: the nested build runs the make program given" ;;
cross)
    printf '%s\n' 'set(CMAKE_SYSTEM_NAME Generic)' 'set(CMAKE_SYSTEM_PROCESSOR avr)' \
        'set(CMAKE_ASM_COMPILER avr-as)' >"$work/avr-as.cmake"
    configured_and_built -DCMAKE_TOOLCHAIN_FILE="$work/avr-as.cmake"
    ! grep -q "Warning" "$log" || { cat "$log"; fail "a fresh cross build warned"; }
    listing_is_right "$binary/game_listings/ship.s"
    echo "ok   $case: a fresh cross build warns of nothing" ;;
native_install)
    configured_and_built -DKIND=native
    listing_is_right "$binary/blink_listings/ship.s"
    cmake --install "$binary" --prefix "$work/installed" >/dev/null
    installed=$(cd "$work/installed" && find . -type f | sort)
    [ "$installed" = "./bin/blink" ] || fail "the parent's install holds more than its own program: $installed"
    grep -qx "CMAKE_PROJECT_VERSION=" "$binary/parent_sees.txt" &&
        grep -qx "CMAKE_PROJECT_DESCRIPTION=" "$binary/parent_sees.txt" ||
        fail "the parent sees another project's version or description: $(cat "$binary/parent_sees.txt")"
    ! grep -q "bmp.byte.table\|1\.0\.0" "$binary/CPackConfig.cmake" || fail "the parent's CPack takes this project's name or version"
    ! grep -q "bmp-byte-table" "$binary/CMakeCache.txt" || fail "the parent's cache holds this project's documents folder"
    echo "ok   $case: the parent installs and packages only its own files, its version its own" ;;
twice)
    ln -s "$source" "$project/one/bmp_byte_table"
    mkdir "$work/copy"
    for file in "$source"/*; do
        case $(basename "$file") in build*) ;; *) cp -r "$file" "$work/copy/" ;; esac
    done
    ln -s "$work/copy" "$project/two/bmp_byte_table"
    configured_and_built -DKIND=twice
    listing_is_right "$binary/one/one_listings/ship.s"
    listing_is_right "$binary/two/two_listings/ship.s"
    sed -i 's/^set(bmp_byte_table_version .*)$/set(bmp_byte_table_version 9.9.9)/' "$work/copy/CMakeLists.txt"
    rm -rf "$binary"
    refused "$log" "bmp_byte_table 9.9.9 in $project/two/bmp_byte_table is taken in after bmp_byte_table" configure -DKIND=twice
    echo "ok   $case: one copy serves both; copies of two versions stop the configuration, naming both" ;;
bad_settings)
    # A file that may not be run, another tool, another machine's program;
    # a tool that fails as the converter would (status 1) but prints
    # nothing, and one that prints the converter's usage line but succeeds.
    printf 'not a program\n' >"$work/text"
    printf '#!/bin/sh\necho hello\n' >"$work/other_tool"
    printf '#!/bin/sh\nexit 1\n' >"$work/failing_tool"
    printf '#!/bin/sh\necho "Syntax: input_file output_file"\n' >"$work/usage_and_success"
    chmod +x "$work/other_tool" "$work/failing_tool" "$work/usage_and_success"
    cp "$prefix/bin/bmp_byte_table" "$work/other_machine"
    printf '\050' | dd of="$work/other_machine" bs=1 seek=18 conv=notrunc 2>/dev/null  # e_machine: ARM
    for program in "$work/text" "$work/other_tool" "$work/failing_tool" "$work/usage_and_success" \
        "$work/other_machine"; do
        rm -rf "$binary"
        refused "$log" "BMP_BYTE_TABLE_EXECUTABLE is '$program', which does not run here as bmp_byte_table" \
            configure -DBMP_BYTE_TABLE_EXECUTABLE="$program"
    done
    # Paths that are no program, folders among them.
    for setting in "BMP_BYTE_TABLE_EXECUTABLE=$work/no/bmp_byte_table" "BMP_BYTE_TABLE_EXECUTABLE=$work" \
        "BMP_BYTE_TABLE_HOST_CXX_COMPILER=$work/no/g++" "BMP_BYTE_TABLE_HOST_CXX_COMPILER=no-such-g++" \
        "BMP_BYTE_TABLE_HOST_CXX_COMPILER=$work"; do
        rm -rf "$binary"
        refused "$log" "${setting%%=*} is '${setting#*=}', which is not a program" configure -D"$setting"
    done
    # A relative converter that the parent sets is taken from the top of
    # the build, and its commands name it whole.
    rm -rf "$binary"
    mkdir -p "$binary/tools"
    cp "$prefix/bin/bmp_byte_table" "$binary/tools/"
    # The program bmp_byte_table::bmp_byte_table names, once generated.
    cat >"$work/probe.cmake" <<'PROBE'
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL file GENERATE OUTPUT ${CMAKE_BINARY_DIR}/converter.txt
    CONTENT "$<TARGET_FILE:bmp_byte_table::bmp_byte_table>")
PROBE
    configured "$log" configure -DPARENT_EXECUTABLE=tools/bmp_byte_table -DCMAKE_PROJECT_game_INCLUDE="$work/probe.cmake"
    build
    [ "$(cat "$binary/converter.txt")" = "$binary/tools/bmp_byte_table" ] ||
        fail "the converter is $(cat "$binary/converter.txt"), not $binary/tools/bmp_byte_table"
    [ ! -e "$host_program" ] || fail "a converter was built all the same"
    listing_is_right "$binary/game_listings/ship.s"
    echo "ok   $case: a converter or host compiler that cannot serve, or a folder, stops the configuration, naming it; a relative converter is taken from the build's top" ;;
concurrent_configs)
    configured "$log" configure -DCMAKE_CROSS_CONFIGS=all
    for round in 1 2 3; do
        rm -rf "$binary/bmp_byte_table/host" "$binary/game_listings"
        cmake --build "$binary" --config Debug >"$work/debug.log" 2>&1 & debug=$!
        cmake --build "$binary" --config Release >"$work/release.log" 2>&1 & release=$!
        wait "$debug" || { cat "$work/debug.log"; fail "round $round: the Debug build beside a Release build"; }
        wait "$release" || { cat "$work/release.log"; fail "round $round: the Release build beside a Debug build"; }
        listing_is_right "$binary/game_listings/ship.s"
    done
    # A target of one configuration built by another's build file.
    build --config Debug --target game:Release
    echo "ok   $case: two configurations built at once both succeed; a cross-configuration target builds" ;;
*)
    fail "no such case" ;;
esac
