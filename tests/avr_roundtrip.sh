#!/bin/sh
# Assembles the listing of a picture with GNU as for AVR and checks that the
# object's bytes are exactly the picture's stored rows, without padding.
# Usage: avr_roundtrip.sh PROGRAM PICTURE.bmp WORK_DIR
set -eu
program=$1 picture=$2 work=$3
mkdir -p "$work"

# Little-endian 32-bit field of the picture at a byte offset.
field() { od -An -t d4 -j "$1" -N 4 "$picture" | tr -d ' '; }
width=$(field 18)
height=$(field 22)
[ "$height" -lt 0 ] && height=$((-height))
row_bytes=$(((width + 7) / 8))
row_stride=$(((width + 31) / 32 * 4))

: >"$work/expected.bin"
row=0
while [ "$row" -lt "$height" ]; do
    dd if="$picture" bs=1 skip=$((62 + row * row_stride)) count="$row_bytes" status=none >>"$work/expected.bin"
    row=$((row + 1))
done

"$program" "$picture" "$work/table.s"
avr-as -o "$work/table.o" "$work/table.s"
avr-objcopy -O binary -j .text "$work/table.o" "$work/table.bin"
cmp "$work/expected.bin" "$work/table.bin"
echo "avr-as took $(wc -c <"$work/table.bin") bytes, the picture's rows exactly"
