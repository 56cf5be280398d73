#!/bin/sh
# Builds tests/consumer against a fresh install of the build tree, and once
# more with bmp_byte_table built alongside: each listing is made, holds the
# right first line, and touching a picture remakes its listing only. Two
# pictures with one listing name must stop the configuration, naming both.
# With "assembler" after the folders, it builds tests/consumer_asm instead,
# an assembler program that includes a listing, through CMake's ASM language
# and avr-as under each generator: a changed picture reassembles every
# assembler source that includes its listing, exactly as a build from
# scratch would, and a build with nothing changed rebuilds nothing.
# Usage: cmake_package_check.sh BUILD_DIR SOURCE_DIR WORK_DIR [assembler]
set -eu
build=$(realpath "$1") source=$(realpath "$2") work=$3 part=${4:-}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cmake --install "$build" --prefix "$work/prefix" >/dev/null

fail() {
    echo "FAIL $*"
    exit 1
}

# Every object file under a folder, with its modification time.
object_times() {
    find "$1" -name '*.o' -exec stat -c '%n %y' {} + | sort
}

# The bytes an object file puts in .text.
text_of() {
    avr-objcopy -O binary -j .text "$1" "$1.text"
    od -An -tx1 -v "$1.text"
}

if [ "$part" = assembler ]; then
    for tool in avr-as avr-objcopy; do
        command -v "$tool" >/dev/null || { echo "$tool not found (Debian: binutils-avr)"; exit 77; }
    done
    for generator in "Unix Makefiles" "Ninja" "Ninja Multi-Config"; do
        if [ "$generator" != "Unix Makefiles" ] && ! command -v ninja >/dev/null; then
            echo "skip $generator: ninja not found (Debian: ninja-build)"
            continue
        fi
        slug=$(echo "$generator" | tr ' A-Z' '_a-z')
        project=$work/asm_$slug binary=$work/asm_$slug/build scratch=$work/asm_${slug}_scratch
        cp -r "$source/tests/consumer_asm" "$project"
        mkdir -p "$project/pictures"
        cp "$source/tests/data/arrow_16x8.bmp" "$project/pictures/ship.bmp"
        cp "$source/tests/data/wide_136x2.bmp" "$project/pictures/flag.bmp"
        case $generator in Ninja*) tracks_includes=yes ;; *) tracks_includes=no ;; esac
        configure_and_build() {  # binary folder
            cmake -S "$project" -B "$1" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" \
                -DCMAKE_ASM_COMPILER=avr-as >"$1.log" 2>&1 || { cat "$1.log"; fail "$generator: configuration"; }
            cmake --build "$1" --config Debug --parallel 8 >>"$1.log" 2>&1 || { cat "$1.log"; fail "$generator: build"; }
        }
        configure_and_build "$binary"
        [ "$(cat "$binary/listings.txt")" = "$binary/listings/ship.s;$binary/listings/flag.s" ] ||
            fail "$generator: LISTINGS gave '$(cat "$binary/listings.txt")'"
        cmp "$binary/listings/ship.s" "$source/tests/data/arrow_16x8.s"
        cmp "$binary/art_listings/art.s" "$source/tests/data/arrow_16x8.s" ||
            fail "$generator: the picture made in another folder was not converted"
        # The project's own command in tools/ read the listings, and waiting
        # for them made no conversion run twice.
        cmp "$binary/tools/copies/ship.s" "$binary/listings/ship.s" || fail "$generator: tools/ did not get the listings"
        [ "$(grep -c 'Converting ship.bmp' "$binary.log")" = 1 ] ||
            fail "$generator: ship.bmp was converted $(grep -c 'Converting ship.bmp' "$binary.log") times"
        genex_warning="game's source \$<1:$project/g2.s> is named by a generator expression"
        if [ "$tracks_includes" = no ]; then
            tr -s ' \n' ' ' <"$binary.log" | grep -qF "$genex_warning" ||
                { cat "$binary.log"; fail "$generator: no warning for the source named by a generator expression"; }
        elif grep -q "generator expression" "$binary.log"; then
            fail "$generator: a warning for a source the generator follows"
        fi

        before=$(object_times "$binary")
        listing_before=$(stat -c %y "$binary/listings/ship.s")
        cmake --build "$binary" --config Debug >"$binary.again.log" 2>&1 ||
            { cat "$binary.again.log"; fail "$generator: the build with nothing changed"; }
        [ "$(object_times "$binary")" = "$before" ] && [ "$(stat -c %y "$binary/listings/ship.s")" = "$listing_before" ] ||
            fail "$generator: a build with nothing changed rebuilt something"

        # Another picture under the same name, newer than everything built.
        cp "$source/tests/data/strip_20x3.bmp" "$project/pictures/ship.bmp"
        touch -d "@$(($(date +%s) + 2))" "$project/pictures/ship.bmp"
        c_object_before=$(object_times "$binary" | grep helper)
        banner_before=$(object_times "$binary" | grep banner)
        cmake --build "$binary" --config Debug --parallel 8 >"$binary.incremental.log" 2>&1 ||
            { cat "$binary.incremental.log"; fail "$generator: the incremental build"; }
        cmp "$binary/tools/copies/ship.s" "$binary/listings/ship.s" || fail "$generator: tools/ kept the old listing"
        configure_and_build "$scratch"
        followed="game.s late.s gen.s"
        [ "$tracks_includes" = no ] || followed="$followed g2.s"
        for source_name in $followed; do
            incremental=$(find "$binary" -name "$source_name.o")
            from_scratch=$(find "$scratch" -name "$source_name.o")
            [ "$(text_of "$incremental")" = "$(text_of "$from_scratch")" ] ||
                fail "$generator: after the picture changed, $source_name.o holds the old graphics"
        done
        [ "$(object_times "$binary" | grep helper)" = "$c_object_before" ] ||
            fail "$generator: the C source was rebuilt for a changed listing"
        # Where the assembler's dependency files are read, a source that
        # includes another listing stays as it was.
        if [ "$tracks_includes" = yes ] && [ "$(object_times "$binary" | grep banner)" != "$banner_before" ]; then
            fail "$generator: banner.s, which includes flag.s only, was reassembled for ship.bmp"
        fi
        echo "ok   $generator: a changed picture reassembles the sources that include its listing (generated ones, by generator expression where followed), and only those where the generator reads the assembler's dependencies; a command in another folder and a picture made in one wait for their targets"
    done
    exit 0
