#!/bin/sh
# Checks a built Linux program for the protections Debian's hardening-check
# looks for, read off the ELF file: a position-independent executable,
# read-only relocations bound at start, the stack protector, at least one
# fortified libc call, and a stack that is not executable.
# Usage: hardening_check.sh PROGRAM
set -eu
. "$(dirname "$0")/lib.sh"
program=$1
headers=$(readelf -W -h -l -d "$program")
symbols=$(readelf -W --dyn-syms "$program")
require() {  # description, then a command that must succeed
    what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        fail_and_go_on "$what"
    fi
}
has() { printf '%s\n' "$1" | grep -Eq "$2"; }

require "position-independent executable" has "$headers" 'Type: +DYN '
require "read-only relocations (RELRO)" has "$headers" '^ +GNU_RELRO '
require "immediate binding (BIND_NOW)" has "$headers" '\((FLAGS|FLAGS_1)\) +.*\bNOW\b|\(BIND_NOW\)'
require "stack protector (__stack_chk_fail)" has "$symbols" ' __stack_chk_fail(@|$)'
require "fortified libc calls (a _chk function)" has "$(printf '%s\n' "$symbols" | grep -v __stack_chk_fail)" ' __[a-z_]+_chk(@|$)'
require "non-executable stack" has "$headers" '^ +GNU_STACK( +[^ ]+){5} +RW +'
exit_if_failed
