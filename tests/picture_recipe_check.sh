#!/bin/sh
# Runs one of docs/pictures.md's and the README's recipes (pictures/TOOL.sh)
# on each picture tests/picture_rows.py makes, converts what it writes, and
# checks that the listing holds the picture's rows: line 1 its top row, a
# set bit for each dark pixel. The ImageMagick recipe also runs after the
# README's glyph column command, on a strip of glyphs.
# Usage: picture_recipe_check.sh SOURCE_DIR PROGRAM WORK_DIR TOOL
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") program=$(realpath "$2") tool=$4
test_name=$tool
case $tool in
imagemagick) need convert ;;
graphicsmagick) need gm ;;
netpbm) need pngtopnm ;;
pillow) ;;
ffmpeg) need ffmpeg ;;
gimp) need gimp ;;
*) fail "no such recipe" ;;
esac

work=$(fresh_folder "$3")
mkdir "$work/bin"
# A python3 with Pillow first on the PATH: the pictures and their rows
# need it too.
sh "$source/tests/pillow_python.sh" "$work/bin" || exit $?
PATH=$work/bin:$PATH
sh "$source/tests/extract_snippets.sh" "$work/snippets" "$source/README.md" "$source"/docs/*.md
recipe=$work/snippets/pictures/$tool.sh
[ -f "$recipe" ] || fail "the documents give no pictures/$tool.sh"
rows() {
    python3 "$source/tests/picture_rows.py" "$@"
}
mkdir "$work/pictures"
rows make "$work/pictures" || fail "picture_rows.py could not make the pictures"

# Runs the recipe in a folder holding picture.png and checks its listing
# against the rows worked out from the picture itself (rows ROWS_COMMAND).
# Both sides come from picture_rows.py, whose failure (and an empty answer)
# fails the check: two empty answers would otherwise be equal.
check() {  # picture name, rows command, the picture it reads
    folder=$work/$1
    expected=$(rows "$2" "$3") || fail "$1: picture_rows.py $2 failed"
    [ -n "$expected" ] || fail "$1: picture_rows.py $2 gave no rows"
    mkdir "$folder"
    cp "$work/pictures/$1.png" "$folder/picture.png"
    (cd "$folder" && sh "$recipe") >"$folder/log" 2>&1 || { cat "$folder/log"; fail "$1: the recipe failed"; }
    "$program" "$folder/picture.bmp" "$folder/picture.s" || fail "$1: the program refused what the recipe wrote"
    listed=$(rows listing "$folder/picture.s") || fail "$1: picture_rows.py listing failed"
    [ "$listed" = "$expected" ] ||
        fail "$1: the listing holds $(echo "$listed" | tr '\n' ' '), not $(echo "$expected" | tr '\n' ' ')"
    echo "ok   $tool, $1"
}
for picture in all_white all_black black_on_white colour_on_colour transparent_background grey_ramp; do
    check "$picture" rows "$work/pictures/$picture.png"
done
if [ "$tool" = imagemagick ]; then
    (cd "$work/pictures" && cp glyph_strip.png strip.png && sh "$work/snippets/pictures/glyph_column.sh")
    mv "$work/pictures/picture.png" "$work/pictures/glyph_column.png"
    check glyph_column column "$work/pictures/glyph_strip.png"
fi