fi

cp -r "$source/tests/consumer" "$work/consumer"
mkdir -p "$work/consumer/pictures"
cp "$source/tests/data/arrow_16x8.bmp" "$source/tests/data/wide_136x2.bmp" "$work/consumer/pictures/"

first_line() { head -n 1 "$1"; }
expect_line() {  # file, expected first line
    [ "$(first_line "$1")" = "$2" ] || fail "$1 begins with '$(first_line "$1")', not '$2'"
}

for way in installed in_tree; do
    binary=$work/build_$way
    if [ "$way" = installed ]; then
        cmake -S "$work/consumer" -B "$binary" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    else
        cmake -S "$work/consumer" -B "$binary" -DCONSUMER_IN_TREE=ON -DBMP_BYTE_TABLE_SOURCE_DIR="$source" >/dev/null
    fi
    cmake --build "$binary" >/dev/null
    arrow=$binary/listings/arrow_16x8.s wide=$binary/graphics_listings/wide_136x2.s
    expect_line "$arrow" "; 2 sprites"
    expect_line "$wide" "; 17 sprites"
    cmp "$arrow" "$source/tests/data/arrow_16x8.s"

    # A time stamp ahead of the listing's, however coarse the file
    # system's clock, without waiting for it.
    arrow_before=$(stat -c %y "$arrow")
    wide_before=$(stat -c %y "$wide")
    touch -d "@$(($(date +%s) + 2))" "$work/consumer/pictures/arrow_16x8.bmp"
    cmake --build "$binary" >/dev/null
    [ "$(stat -c %y "$wide")" = "$wide_before" ] || fail "$way: touching one picture remade another's listing"
    [ "$(stat -c %y "$arrow")" != "$arrow_before" ] || fail "$way: the touched picture's listing was not remade"
    echo "ok   $way: listings made, and remade one by one"
