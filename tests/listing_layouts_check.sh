#!/bin/sh
# Builds tests/consumer_layouts in one layout, with avr-as unless said, and
# checks that each object holds the bytes of its own listing, before and
# after a picture changes, or that the configuration stops with its
# message and leaves the sources alone. The cases:
#   shadow_top, shadow_subfolder  two targets' pictures of one name, one
#       in the default folder, the other in a folder of its own or in a
#       folder of the project's
#   shadow_chosen      another listing of that name given the folder the
#       assembler runs in
#   folder_named       sources that name the listing with a folder
#       ("gfx/ship.s"), one target's gfx folder at the top of the build
#   space_folder       the second target in a folder whose name has a space
#   renamed_picture    the picture renamed in the call while the source
#       still includes the old listing: the old one is gone
#   shadow_sub_binary, shadow_sub_top  another target's listing of that
#       name in a subfolder target's binary folder, or at the top of the
#       build
#   two_of_one_name    one target's two listings of one name
#   overwrite          a listing that would replace a hand-written source
#   overwrite_notes    one that would replace a hand-written file of the
#       source tree that no target names
#   two_calls          a target's sources follow the listings of two calls
#   two_calls_driver   the same with avr-gcc, whose sources follow stamps
#   generated_picture  a picture made by a custom command's relative OUTPUT
#   generated_twice    such a picture converted twice into one folder
#   interface_source   a source the call's target takes from a linked
#       interface library
#   includer           other targets, one in a folder of its own and one an
#       object library, that take a call's listing through an include
#       folder of their own, or a linked library's
#   three_spellings    targets in three folders that take a call's listing
#       by three spellings of its folder (a trailing '/' in a generator
#       expression, a step out and back, the top of the build and the
#       folder in the source's .include)
#   capital_s          the same with sub.S for sub.s
#   own_depends        a source with an OBJECT_DEPENDS of the user's, which
#       it follows beside the listing
#   wrong_target, wrong_target_linked  a call for a target whose OBJECT
#       library's source, or a linked library's (by an alias, beside a
#       source the build makes), includes the listing
#   library_finds      a library that the call's target links, whose source
#       includes the listing through an include folder of its own
#   renamed_gas        GNU as under another name
#   comma_driver       avr-gcc as the assembler, in a folder with a comma
#   quote_driver       avr-gcc as the assembler, the listings in a folder
#       with a '"'
#   driver_follows     avr-gcc as the assembler: a changed picture
#       reassembles what includes it (a driver's dependency file does not
#       name what .include takes in)
#   includer_driver    the includer case with avr-gcc as the assembler
#   z80_coff_as, sdasz80  assemblers that need the docs' compile rule
#   multi_config_switch  built alongside, switching configurations
# Usage: listing_layouts_check.sh SOURCE_DIR PREFIX WORK_DIR CASE GENERATOR
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") prefix=$(realpath "$2") case=$4 generator=$5
test_name="$case, $generator"
# CASE_own_scan: the case where the project has make scan the sources
# itself (CMAKE_ASM_DEPENDS_USE_COMPILER off), so that the sources follow
# the function's stamps, not GNU as's dependency files.
own_scan=""
case $case in *_own_scan) case=${case%_own_scan} own_scan=-DCMAKE_ASM_DEPENDS_USE_COMPILER=FALSE ;; esac
need avr-as avr-objcopy
[ "$generator" = "Unix Makefiles" ] || need ninja

work=$(fresh_folder "$3")
project=$work/project
cp -r "$source/tests/consumer_layouts" "$project"
data=$source/tests/data
cp "$data/arrow_16x8.bmp" "$project/hud/ship.bmp"
cp "$data/wide_136x2.bmp" "$project/sub/ship.bmp"
cp "$data/arrow_16x8.bmp" "$project/game.bmp"
cp "$data/strip_20x3.bmp" "$project/gen_source.bmp"
cp -r "$project/sub" "$project/sub x"

