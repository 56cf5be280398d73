#!/bin/sh
# Runs what the README tells a user to run, from its own text: the Quick
# start in a copy of this working copy, the picture command on the example
# picture, and the make example in examples/game with avr-as after the
# Quick start, each as pasted. Checks that the
# README's test command is the one CI runs, and that every path, link,
# option and CMake name that the README and docs/ give exists. (The CMake
# projects are built by readme_project_check.sh.)
# Usage: docs_check.sh SOURCE_DIR WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1")
need convert pngtopnm avr-as make
work=$(fresh_folder "$2")
mkdir "$work/bin"
# A python3 with Pillow first on the PATH.
sh "$source/tests/pillow_python.sh" "$work/bin" || exit $?
PATH=$work/bin:$PATH
documents="$source/README.md $(ls "$source"/docs/*.md)"
# shellcheck disable=SC2086 # the documents' paths hold no spaces
sh "$source/tests/extract_snippets.sh" "$work/snippets" $documents
snippets=$work/snippets

# The test command is CI's own. An empty one (a renamed marker) would match
# any blank line of .ci/run.
test_command=$(cat "$snippets/commands/tests.sh") || fail "the README gives no commands/tests.sh"
[ -n "$test_command" ] || fail "the README's commands/tests.sh is empty"
grep -qxF "$test_command" "$source/.ci/run" || fail "the README's test command is not the one .ci/run runs"
echo "ok   the README's test command is the one CI runs"

# The Quick start, pasted into a shell in a fresh copy.
clone=$work/clone
mkdir "$clone"
(cd "$source" && tar -cf - --exclude='./build*' --exclude=./.git .) | (cd "$clone" && tar -xf -)
(cd "$clone" && sh "$snippets/commands/quick_start.sh") >"$work/quick_start.log" 2>&1 ||
    { cat "$work/quick_start.log"; fail "the Quick start's command"; }
[ "$(head -n 1 "$clone/digits.s")" = "; 10 sprites" ] || fail "the Quick start made no listing of ten sprites"
[ ! -e "$clone/build/tests" ] || fail "the Quick start built the tests"
program=$clone/build/bmp_byte_table
echo "ok   the Quick start builds the program alone and converts the example"

# The README's picture command on the example picture, the PNG of
# examples/digits.bmp: the same listing. (Every recipe, on pictures of every
# kind: picture_recipe_check.sh.)
pictures=$work/pictures
mkdir "$pictures"
cp "$source/examples/digits.png" "$pictures/picture.png"
(cd "$pictures" && sh "$snippets/pictures/imagemagick.sh") >"$pictures/log" 2>&1 ||
    { cat "$pictures/log"; fail "the README's picture command"; }
"$program" "$pictures/picture.bmp" "$pictures/picture.s" || fail "the README's picture command made a picture the program refuses"
cmp "$pictures/picture.s" "$clone/digits.s" || fail "the README's picture command made another listing of examples/digits.png than digits.bmp's"
# docs/pictures.md's case of a plain save: a 1-bit file with the newer header.
(cd "$pictures" && convert picture.png -monochrome picture.bmp)
set +e
message=$("$program" "$pictures/picture.bmp" "$pictures/picture.s")
status=$?
set -e
[ "$status" = 1 ] && [ "$message" = "Incorrect format of input file $pictures/picture.bmp,
  must be 1-bit uncompressed." ] || fail "-monochrome's picture was not refused as docs/pictures.md says: $message"
echo "ok   the README's picture command makes digits.bmp's listing of examples/digits.png; -monochrome's picture is refused"

# The make example as pasted after the Quick start: the Makefile saved in
# examples/game, and the README's command run in the copy's top folder.
game=$clone/examples/game
cp "$snippets/make/Makefile" "$game/"
# The code of a user's that reads a table: an instruction not every AVR has.
printf '\tlpm r24, Z+\n' >>"$game/game.s"
(cd "$clone" && sh "$snippets/commands/make_example.sh") >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; fail "the make example"; }
[ -f "$game/game.o" ] || fail "the make example made no game.o"
cmp "$game/sprites.s" "$source/tests/data/arrow_16x8.s" || fail "make converted sprites.png wrongly"
cmp "$game/font.s" "$clone/digits.s" || fail "make converted font.png wrongly"
echo "ok   the make example converts examples/game's pictures and assembles"

# Every path, link and name the documents give exists.
missing=""
for document in $documents; do
    folder=$(dirname "$document")
    # Paths of this repository, in backticks or as they stand in commands.
    # (Not the tail of a longer path, such as PREFIX/lib/cmake/bmp_byte_table.)
    for path in $(grep -o '\(^\|[^A-Za-z0-9_./-]\)\(src\|tests\|cmake\|examples\|docs\|bench\|fuzz\|man\|tools\|\.ci\)/[A-Za-z0-9_./-]*[A-Za-z0-9_]' \
                      "$document" | sed 's|^[^a-z.]||' | sort -u); do
        case $path in */data/NAME* | *PREFIX* | *TRIPLE*) continue ;; esac
        [ -e "$source/$path" ] || missing="$missing $(basename "$document"):$path"
    done
    for link in $(grep -o '](\([^)#]*\)' "$document" | sed 's/^](//' | grep -v '^https\?:' | sort -u); do
        [ -e "$folder/$link" ] || missing="$missing $(basename "$document"):link:$link"
    done
    for name in $(grep -o 'BMP_BYTE_TABLE_[A-Z0-9_]*[A-Z0-9]' "$document" | sort -u); do
        grep -rqw "$name" "$source/CMakeLists.txt" "$source/CMakePresets.json" "$source/cmake" \
            "$source/tests/CMakeLists.txt" "$source/src" || missing="$missing $(basename "$document"):$name"
    done
    for name in $(grep -o '`bmp_byte_table\(_[a-z_]*[a-z]\|::[a-z_]*\)`' "$document" | tr -d '`' | sort -u); do
        grep -rqF "$name" "$source/CMakeLists.txt" "$source/cmake" "$source/fuzz" "$source/tests/CMakeLists.txt" ||
            missing="$missing $(basename "$document"):$name"
    done
    for preset in $(grep -o -- '--preset [a-z0-9]*' "$document" | cut -d' ' -f2 | sort -u); do
        grep -q "\"name\": \"$preset\"" "$source/CMakePresets.json" || missing="$missing $(basename "$document"):preset:$preset"
    done
done
[ -z "$missing" ] || fail "named in the documents but not there:$missing"
echo "ok   every path, link, option, target and preset the documents name exists"
