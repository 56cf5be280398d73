#!/bin/sh
# Builds one of the README's CMake projects from the README's own text, as a
# user would paste it, in one of the ways the README gives to bring the
# converter in:
#   find_package      from the install in PREFIX, as the snippet stands
#   no_policies       the same, with its cmake_minimum_required line left out
#                     (CMake 3 only: CMake 4 refuses such a project)
#   fetch_content     the README's FetchContent block in place of find_package,
#                     fetching this working copy
#   add_subdirectory  add_subdirectory of a copy of this working copy
# Checks that the build succeeds; that the converter it ran is a program of
# this machine; that a build with nothing changed rebuilds nothing; and that
# after a picture changes, an incremental build holds the same bytes as a
# build from scratch.
# Usage: readme_project_check.sh SOURCE_DIR PREFIX WORK_DIR PROJECT WAY GENERATOR
#   PROJECT: game (assembler only, avr-as, no toolchain file) or avr (avr-gcc,
#   the README's toolchain file)
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") prefix=$2 project_name=$4 way=$5 generator=$6
test_name="$project_name, $way, $generator"
need avr-objcopy
if [ "$project_name" = avr ]; then
    need avr-gcc
else
    need avr-as
fi
[ "$generator" != Ninja ] || need ninja

work=$(fresh_folder "$3")
sh "$source/tests/extract_snippets.sh" "$work/snippets" "$source/README.md" "$source"/docs/*.md
project=$work/project
if [ "$project_name" = game ]; then
    # The README's project is saved in examples/game, beside its source and
    # pictures.
    mkdir "$project"
    cp "$source/examples/game/game.s" "$work/snippets/game/"* "$project/"
    cp -r "$source/examples/game/graphics" "$project/"
else
    cp -r "$work/snippets/$project_name" "$project"
fi

# The pictures and the one source the documents leave to the user.
if [ "$project_name" = avr ]; then
    cp "$source/tests/data/arrow_16x8.bmp" "$project/ship.bmp"
    cp "$source/tests/data/wide_136x2.bmp" "$project/font.bmp"
    changed_picture=$project/ship.bmp
    printf '%s\n' 'extern const unsigned char ship[], font[];' \
        'int main(void) { return ship[0] + font[0]; }' >"$project/main.c"
    # Some AVR set-ups export their compilers: the converter must not take them.
    CC=avr-gcc CXX=avr-g++ CFLAGS=-mmcu=atmega328p CXXFLAGS=-mmcu=atmega328p
    export CC CXX CFLAGS CXXFLAGS
else
    changed_picture=$project/graphics/sprites.bmp
fi

lists=$project/CMakeLists.txt
# The docs' command of the user's own that reads listings, in the project.
if [ "$project_name" = game ]; then
    cat "$project/listings_command.cmake" >>"$lists"
fi
find_line=$(grep -n '^find_package(bmp_byte_table ' "$lists" | cut -d: -f1)
[ -n "$find_line" ] || fail "the README's project has no find_package line"
replace_find_line() {  # file with the lines to put in its place
    { head -n "$((find_line - 1))" "$lists"; cat "$1"; tail -n "+$((find_line + 1))" "$lists"; } >"$lists.new"
    mv "$lists.new" "$lists"
}
extra=""
case $way in
    find_package) extra="-DCMAKE_PREFIX_PATH=$prefix" ;;
    no_policies)
        # CMake 4 refuses every project without cmake_minimum_required
        # (policy CMP0000), whatever the package does: the case means
        # something on CMake 3 only.
        cmake_major=$(cmake --version | sed -n 's/^cmake version \([0-9]*\)\..*/\1/p')
        [ "${cmake_major:-0}" -lt 4 ] || {
            skip "CMake $cmake_major refuses any project without cmake_minimum_required (policy CMP0000)"
        }
        grep -q '^cmake_minimum_required' "$lists" || fail "the README's project has no cmake_minimum_required"
        sed -i '/^cmake_minimum_required/d' "$lists"
        extra="-DCMAKE_PREFIX_PATH=$prefix" ;;
    fetch_content)
        replace_find_line "$work/snippets/fetch_content.cmake"
        extra="-DFETCHCONTENT_SOURCE_DIR_BMP_BYTE_TABLE=$source" ;;
    add_subdirectory)
        ln -s "$source" "$project/bmp_byte_table"
        echo 'add_subdirectory(bmp_byte_table)' >"$work/add_subdirectory.cmake"
        replace_find_line "$work/add_subdirectory.cmake" ;;
    *) fail "unknown way" ;;
