#!/bin/sh
# Runs one of docs/pictures.md's and the README's recipes (pictures/TOOL.sh)
# on each picture tests/picture_rows.py makes (every kind of file and pixel
# a user's tool saves), converts what it writes, and checks that the
# listing holds the rows worked out from the pixels put into the picture:
# line 1 its top row, a set bit for each dark pixel. A kind of file the
# recipe does not take must fail it, with no file of its own left. Each recipe
# also runs on what the README's glyph column command writes. PART K/N
# checks every Nth picture from the Kth on, so that a slow recipe's
# pictures can be checked by N tests side by side.
# Usage: picture_recipe_check.sh SOURCE_DIR PROGRAM WORK_DIR TOOL [PART]
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1") program=$(realpath "$2") tool=$4 part=${5:-1/1}
test_name=$tool
part_number=${part%/*} parts=${part#*/}
[ "$part_number" -ge 1 ] && [ "$part_number" -le "$parts" ] || fail "no such part: $part"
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
# The kinds of file a recipe does not take (docs/pictures.md says so; netpbm's
# takes PNG only), and none takes a file that is not a picture or one cut short.
case $tool in
graphicsmagick) refused=" transparent_colour associated_alpha associated_alpha_grey " ;;
netpbm) refused=" transparent_colour " ;;
ffmpeg) refused=" associated_alpha associated_alpha_grey " ;;
pillow) refused=" associated_alpha_grey " ;;
*) refused=" " ;;
esac
refused="$refused not_a_picture truncated truncated_jpeg truncated_gif "
printf 'first\nsecond\n' >"$work/two_lines"
mkdir "$work/pictures"
rows make "$work/pictures" || fail "picture_rows.py could not make the pictures"