layout=$case assembler=avr-as binary=$work/build listings_folder=-DHUD_OUTPUT_DIRECTORY=
in_tree=""
case $case in
renamed_gas)
    mkdir "$work/bin"
    ln -s "$(command -v avr-as)" "$work/bin/gas"
    layout=plain assembler=$work/bin/gas ;;
comma_driver)
    need avr-gcc
    layout=plain assembler=avr-gcc binary="$work/build,v 2" ;;
quote_driver)
    need avr-gcc
    layout=plain assembler=avr-gcc listings_folder=-DHUD_OUTPUT_DIRECTORY='hud "listings"' ;;
driver_follows)
    need avr-gcc
    layout=plain assembler=avr-gcc ;;
includer_driver)
    need avr-gcc
    layout=includer assembler=avr-gcc ;;
two_calls)
    layout=two_calls ;;
two_calls_driver)
    need avr-gcc
    layout=two_calls assembler=avr-gcc ;;
renamed_picture)
    layout=plain ;;
z80_coff_as)
    need z80-unknown-coff-as
    layout=plain assembler=z80-unknown-coff-as ;;
sdasz80)
    need sdasz80 sdldz80 sdobjcopy
    layout=plain assembler=sdasz80 ;;
multi_config_switch)
    layout=plain in_tree="-DLAYOUTS_IN_TREE=ON -DBMP_BYTE_TABLE_SOURCE_DIR=$source" ;;
esac
log=$work/log
# The compile rule the docs give for assemblers that take no -c.
rule=""
case $case in
z80_coff_as | sdasz80)
    sh "$source/tests/extract_snippets.sh" "$work/snippets" "$source/README.md" "$source"/docs/*.md
    rule=-DCMAKE_PROJECT_INCLUDE=$work/snippets/assembler_rule.cmake ;;
esac

configure() {  # further arguments
    # shellcheck disable=SC2086 # in_tree is two arguments or none, rule and own_scan one or none
    # No -O3 for avr-as in Release.
    cmake -S "$project" -B "$binary" -G "$generator" -DLAYOUT="$layout" -DCMAKE_ASM_COMPILER="$assembler" \
        -DCMAKE_ASM_FLAGS_RELEASE="" -DCMAKE_PREFIX_PATH="$prefix" "$listings_folder" $in_tree $rule $own_scan "$@"
}
build() {  # configuration
    : >"$log"
    built "$log" cmake --build "$binary" --config "$1" --parallel 8
}

# The bytes an object's code holds, one to a line.
object_bytes() {
    case $assembler in
    z80-unknown-coff-as) text_bytes z80-unknown-coff-objcopy "$1" ;;
    sdasz80)
        # Relocatable records: linked into Intel hex at address 0, then
        # made plain bytes.
        sdldz80 -i "$1.ihx" "$1" >/dev/null
        sdobjcopy -I ihex -O binary "$1.ihx" "$1.text"
        od -An -tx1 -v "$1.text" | tr -s ' ' '\n' | sed '/^$/d' ;;
    *) text_bytes avr-objcopy "$1" ;;
    esac
}
# The object of a source holds exactly what the program makes of a picture.
holds() {  # object name (sub.s.o) or the end of its path, picture
    object=$(find "$binary" -path "*/$1" | head -n 1)
    [ -n "$object" ] || fail "no $1 was built"
    "$prefix/bin/bmp_byte_table" "$2" "$work/expected.s"
    # Each read with its status checked, and the expectation not empty.
    held=$(object_bytes "$object") || fail "the bytes of $object cannot be read"
    expected=$(listing_bytes "$work/expected.s") || fail "the bytes of the expected listing cannot be read"
    [ -n "$expected" ] || fail "the expected listing of $2 holds no bytes"
    [ "$held" = "$expected" ] ||
        fail "$1 does not hold the listing of $(basename "$(dirname "$2")")/$(basename "$2")"
}
case $case in
shadow_top | shadow_subfolder)
    configured "$log" configure
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    holds sub.s.o "$project/sub/ship.bmp"
    cp "$data/strip_20x3.bmp" "$project/sub/ship.bmp"
    touch_ahead "$project/sub/ship.bmp"
    build Debug
    holds sub.s.o "$project/sub/ship.bmp"
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case, $generator: each target's source holds its own listing, and follows its picture" ;;
shadow_chosen)
    refused "$log" "hud's sources would take ship.s from $binary/ship.s (of $project/sub/ship.bmp, for hud_copy in the 2nd call in $project/CMakeLists.txt), not their own $binary/hud_listings/ship.s" configure
    echo "ok   $case: a listing where the assembler runs that would shadow another stops the configuration, naming both" ;;
