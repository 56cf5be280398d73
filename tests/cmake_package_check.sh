#!/bin/sh
# Builds tests/consumer against a fresh install of the build tree, and once
# more with bmp_byte_table built alongside: each listing is made, holds the
# right first line, touching a picture remakes its listing only, and a
# newer program remakes them all. Two
# pictures with one listing name must stop the configuration, naming both,
# and calls that cannot work stop it, saying why.
# Usage: cmake_package_check.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
build=$(realpath "$1") source=$(realpath "$2") work=$(fresh_folder "$3")
cmake --install "$build" --prefix "$work/prefix" >/dev/null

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

    arrow_before=$(stat -c %y "$arrow")
    wide_before=$(stat -c %y "$wide")
    touch_ahead "$work/consumer/pictures/arrow_16x8.bmp"
    cmake --build "$binary" >/dev/null
    [ "$(stat -c %y "$wide")" = "$wide_before" ] || fail "$way: touching one picture remade another's listing"
    [ "$(stat -c %y "$arrow")" != "$arrow_before" ] || fail "$way: the touched picture's listing was not remade"
    echo "ok   $way: listings made, and remade one by one"

    # A newer program remakes every listing.
    program=$work/prefix/bin/bmp_byte_table
    [ "$way" = installed ] || program=$binary/bmp_byte_table/bmp_byte_table
    [ -x "$program" ] || fail "$way: no program at $program"
    arrow_before=$(stat -c %y "$arrow")
    wide_before=$(stat -c %y "$wide")
    touch_ahead "$program"
    cmake --build "$binary" >/dev/null
    [ "$(stat -c %y "$wide")" != "$wide_before" ] && [ "$(stat -c %y "$arrow")" != "$arrow_before" ] ||
        fail "$way: a newer program did not remake every listing"
    echo "ok   $way: a newer program remakes every listing"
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
cp "$source/tests/data/arrow_16x8.bmp" "$work/consumer/pictures/a\\b.bmp"
keyword_hint="reads as a misspelt keyword: the keywords are TARGET, PICTURES, OUTPUT_DIRECTORY, LISTINGS, LISTINGS_TARGET, DEPENDS, in capitals"
for call in listings_without_name:"LISTINGS needs the name of a variable" \
            imported:"TARGET imported_tool is an imported target" \
            alias:"TARGET game_alias is an alias; name the target itself (game)" \
            misspelt_keyword:"bmp_byte_table_add_listings: the picture OUTPUT_DIR for game (in the 3rd call in $work/consumer/CMakeLists.txt) is neither at $work/consumer/OUTPUT_DIR or $work/build_installed/OUTPUT_DIR nor made there by a custom command. 'OUTPUT_DIR' $keyword_hint" \
            lower_case_keyword:"'output_directory' $keyword_hint" \
            empty_picture:"bmp_byte_table_add_listings: an empty picture for game" \
            output_directory_without_value:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY is given no value" \
            listings_empty:"bmp_byte_table_add_listings: LISTINGS needs the name of a variable" \
            output_directory_a_file:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY $work/consumer/game.c for game is a file, not a folder" \
            interface:"bmp_byte_table_add_listings: TARGET gfx is an interface library" \
            keyword_twice:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY is given more than once" \
            target_twice:"bmp_byte_table_add_listings: TARGET is given more than once" \
            depends_unknown:"DEPENDS names 'no_such_target' in the call for game (in the 3rd call in $work/consumer/CMakeLists.txt), which is not a target" \
            depends_misspelt_keyword:"DEPENDS names 'LISTING' in the call for game (in the 3rd call in $work/consumer/CMakeLists.txt), which is not a target. 'LISTING' $keyword_hint" \
            picture_folder:"the picture $work/consumer/pictures for game is a folder" \
            hash_in_name:"the picture 'pictures/arrow#1.bmp' for game holds a '#', which a build file cannot carry; rename it" \
            quoted_list:"the picture 'pictures/arrow_16x8.bmp;other/wide_136x2.bmp' for game holds a ';': a list given in quotes (PICTURES \"\${v}\") is one picture; give it without them (PICTURES \${v})" \
            bracket_in_name:"the picture 'pictures/a[1.bmp' for game holds a '[', which make or the shell that runs the build's commands reads as its own, not as part of a name (a '?', '*', '[' or ']' as a pattern that can name another file); rename it" \
            closing_bracket_in_name:"the picture 'pictures/b]1.bmp' for game holds a ']'" \
            pattern_in_name:"the picture 'pictures/arrow_16x?.bmp' for game holds a '?'" \
            pipe_in_name:"the picture 'pictures/a|b.bmp' for game holds a '|'" \
            colon_in_name:"the picture 'pictures/a:b.bmp' for game holds a ':'" \
            backslash_in_name:"the picture pictures/a\\b.bmp for game holds a '\\', which CMake takes for a folder's end; rename it" \
            two_spellings:"bmp_byte_table_add_listings: $work/consumer/pictures/wide_136x2.bmp is given twice for graphics, spelt one way or two, into $work/build_installed/graphics_listings/wide_136x2.s. Give it once: drop the repeat." \
            picture_twice:"bmp_byte_table_add_listings: $work/consumer/pictures/arrow_16x8.bmp is given twice for game, spelt one way or two, into $work/build_installed/game_listings/arrow_16x8.s. Give it once: drop the repeat." \
            one_target_one_name:"so one target cannot have two of one name: rename one of the pictures" \
            unknown_argument:"bmp_byte_table_add_listings: unknown arguments: game" \
            no_target:"bmp_byte_table_add_listings: TARGET must name an existing target (given: '')" \
            no_such_target:"bmp_byte_table_add_listings: TARGET must name an existing target (given: 'gmae')" \
            no_pictures:"bmp_byte_table_add_listings: no PICTURES given for game" \
            hash_in_folder:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY $work/build_installed/listings#1 for game holds one of # ; : ? * [ ] | < >, which a build file, its commands or a CMake list cannot carry; choose a folder without them" \
            bracket_in_folder:"bmp_byte_table_add_listings: OUTPUT_DIRECTORY $work/build_installed/listings[1] for game holds one of # ; : ? * [ ] | < >"; do
    kind=${call%%:*} message=${call#*:}
    if cmake -S "$work/consumer" -B "$work/build_installed" -DCONSUMER_SAME_NAMES=OFF -DCONSUMER_BAD_CALL="$kind" >"$work/bad_call.log" 2>&1; then
        fail "the call '$kind' was accepted"
    fi
    tr -s ' \n' ' ' <"$work/bad_call.log" | grep -qF "$message" ||
        { cat "$work/bad_call.log"; fail "the call '$kind' does not say: $message"; }
    # The function's message alone: no warning of CMake's about how the
    # call's arguments are read (CMake 3.31 and later: CMP0174).
    ! grep -q "CMP0174" "$work/bad_call.log" || { cat "$work/bad_call.log"; fail "the call '$kind' gets CMake's CMP0174 warning"; }
done
echo "ok   an unknown argument, no TARGET or one that is no target, no PICTURES, a keyword without its value (an empty one too) or given twice, an output folder that is a file or holds a '#', a misspelt keyword, an empty picture, a folder, a '#', backslash or one of : ? * [ ] | < > in a name, a quoted list, one picture given twice (one way or two), a DEPENDS that is no target, two listings of one name for one target, an imported, alias or interface target stop the configuration, saying why"
