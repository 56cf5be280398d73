#!/bin/sh
# Builds tests/consumer_asm against a fresh install of the build tree: an
# assembler program that includes a listing, through CMake's ASM language
# and avr-as under each generator. A changed picture reassembles every
# assembler source that includes its listing, exactly as a build from
# scratch would, and a build with nothing changed rebuilds nothing.
# Usage: cmake_package_assembler_check.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
need avr-as avr-objcopy ninja
build=$(realpath "$1") source=$(realpath "$2") work=$(fresh_folder "$3")
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# Every object file under a folder, with its modification time.
object_times() {
    file_times "$1" '*.o'
}

# Each generator; and makefiles where the project has make scan the sources
# itself (CMAKE_ASM_DEPENDS_USE_COMPILER off), which does not read .include:
# there the function's stamps make the sources follow.
for run in "Unix Makefiles" "Unix Makefiles:own scan" "Ninja" "Ninja Multi-Config"; do
    generator=${run%%:*}
    test_name=$run
    tracks_includes=yes own_scan=""
    case $run in *:own*) tracks_includes=no own_scan=-DCMAKE_ASM_DEPENDS_USE_COMPILER=FALSE ;; esac
    slug=$(echo "$run" | tr ' :A-Z' '___a-z')
    project=$work/asm_$slug binary=$work/asm_$slug/build scratch=$work/asm_${slug}_scratch
    cp -r "$source/tests/consumer_asm" "$project"
    mkdir -p "$project/pictures"
    cp "$source/tests/data/arrow_16x8.bmp" "$project/pictures/ship.bmp"
    cp "$source/tests/data/wide_136x2.bmp" "$project/pictures/flag.bmp"
    configure_and_build() {  # binary folder
        # shellcheck disable=SC2086 # own_scan is one argument or none
        configured "$1.log" cmake -S "$project" -B "$1" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
            -DCMAKE_ASM_COMPILER=avr-as $own_scan
        built "$1.log" cmake --build "$1" --config Debug --parallel 8
    }
    configure_and_build "$binary"
    [ "$(cat "$binary/listings.txt")" = "$binary/listings/ship.s;$binary/listings/flag.s" ] ||
        fail "LISTINGS gave '$(cat "$binary/listings.txt")'"
    cmp "$binary/listings/ship.s" "$source/tests/data/arrow_16x8.s"
    cmp "$binary/art_listings/art.s" "$source/tests/data/arrow_16x8.s" ||
        fail "the picture made in another folder was not converted"
    # The project's own command in tools/ read the listings, and waiting
    # for them made no conversion run twice.
    cmp "$binary/tools/copies/ship.s" "$binary/listings/ship.s" || fail "tools/ did not get the listings"
    [ "$(grep -c 'Converting pictures/ship.bmp' "$binary.log")" = 1 ] ||
        fail "ship.bmp was converted $(grep -c 'Converting pictures/ship.bmp' "$binary.log") times"
    genex_warning="game's source \$<1:$project/g2.s> is named by a generator expression"
    if [ "$tracks_includes" = no ]; then
        tr -s ' \n' ' ' <"$binary.log" | grep -qF "$genex_warning" ||
            { cat "$binary.log"; fail "no warning for the source named by a generator expression"; }
    elif grep -q "generator expression" "$binary.log"; then
        fail "a warning for a source the generator follows"
    fi

    before=$(object_times "$binary")
    listing_before=$(stat -c %y "$binary/listings/ship.s")
    cmake --build "$binary" --config Debug >"$binary.again.log" 2>&1 ||
        { cat "$binary.again.log"; fail "the build with nothing changed"; }
    [ "$(object_times "$binary")" = "$before" ] && [ "$(stat -c %y "$binary/listings/ship.s")" = "$listing_before" ] ||
        fail "a build with nothing changed rebuilt something"

    # Another picture under the same name, newer than everything built.
    cp "$source/tests/data/strip_20x3.bmp" "$project/pictures/ship.bmp"
    touch_ahead "$project/pictures/ship.bmp"
    c_object_before=$(object_times "$binary" | grep helper) || fail "no helper object in $binary"
    banner_before=$(object_times "$binary" | grep banner) || fail "no banner object in $binary"
    cmake --build "$binary" --config Debug --parallel 8 >"$binary.incremental.log" 2>&1 ||
        { cat "$binary.incremental.log"; fail "the incremental build"; }
    cmp "$binary/tools/copies/ship.s" "$binary/listings/ship.s" || fail "tools/ kept the old listing"
    configure_and_build "$scratch"
    followed="game.s late.s gen.s"
    [ "$tracks_includes" = no ] || followed="$followed g2.s"
    for source_name in $followed; do
        incremental=$(find "$binary" -name "$source_name.o")
        from_scratch=$(find "$scratch" -name "$source_name.o")
        # Both read with their status checked: two failed reads would be
        # two equal empty answers.
        incremental_bytes=$(text_bytes avr-objcopy "$incremental") || fail "no .text in $incremental"
        scratch_bytes=$(text_bytes avr-objcopy "$from_scratch") || fail "no .text in $from_scratch"
        [ -n "$scratch_bytes" ] || fail "$from_scratch holds no bytes"
        [ "$incremental_bytes" = "$scratch_bytes" ] ||
            fail "after the picture changed, $source_name.o holds the old graphics"
    done
    c_object_after=$(object_times "$binary" | grep helper) || fail "no helper object in $binary"
    [ "$c_object_after" = "$c_object_before" ] || fail "the C source was rebuilt for a changed listing"
    # Where the assembler's dependency files are read, a source that
    # includes another listing stays as it was.
    if [ "$tracks_includes" = yes ] && [ "$(object_times "$binary" | grep banner)" != "$banner_before" ]; then
        fail "banner.s, which includes flag.s only, was reassembled for ship.bmp"
    fi
    echo "ok   $run: a changed picture reassembles the sources that include its listing (generated ones, by generator expression where followed), and only those where the generator reads the assembler's dependencies; a command in another folder and a picture made in one wait for their targets"
done