# Runs the recipe in a folder holding the picture, named picture.EXT (the
# recipe's picture.png made picture.EXT, as a user would), and checks its
# listing against EXPECTED, the rows the picture's pixels give. An empty
# EXPECTED fails the check: two empty answers would otherwise be equal.
checked=0
check() {  # name, picture file, expected rows
    checked=$((checked + 1))
    [ $(((checked - 1) % parts + 1)) = "$part_number" ] || return 0
    folder=$work/$1
    [ -n "$3" ] || fail "$1: no rows to expect"
    mkdir "$folder"
    extension=${2##*.}
    cp "$2" "$folder/picture.$extension"
    sed "s/picture\.png/picture.$extension/g" "$recipe" >"$folder/recipe.sh"
    # Run as in a loop of "while read" over two lines: the recipe must
    # leave its standard input to the loop.
    status=0 line=
    {
        read -r line
        (cd "$folder" && sh recipe.sh) >"$folder/log" 2>&1 || status=$?
        read -r line || line=
    } <"$work/two_lines"
    [ "$line" = second ] || fail_and_go_on "$1: the recipe read its standard input (it left \"$line\")"
    kinds=$refused
    case $tool.$extension in
    netpbm.png) ;;
    netpbm.*) kinds="$kinds $1 " ;;
    esac
    case $status$kinds in
    0*" $1 "*)
        fail_and_go_on "$1: the recipe took a kind of file it does not take" ;;
    0*)
        if ! "$program" "$folder/picture.bmp" "$folder/picture.s"; then
            fail_and_go_on "$1: the program refused what the recipe wrote"
        elif ! listed=$(rows listing "$folder/picture.s"); then
            fail_and_go_on "$1: picture_rows.py listing failed"
        elif [ "$listed" != "$3" ]; then
            fail_and_go_on "$1: the listing holds $(echo "$listed" | tr '\n' ' '), not $(echo "$3" | tr '\n' ' ')"
        else
            echo "ok   $tool, $1"
        fi ;;
    *" $1 "*)
        files=$(ls -A "$folder") || fail "$folder cannot be listed"
        left=$(printf '%s\n' "$files" | grep -v -x -e "picture.$extension" -e recipe.sh -e log) || left=""
        if [ -n "$left" ]; then
            fail_and_go_on "$1: the recipe failed and left $(echo "$left" | tr '\n' ' ')"
        else
            echo "ok   $tool refuses $1 (status $status): $(grep -v '^$' "$folder/log" | head -n 1)"
        fi ;;
    *)
        sed 's/^/    /' "$folder/log"
        fail_and_go_on "$1: the recipe failed (status $status)" ;;
    esac
}
for expected_rows in "$work"/pictures/*.rows; do
    name=$(basename "$expected_rows" .rows)
    [ "$name" != glyph_strip ] || continue
    expected=$(cat "$expected_rows")
    for file in "$work/pictures/$name".png "$work/pictures/$name".jpg "$work/pictures/$name".gif \
        "$work/pictures/$name".tif; do
        [ ! -e "$file" ] || check "$name" "$file" "$expected"
    done
done
echo "not a picture" >"$work/pictures/not_a_picture.png"
check not_a_picture "$work/pictures/not_a_picture.png" "no rows"

# The README's glyph column command, then the recipe.
need convert
(cd "$work/pictures" && cp glyph_strip.png strip.png && sh "$work/snippets/pictures/glyph_column.sh") ||
    fail "the glyph column command failed"
mv "$work/pictures/picture.png" "$work/pictures/glyph_column.png"
expected=$(rows column "$work/pictures/glyph_strip.rows") || fail "picture_rows.py column failed"
check glyph_column "$work/pictures/glyph_column.png" "$expected"
# The rest is the README's, whose commands are ImageMagick's.
if [ "$tool" != imagemagick ]; then
    exit_if_failed
    exit 0
fi

# The README's make rules, from a PNG to its listing, for every PNG above
# at once; a file that is not a picture stops make with no picture left.
made=$work/made
mkdir "$made"
cp "$work/snippets/make/Makefile" "$made/"
# Its rule's command is the README's, on $< and $@ (the rule's own failure
# removes the picture: .DELETE_ON_ERROR).
rule=$(sed -n 's/^\tconvert /convert /p' "$made/Makefile" | sed 's/\$</picture.png/g; s/\$@/picture.bmp/g')
command=$(sed 's/ || { rm -f picture.bmp; false; }$//' "$work/snippets/pictures/imagemagick.sh")
[ -n "$rule" ] && [ "$rule" = "$command" ] || fail "the README's make rule does not run its command: $rule"
echo "ok   the README's make rule runs its command"
targets=
for picture in "$work"/pictures/*.png; do
    name=$(basename "$picture" .png)
    case $name in glyph_strip | glyph_column | strip | not_a_picture | truncated) continue ;; esac
    cp "$picture" "$made/"
    targets="$targets $name.s"
done
[ -n "$targets" ] || fail "no pictures for the make rules"
failures_before=$failures
# shellcheck disable=SC2086 # the names hold no spaces
make -C "$made" -j 4 BMP_BYTE_TABLE="$program" $targets >"$made/log" 2>&1 ||
    { cat "$made/log"; fail "the make rules failed"; }
for target in $targets; do
    name=${target%.s}
    listed=$(rows listing "$made/$target") || fail "$name: picture_rows.py listing failed"
    [ -n "$listed" ] && [ "$listed" = "$(cat "$work/pictures/$name.rows")" ] ||
        fail_and_go_on "the make rules' $target holds $(echo "$listed" | tr '\n' ' ')"
done
[ "$failures" != "$failures_before" ] || echo "ok   the README's make rules make a listing of each picture"
cp "$work/pictures/not_a_picture.png" "$made/"
if make -C "$made" BMP_BYTE_TABLE="$program" not_a_picture.s >"$made/log" 2>&1; then
    fail "make took a file that is not a picture"
fi
[ ! -e "$made/not_a_picture.bmp" ] && [ ! -e "$made/not_a_picture.s" ] ||
    fail "the make rules left a picture or a listing of a file that is not a picture"
echo "ok   the README's make rules stop on a file that is not a picture"

# The largest picture the program takes: the README's command converts it
# or fails with no picture (Debian's policy is too small for it, as the
# README says), and with docs/pictures.md's policy of one's own converts it.
large=$work/large
mkdir "$large"
rows large "$large/picture.png" 10000 "$large/expected.bmp" || fail "picture_rows.py large failed"
"$program" "$large/expected.bmp" "$large/expected.s" || fail "the program refused the large picture's reference"
status=0
(cd "$large" && sh "$work/snippets/pictures/imagemagick.sh") >"$large/log" 2>&1 || status=$?
if [ "$status" = 0 ]; then
    if "$program" "$large/picture.bmp" "$large/picture.s" && cmp -s "$large/picture.s" "$large/expected.s"; then
        echo "ok   the README's command converts 10000 x 10000 under this machine's policy"
    else
        fail_and_go_on "the README's command converted 10000 x 10000 wrongly"
    fi
elif [ -e "$large/picture.bmp" ]; then
    fail_and_go_on "the README's command failed on 10000 x 10000 and left a picture.bmp"
else
    echo "ok   the README's command refuses 10000 x 10000 (status $status): $(head -n 1 "$large/log")"
fi
rm -f "$large/picture.bmp" "$large/picture.s"
(cd "$large" && . "$work/snippets/pictures/imagemagick_large.sh" && sh "$work/snippets/pictures/imagemagick.sh") \
    >"$large/log" 2>&1 || { cat "$large/log"; fail "the large picture's policy and the README's command failed"; }
"$program" "$large/picture.bmp" "$large/picture.s" || fail "the program refused the large picture's conversion"
cmp -s "$large/picture.s" "$large/expected.s" || fail "the large picture was converted wrongly"
echo "ok   with its own policy, the README's command converts 10000 x 10000"
exit_if_failed