folder_named)
    refused "$log" "folder_sub's sources would take gfx/ship.s from $binary/gfx/ship.s (of $project/hud/ship.bmp, for folder in the 2nd call in $project/CMakeLists.txt), not their own $binary/sub/inc/gfx/ship.s" configure
    echo "ok   $case, $generator: a listing that a folder-named .include would reach where the assembler runs stops the configuration" ;;
space_folder)
    configured "$log" configure
    build Debug
    holds sub.s.o "$project/sub x/ship.bmp"
    cp "$data/strip_20x3.bmp" "$project/sub x/ship.bmp"
    touch_ahead "$project/sub x/ship.bmp"
    build Debug
    holds sub.s.o "$project/sub x/ship.bmp"
    echo "ok   $case, $generator: a changed picture reassembles a source in a folder with a space" ;;
renamed_picture)
    configured "$log" configure
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    old_listing=$(find "$binary" -path '*hud_listings/ship.s') || fail "no hud_listings/ship.s"
    [ -n "$old_listing" ] || fail "no hud_listings/ship.s was made"
    mv "$project/hud/ship.bmp" "$project/hud/ship2.bmp"
    configured "$log" configure -DHUD_PICTURES=hud/ship2.bmp
    [ ! -e "$old_listing" ] || fail "$old_listing, which no call makes now, is still there"
    : >"$log"
    if cmake --build "$binary" --config Debug --parallel 8 >"$log" 2>&1; then
        fail "hud.s, which includes ship.s, was assembled after ship.bmp was renamed"
    fi
    grep -q "can't open ship.s" "$log" || { cat "$log"; fail "the assembler did not say it cannot open ship.s"; }
    # A file of the user's put where a listing was is not the function's to
    # remove: only one that begins as a listing does is.
    own_file=$(find "$binary" -path '*hud_listings/ship2.s') || fail "no hud_listings/ship2.s"
    [ -n "$own_file" ] || fail "no hud_listings/ship2.s was made"
    echo "; notes of my own" >"$own_file"
    mv "$project/hud/ship2.bmp" "$project/hud/ship.bmp"
    configured "$log" configure -DHUD_PICTURES=hud/ship.bmp
    [ "$(cat "$own_file")" = "; notes of my own" ] || fail "$own_file, a file of the user's, was removed"
    echo "ok   $case, $generator: a listing no call makes any more is removed, and its source fails to assemble; a file of the user's in its place stays" ;;
shadow_sub_binary)
    refused "$log" "sub's sources would take ship.s from $binary/sub/ship.s (of $project/hud/ship.bmp, for sub_copy in the 2nd call in $project/sub/CMakeLists.txt), not their own $binary/sub/sub_listings/ship.s" configure
    echo "ok   $case: another target's listing in a subfolder target's binary folder stops the configuration" ;;
shadow_sub_top)
    refused "$log" "sub's sources would take ship.s from $binary/ship.s (of $project/hud/ship.bmp, for top_copy in the 2nd call in $project/CMakeLists.txt), not their own $binary/sub/sub_listings/ship.s" configure
    echo "ok   $case: another target's listing at the top of the build stops the configuration for a subfolder's target" ;;
