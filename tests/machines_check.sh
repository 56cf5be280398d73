#!/bin/sh
# Checks cmake/machines.txt, which the toolchain files, CI and the release
# read: every line has its six fields; every machine but this one has its
# toolchain file, which names that machine; no two released machines share
# an archive name or a Debian architecture (of the one or more each names),
# which would make one release file overwrite another; the release files
# the table makes are those the README promises; and the runner of a line
# that names a CPU plays it.
# Usage: machines_check.sh SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
lib_root=$(realpath "$1")
. "$lib_root/tools/lib.sh"

machines | awk 'NF != 6 { print "FAIL cmake/machines.txt: \"" $0 "\" has " NF " fields, not 6"; bad = 1 } END { exit bad }' ||
    exit 1
cross_machines | while read -r triple _; do
    toolchain=$lib_root/cmake/$triple.cmake
    [ -f "$toolchain" ] || fail "$triple has no toolchain file cmake/$triple.cmake"
    grep -qx "set(cross_triple $triple)" "$toolchain" || fail "cmake/$triple.cmake does not set cross_triple to $triple"
done
for column in 5 6; do
    repeated=$(released_machines | awk -v c="$column" '{ print $c }' | tr , '\n' | sort | uniq -d)
    [ -z "$repeated" ] || fail "two released machines share $repeated: their release files would have one name"
done
echo "ok   every machine has its fields and its toolchain file, and each release file its own name"

# The release files the table makes (as tools/release.sh names them) are
# those the README's Install section promises.
table=$({
    released_machines | while read -r _ _ _ _ archive architectures; do
        echo "bmp_byte_table-1.0.0-$archive.tar.gz"
        for architecture in $(echo "$architectures" | tr , ' '); do
            echo "bmp-byte-table_1.0.0_$architecture.deb"
        done
    done
    echo bmp_byte_table-1.0.0-x86_64-windows.zip
    echo bmp_byte_table-1.0.0.tar.gz
    echo SHA256SUMS
} | sort) || fail "the machines table cannot be read"
[ -n "$table" ] || fail "the machines table names no release file"
readme=$(sh "$lib_root/tests/readme_release_files.sh" "$lib_root/README.md" 1.0.0) ||
    fail "the README's release files cannot be read"
[ -n "$readme" ] || fail "the README's Install section names no release file"
[ "$table" = "$readme" ] ||
    fail "the machines table makes $(echo "$table" | tr '\n' ' ')but the README promises $(echo "$readme" | tr '\n' ' ')"
echo "ok   the release files the table makes are the README's"

# A machine's runner plays the CPU its line names: the 32-bit ARM line's
# ARM1176 refuses a program made for ARMv7 (Debian's armhf), which qemu's
# default CPU runs.
machines | while read -r triple _ qemu cpu _ _; do
    [ "$cpu" = arm1176 ] || continue
    if ! command -v arm-linux-gnueabihf-gcc >/dev/null || ! command -v "$qemu" >/dev/null; then
        [ "${CI:-}" != true ] || fail "arm-linux-gnueabihf-gcc or $qemu not found: CI installs them"
        echo "skip the ARM1176 check: arm-linux-gnueabihf-gcc or $qemu not found (Debian: gcc-arm-linux-gnueabihf qemu-user-static)"
        continue
    fi
    program=${TMPDIR:-/tmp}/machines_check.$$.armv7
    printf 'int main(void) { return 0; }\n' | arm-linux-gnueabihf-gcc -static -O2 -x c -o "$program" - ||
        fail "arm-linux-gnueabihf-gcc made no program"
    # shellcheck disable=SC2046 # the runner is a command and its arguments
    "$qemu" "$program" || { rm -f "$program"; fail "$qemu does not run an ARMv7 program at all"; }
    runner=$(runner_of "$triple" "$qemu" "$cpu") || fail "runner_of failed"
    # shellcheck disable=SC2086 # the runner is a command and its arguments
    if $runner "$program" 2>/dev/null; then
        rm -f "$program"
        fail "$triple's runner ($runner) runs an ARMv7 program: it does not play an ARM1176"
    fi
    rm -f "$program"
    echo "ok   $triple's runner plays an ARM1176: it refuses an ARMv7 program"
done