done

mkdir -p "$work/consumer/other"
cp "$source/tests/data/wide_136x2.bmp" "$source/tests/data/arrow_16x8.bmp" "$work/consumer/other/"
# The installed build once more: its compiler is known already.
if cmake -S "$work/consumer" -B "$work/build_installed" -DCONSUMER_SAME_NAMES=ON >"$work/same_names.log" 2>&1; then
    fail "two pictures with one listing name were accepted"
fi
tr -s ' \n' ' ' <"$work/same_names.log" >"$work/same_names.flat"
for words in "pictures/arrow_16x8.bmp (for game) and $work/consumer/other/arrow_16x8.bmp (for graphics) would both be converted into" \
             "Leave OUTPUT_DIRECTORY out of one of the calls" "with LISTINGS and LISTINGS_TARGET"; do
    grep -qF "$words" "$work/same_names.flat" ||
        { cat "$work/same_names.log"; fail "the message above does not say: $words"; }
done
! grep -q ";be converted" "$work/same_names.flat" || fail "the message holds a stray ';'"
echo "ok   two pictures with one listing name stop the configuration, naming both, their targets and the ways out"

# Calls that cannot work stop the configuration with a message that says why.
keyword_hint="reads as a misspelt keyword: the keywords are TARGET, PICTURES, OUTPUT_DIRECTORY, LISTINGS, LISTINGS_TARGET, DEPENDS, in capitals"
for call in listings_without_name:"LISTINGS needs the name of a variable" \
            imported:"TARGET imported_tool is an imported target" \
            alias:"TARGET game_alias is an alias; name the target itself (game)" \
            misspelt_keyword:"bmp_byte_table_add_listings: the picture OUTPUT_DIR for game (in $work/consumer/CMakeLists.txt) is neither at $work/consumer/OUTPUT_DIR or $work/build_installed/OUTPUT_DIR nor made there by a custom command. 'OUTPUT_DIR' $keyword_hint" \
            lower_case_keyword:"'output_directory' $keyword_hint" \
            empty_picture:"bmp_byte_table_add_listings: an empty picture for game" \
            output_directory_without_value:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY is given no value" \
            interface:"bmp_byte_table_add_listings: TARGET gfx is an interface library" \
            keyword_twice:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY is given more than once" \
            depends_unknown:"DEPENDS names 'no_such_target' in the call for game (in $work/consumer/CMakeLists.txt), which is not a target" \
            depends_misspelt_keyword:"DEPENDS names 'LISTING' in the call for game (in $work/consumer/CMakeLists.txt), which is not a target. 'LISTING' $keyword_hint" \
            picture_folder:"the picture $work/consumer/pictures for game is a folder" \
            hash_in_name:"the picture 'pictures/arrow#1.bmp' for game holds a '#' or ';'" \
            one_target_one_name:"so one target cannot have two of one name: rename one of the pictures"; do
    kind=${call%%:*} message=${call#*:}
    if cmake -S "$work/consumer" -B "$work/build_installed" -DCONSUMER_SAME_NAMES=OFF -DCONSUMER_BAD_CALL="$kind" >"$work/bad_call.log" 2>&1; then
        fail "the call '$kind' was accepted"
    fi
    tr -s ' \n' ' ' <"$work/bad_call.log" | grep -qF "$message" ||
        { cat "$work/bad_call.log"; fail "the call '$kind' does not say: $message"; }
done
echo "ok   a keyword without its value or given twice, a misspelt keyword, an empty picture, a folder, a '#' in a name, a DEPENDS that is no target, two listings of one name for one target, an imported, alias or interface target stop the configuration, saying why"
