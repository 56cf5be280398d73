#!/bin/sh
# Assembles the listing of a picture with a real assembler and checks that
# the object's bytes are exactly the picture's stored rows, without padding.
# Usage: assembler_roundtrip.sh ASSEMBLER PROGRAM PICTURE.bmp WORK_DIR
# ASSEMBLER is one of avr, z80, m68hc11, m68hc12, sdas8051, sdasz80,
# sdas6808, sdasstm8, sdasgb. Exits 77 (skipped) when it is not installed.
set -eu
. "$(dirname "$0")/lib.sh"
assembler=$1 program=$2 picture=$3 work=$4
mkdir -p "$work"

# The commands each assembler needs.
case $assembler in
avr) tools="avr-as avr-objcopy" ;;
z80) tools="z80-unknown-coff-as z80-unknown-coff-objcopy" ;;
m68hc11 | m68hc12) tools="m68hc11-as m68hc11-objcopy" ;;
sdas8051) tools="sdas8051 sdld sdobjcopy" ;;
sdas*) tools="$assembler sdld${assembler#sdas} sdobjcopy" ;;
*) echo "unknown assembler $assembler" && exit 2 ;;
esac
# shellcheck disable=SC2086 # the commands' names hold no spaces
need $tools

stored_rows "$picture" >"$work/expected.bin"

"$program" "$picture" "$work/table.s"
cd "$work"
case $assembler in
avr)
    avr-as -o table.o table.s
    avr-objcopy -O binary -j .text table.o table.bin
    ;;
z80)
    z80-unknown-coff-as -o table.o table.s
    z80-unknown-coff-objcopy -O binary -j .text table.o table.bin
    ;;
m68hc11 | m68hc12)
    m68hc11-as "-$assembler" -o table.o table.s
    m68hc11-objcopy -O binary -j .text table.o table.bin
    ;;
sdas*)
    # SDCC's assemblers write relocatable records: linked into Intel hex at
    # address 0, then made plain bytes.
    set -- $tools
    "$1" -o table.rel table.s
    "$2" -i table.ihx table.rel >/dev/null
    sdobjcopy -I ihex -O binary table.ihx table.bin
    ;;
esac
cmp expected.bin table.bin
echo "$assembler took $(wc -c <table.bin) bytes, the picture's rows exactly"
