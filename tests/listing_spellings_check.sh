#!/bin/sh
# Builds tests/consumer_spellings, whose calls name pictures in every way a
# call may (in the calling folder, in a folder below it, absolute, in two
# folders, relative and absolute together, with '.', '..' and doubled '/'
# steps, with ".BMP", ".Bmp", a second ".bmp" or ".BMP", or no extension,
# in a folder named '~', there or made in the binary folder; an
# OUTPUT_DIRECTORY that begins with '~'), and checks
# that each listing holds the bytes of its own picture. Pictures of one
# name in different folders differ, so that one taken from the wrong folder
# shows.
# Usage: listing_spellings_check.sh SOURCE_DIR PREFIX WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") prefix=$(realpath "$2") work=$(fresh_folder "$3")
project=$work/project binary=$work/build data=$source/tests/data
cp -r "$source/tests/consumer_spellings" "$project"
mkdir "$project/art" "$project/other"
cp "$data/arrow_16x8.bmp" "$project/ship.bmp"
cp "$data/wide_136x2.bmp" "$project/art/ship.bmp"
cp "$data/strip_20x3.bmp" "$project/art/flag.BMP"
cp "$data/arrow_16x8.bmp" "$project/art/mixed.Bmp"
cp "$data/strip_20x3.bmp" "$project/art/twice.bmp.bmp"
cp "$data/wide_136x2.bmp" "$project/art/bare"
cp "$data/strip_20x3.bmp" "$project/art/ship.BMP.bmp"
# The folder '~' in the project, and a home folder whose ship.bmp differs.
mkdir "$project/~" "$work/home"
cp "$data/strip_20x3.bmp" "$project/~/ship.bmp"
cp "$data/arrow_16x8.bmp" "$work/home/ship.bmp"
cp "$data/arrow_16x8.bmp" "$project/other/flag.bmp"

configured "$binary.log" env HOME="$work/home" cmake -S "$project" -B "$binary" -DCMAKE_PREFIX_PATH="$prefix"
built "$binary.log" cmake --build "$binary"
checked=0
while read -r listing expected; do
    cmp -s "$binary/$listing" "$data/$expected.s" || fail_and_go_on "$listing is not the listing of $expected"
    checked=$((checked + 1))
done <<'PAIRS'
in_the_folder/ship.s arrow_16x8
in_a_folder/ship.s wide_136x2
in_a_folder/flag.s strip_20x3
absolute/ship.s wide_136x2
absolute/flag.s strip_20x3
two_folders/ship.s wide_136x2
two_folders/flag.s arrow_16x8
absolute_two_folders/ship.s arrow_16x8
absolute_two_folders/flag.s arrow_16x8
mixed/ship.s wide_136x2
mixed/flag.s arrow_16x8
steps/ship.s wide_136x2
steps/flag.s arrow_16x8
steps/mixed.s arrow_16x8
extensions/mixed.s arrow_16x8
extensions/twice.bmp.s strip_20x3
extensions/bare.s wide_136x2
both_extensions/ship.s wide_136x2
both_extensions/ship.BMP.s strip_20x3
tilde_alone/ship.s strip_20x3
tilde_beside/ship.s strip_20x3
tilde_beside/flag.s arrow_16x8
~/tilde_output/ship.s arrow_16x8
tilde_made/made.s arrow_16x8
PAIRS
[ "$checked" = 24 ] || fail "checked $checked listings, not 24"
[ ! -e "$work/home/tilde_output" ] || fail_and_go_on "OUTPUT_DIRECTORY ~/tilde_output went into the home folder"
exit_if_failed
echo "ok: every spelling of a picture's path converted its own picture"
