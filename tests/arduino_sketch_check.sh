#!/bin/sh
# Builds examples/arduino_digits for an Arduino Uno with the commands the
# Arduino platform's own recipes (platform.txt of Debian's arduino-core-avr)
# give, as the Arduino tools run them, and checks that the sketch's .S
# object, and the linked program, hold the picture's rows exactly, and that
# the .S object's dependency file names the listing (the Arduino tools
# rebuild an object when a file its dependency file names changes).
# The listing is made by the command docs/assemblers.md gives.
# Usage: arduino_sketch_check.sh PROGRAM SOURCE_DIR WORK_DIR [PLATFORM_DIR]
set -eu
. "$(dirname "$0")/lib.sh"
program=$1 source=$2
work=$(fresh_folder "$3")
platform=${4:-/usr/share/arduino/hardware/arduino/avr}
need avr-gcc avr-g++ avr-gcc-ar avr-objcopy avr-nm
if [ ! -f "$platform/platform.txt" ]; then
    [ "${CI:-}" != true ] || fail "no Arduino AVR platform at $platform (Debian: arduino-core-avr): CI installs it"
    skip "no Arduino AVR platform at $platform (Debian: arduino-core-avr)"
fi

# A key's value: the build's own keys (those the Arduino tools set for
# each file, and the Uno's from boards.txt), else platform.txt's.
value() {  # key
    case $1 in
    source_file) printf %s "$source_file" ;;
    object_file) printf %s "$object_file" ;;
    object_files) printf '"%s" ' "$work"/sketch/*.o ;;
    archive_file) printf core.a ;;
    build.path) printf %s "$work" ;;
    build.project_name) printf sketch ;;
    build.arch) printf AVR ;;
    runtime.ide.version) printf 10600 ;;
    includes) printf '"-I%s" "-I%s"' "$platform/cores/arduino" "$platform/variants/standard" ;;
    build.mcu | build.f_cpu | build.board) sed -n "s/^uno\\.$1=//p" "$platform/boards.txt" ;;
    *) grep -q "^$1=" "$platform/platform.txt" || fail "platform.txt has no $1"
       sed -n "s/^$1=//p" "$platform/platform.txt" ;;
    esac
}
# Runs a recipe of platform.txt, its {key}s replaced, each value's own
# {key}s in turn.
run_recipe() {  # recipe key
    lib_text=$(value "$1")
    while :; do
        case $lib_text in *'{'*'}'*) ;; *) break ;; esac
        lib_key=${lib_text#*\{}
        lib_key=${lib_key%%\}*}
        lib_text=${lib_text%%\{"$lib_key"\}*}$(value "$lib_key")${lib_text#*\{"$lib_key"\}}
    done
    eval "$lib_text"
}

# The listing made by docs/assemblers.md's command, in a copy of the
# examples; the sketch as the Arduino tools lay it out: its folder copied
# into the build's, its .ino made C++ that includes Arduino.h.
sh "$(dirname "$0")/extract_snippets.sh" "$work/snippets" "$source/docs/assemblers.md"
[ -s "$work/snippets/commands/arduino_listing.sh" ] || fail "docs/assemblers.md gives no commands/arduino_listing.sh"
mkdir "$work/bin" "$work/copy"
ln -s "$(realpath "$program")" "$work/bin/bmp_byte_table"
cp -R "$source/examples" "$work/copy/"
(cd "$work/copy" && PATH=$work/bin:$PATH sh "$work/snippets/commands/arduino_listing.sh") ||
    fail "docs/assemblers.md's command to make the listing"
cp -R "$work/copy/examples/arduino_digits" "$work/sketch"
{
    echo '#include <Arduino.h>'
    echo "#line 1 \"$work/sketch/arduino_digits.ino\""
    cat "$work/sketch/arduino_digits.ino"
} >"$work/sketch/arduino_digits.ino.cpp"
stored_rows "$source/examples/digits.bmp" >"$work/expected.bin"
[ -s "$work/expected.bin" ] || fail "no rows read from examples/digits.bmp"

source_file=$work/sketch/glyphs.S object_file=$work/sketch/glyphs.S.o
run_recipe recipe.S.o.pattern
source_file=$work/sketch/arduino_digits.ino.cpp object_file=$work/sketch/arduino_digits.ino.cpp.o
run_recipe recipe.cpp.o.pattern

test_name="the .S object"
avr-objcopy -O binary -j .progmem.data "$work/sketch/glyphs.S.o" "$work/object.bin"
cmp "$work/expected.bin" "$work/object.bin" || fail_and_go_on "its flash data are not the picture's rows"
grep -qF "$work/sketch/digits.s" "$work/sketch/glyphs.S.d" || fail_and_go_on "its dependency file does not name the listing"

# The core: every file of it this compiler compiles, in one archive. Debian
# 12's avr-gcc 5.4 does not compile WString.cpp, which the sketch does not
# use: the link says so where a file it needs is missing.
mkdir "$work/core"
for source_file in "$platform"/cores/arduino/*.c "$platform"/cores/arduino/*.cpp; do
    object_file=$work/core/${source_file##*/}.o
    case $source_file in *.c) recipe=recipe.c.o.pattern ;; *) recipe=recipe.cpp.o.pattern ;; esac
    if run_recipe $recipe >"$object_file.log" 2>&1; then
        run_recipe recipe.ar.pattern
    else
        echo "left out of the core, which this compiler does not compile: ${source_file##*/}"
    fi
done
run_recipe recipe.c.combine.pattern

test_name="the linked sketch"
start=$(avr-nm "$work/sketch.elf" | sed -n 's/^\([0-9a-f]*\) T digits$/\1/p')
end=$(avr-nm "$work/sketch.elf" | sed -n 's/^\([0-9a-f]*\) T digits_end$/\1/p')
[ -n "$start" ] && [ -n "$end" ] || fail "it has no digits and digits_end labels"
avr-objcopy -O binary -j .text "$work/sketch.elf" "$work/flash.bin"
dd if="$work/flash.bin" bs=1 skip=$((0x$start)) count=$((0x$end - 0x$start)) status=none >"$work/linked.bin"
cmp "$work/expected.bin" "$work/linked.bin" || fail_and_go_on "the flash between its labels is not the picture's rows"
exit_if_failed
echo "the sketch's .S object and its linked program hold the picture's $(wc -c <"$work/expected.bin") bytes exactly"