esac

# The README's configure command is the project's first line.
command=$(head -n 1 "$lists" | sed -n 's/^# \(cmake -S \. -B build .*\)$/\1/p')
[ -n "$command" ] || fail "the README's project does not begin with its configure command"
name=$(sed -n 's/^project(\([A-Za-z_]*\) .*/\1/p' "$lists")
# Records which program bmp_byte_table::bmp_byte_table named, once the
# build is generated.
cat >"$work/probe.cmake" <<'PROBE'
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL file GENERATE OUTPUT ${CMAKE_BINARY_DIR}/converter.txt
    CONTENT "$<TARGET_FILE:bmp_byte_table::bmp_byte_table>")
PROBE

configure_and_build() {  # build folder, further arguments
    folder=$1
    shift
    # shellcheck disable=SC2086 # the README's command is split as a shell would
    (cd "$project" && $(echo "$command" | sed "s| -B build| -B $folder|") -G "$generator" $extra \
        "-DCMAKE_PROJECT_${name}_INCLUDE=$work/probe.cmake" "$@") >"$project/$folder.log" 2>&1 ||
        { cat "$project/$folder.log"; fail "configuration"; }
    cmake --build "$project/$folder" >>"$project/$folder.log" 2>&1 || { cat "$project/$folder.log"; fail "build"; }
}
configure_and_build build
converter=$(cat "$project/build/converter.txt")
set +e
usage=$("$converter" 2>&1)
status=$?
set -e
[ "$usage" = "Syntax: input_file output_file" ] && [ "$status" = 1 ] ||
    fail "the converter $converter does not run on this machine: '$usage', status $status"
case $way in
    find_package | no_policies) [ "$converter" = "$prefix/bin/bmp_byte_table" ] || fail "ran $converter, not the installed one" ;;
    *) case $converter in "$project/build/"*) ;; *) fail "ran $converter, not one built with the project" ;; esac ;;
esac

# What the build made: objects, listings, the program, with their times.
made_files() {
    file_times "$project/build" '*.o' '*.obj' '*.s' '*.a' blink
}
# The bytes that end up in the program, or in the library's object.
data_of() {  # build folder
    if [ "$project_name" = avr ]; then
        avr-objcopy -O binary "$1/blink" "$1/blink.bin" && od -An -tx1 -v "$1/blink.bin"
    else
        object=$(find "$1" -path '*/game.dir/*' \( -name '*.o' -o -name '*.obj' \) -type f | head -n 1)
        [ -n "$object" ] || fail "no object of game.s in $1"
        text_bytes avr-objcopy "$object"
    fi
}
before=$(made_files) || fail "the built files cannot be listed"
[ -n "$before" ] || fail "the build made no file to compare"
data_before=$(data_of "$project/build") || fail "the build's data cannot be read"
[ -n "$data_before" ] || fail "the build's data is empty"
cmake --build "$project/build" >"$project/again.log" 2>&1 || { cat "$project/again.log"; fail "the build with nothing changed"; }
after=$(made_files) || fail "the built files cannot be listed"
[ "$after" = "$before" ] || fail "a build with nothing changed rebuilt something"
if [ "$project_name" = game ]; then
    "$converter" "$project/graphics/font.bmp" "$work/font.s" || fail "the converter refused graphics/font.bmp"
    cmp "$project/build/font_copy.s" "$work/font.s" || fail "the command of the user's own got no listing"
fi

cp "$source/tests/data/strip_20x3.bmp" "$changed_picture"
touch_ahead "$changed_picture"
cmake --build "$project/build" >"$project/incremental.log" 2>&1 || { cat "$project/incremental.log"; fail "the incremental build"; }
# From scratch with the same converter, so as not to build it again.
configure_and_build scratch -DBMP_BYTE_TABLE_EXECUTABLE="$converter"
data_after=$(data_of "$project/build") || fail "the build's data cannot be read"
data_scratch=$(data_of "$project/scratch") || fail "the data of the build from scratch cannot be read"
[ -n "$data_scratch" ] || fail "the build from scratch's data is empty"
[ "$data_after" != "$data_before" ] || fail "the changed picture did not change the program"
[ "$data_after" = "$data_scratch" ] ||
    fail "after the picture changed, the incremental build differs from a build from scratch"
echo "ok   $project_name, $way, $generator: built with $converter, nothing rebuilt twice, a changed picture followed"
