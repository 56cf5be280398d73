#!/bin/sh
# Checks cmake/machines.txt, which the toolchain files, CI and the release
# read: every line has its six fields; every machine but this one has its
# toolchain file, which names that machine; no two released machines share
# an archive name or a Debian architecture (of the one or more each names),
# which would make one release file overwrite another.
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