overwrite_notes)
    # A folder of the source tree for the listings is the user's choice: the
    # listing is made there, and is a listing the next time round.
    mkdir "$project/notes"
    configured "$log" configure
    built "$log" cmake --build "$binary" --target notes
    head -n 1 "$project/notes/ship.s" | grep -q "^; [0-9]* sprites\?$" || fail "notes/ship.s is not the listing"
    configured "$log" configure
    printf 'Notes on the ship, by hand.\n' >"$project/notes/ship.s"
    refused "$log" "$project/hud/ship.bmp for notes (in the 2nd call in $project/CMakeLists.txt) would be converted into $project/notes/ship.s, a file of the source tree that is not a listing" configure
    cmake --build "$binary" >/dev/null 2>&1 || true
    [ "$(cat "$project/notes/ship.s")" = "Notes on the ship, by hand." ] || fail "notes/ship.s was overwritten"
    echo "ok   $case: a listing of the source tree is made there and configured again; one that would replace a hand-written file there stops the configuration" ;;
own_depends)
    echo "notes" >"$project/hud/notes.txt"
    configured "$log" configure
    build Debug
    object=$(find "$binary" -name hud.s.o) || fail "the build folder cannot be searched"
    [ -n "$object" ] || fail "no hud.s.o was built"
    built_at=$(stat -c %y "$object") || fail "stat cannot read $object"
    touch_ahead "$project/hud/notes.txt"
    build Debug
    [ "$(stat -c %y "$object")" != "$built_at" ] || fail "hud.s was not assembled again after its own OBJECT_DEPENDS changed"
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case, $generator: a source follows its own OBJECT_DEPENDS and the listing alike" ;;
two_calls | two_calls_driver | driver_follows)
    configured "$log" configure
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case, $generator: a changed picture reassembles the source that includes its listing" ;;
two_of_one_name)
    refused "$log" "hud has two listings named ship.s, $binary/hud_listings/ship.s (of $project/hud/ship.bmp, in the 1st call in $project/CMakeLists.txt) and $binary/more_listings/ship.s" configure
    echo "ok   $case: one target's two listings of one name stop the configuration, naming both" ;;
overwrite)
    cp "$project/game.s" "$work/game.s.before"
    refused "$log" "$project/game.bmp for game (in the 2nd call in $project/CMakeLists.txt) would be converted into $project/game.s, a source of game, which the conversion would replace" configure
    cmake --build "$binary" >/dev/null 2>&1 || true
    cmp "$project/game.s" "$work/game.s.before" || fail "game.s was overwritten"
    echo "ok   $case: a listing that would replace a source stops the configuration, and the source stays" ;;
generated_picture)
    configured "$log" configure
    build Debug
    holds gen.s.o "$project/gen_source.bmp"
    echo "ok   $case, $generator: a picture made by a relative OUTPUT is converted" ;;
interface_source | capital_s)
    part=hud.dir/sub/sub.s.o
    [ "$case" = interface_source ] || part=hud.dir/sub/sub.S.o
    configured "$log" configure
    build Debug
    holds "$part" "$project/hud/ship.bmp"
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    holds "$part" "$project/hud/ship.bmp"
    echo "ok   $case, $generator: a source a linked interface library gives follows the listing it includes" ;;
includer | includer_driver)
    configured "$log" configure
    # The two alone, from nothing: they wait for hud's listing all the same.
    built "$log" cmake --build "$binary" --config Debug --target sub sub_linked includer_below sub_objects
    holds sub.dir/sub/sub.s.o "$project/hud/ship.bmp"
    holds sub_linked.dir/sub/sub.s.o "$project/hud/ship.bmp"
    holds "includer_below.dir/*sub.s.o" "$project/hud/ship.bmp"
    holds sub_objects.dir/sub/sub.s.o "$project/hud/ship.bmp"
    # The file the sources follow under makefiles, gone (a cleaning
    # script, a partial copy): a build with nothing changed makes it again,
    # even one of a target of another folder alone, which no target of the
    # call's folder can make it for first.
    build Debug
    side_files=$(find "$binary" -name '*.sources_stamp') || fail "the build folder cannot be searched"
    [ "$generator" != "Unix Makefiles" ] || [ -n "$side_files" ] || fail "no .sources_stamp under makefiles"
    # shellcheck disable=SC2086 # the build folder's paths hold no spaces
    [ -z "$side_files" ] || rm $side_files
    built "$log" cmake --build "$binary" --config Debug --target includer_below
    build Debug
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    holds sub.dir/sub/sub.s.o "$project/hud/ship.bmp"
    holds sub_linked.dir/sub/sub.s.o "$project/hud/ship.bmp"
    holds "includer_below.dir/*sub.s.o" "$project/hud/ship.bmp"
    holds sub_objects.dir/sub/sub.s.o "$project/hud/ship.bmp"
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case, $generator: targets that take another's listing through their include folders follow its picture; the sources' side file may go" ;;
three_spellings)
    configured "$log" configure
    # The three alone, from nothing: they wait for hud's listing.
    built "$log" cmake --build "$binary" --config Debug --target spelt_slash spelt_step spelt_top
    for object in "spelt_slash.dir/*sub.s.o" "spelt_step.dir/*sub.s.o" "spelt_top.dir/*top.s.o"; do
        holds "$object" "$project/hud/ship.bmp"
    done
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    for object in "spelt_slash.dir/*sub.s.o" "spelt_step.dir/*sub.s.o" "spelt_top.dir/*top.s.o"; do
        holds "$object" "$project/hud/ship.bmp"
    done
    echo "ok   $case, $generator: targets that take a listing by any spelling of its folder follow its picture in one build" ;;
library_finds)
    configured "$log" configure
    build Debug
    holds gfx.s.o "$project/hud/ship.bmp"
    cp "$data/strip_20x3.bmp" "$project/hud/ship.bmp"
    touch_ahead "$project/hud/ship.bmp"
    build Debug
    holds gfx.s.o "$project/hud/ship.bmp"
    echo "ok   $case, $generator: a linked library that finds the listing through its own include folder follows it" ;;
generated_twice)
    refused "$log" "$binary/gen.bmp is converted twice into $binary/shared/gen.s, for gen and for gen_copy." configure
    echo "ok   $case: a made picture converted twice stops the configuration, naming where it is made" ;;
wrong_target | wrong_target_linked)
    refused "$log" "$project/gfx.s of gfx includes \"ship.s\", a listing converted for game" configure
    # The one message: nothing else of the library (a source the build
    # makes) was read on the way.
    errors=$(grep -c "^CMake Error" "$log") || fail "no CMake Error in the log"
    [ "$errors" = 1 ] || { cat "$log"; fail "$errors errors, not the one message"; }
    echo "ok   $case: a call for the target that takes a library's objects names the library" ;;
renamed_gas | comma_driver | quote_driver | z80_coff_as | sdasz80)
    configured "$log" configure
    build Debug
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case: $assembler finds the listing in $binary" ;;
multi_config_switch)
    configured "$log" configure
    build Debug
    listing=$(find "$binary" -name ship.s -path '*listings*')
    listing_before=$(stat -c %y "$listing")
    for config in Release Debug Release; do
        build "$config"
        ! grep -q "Converting" "$log" || { cat "$log"; fail "switching to $config converted a picture again"; }
    done
    [ "$(stat -c %y "$listing")" = "$listing_before" ] || fail "switching configurations remade the listing"
    holds hud.s.o "$project/hud/ship.bmp"
    echo "ok   $case: switching between Debug and Release converts nothing" ;;
*)
    fail "no such case" ;;
esac
