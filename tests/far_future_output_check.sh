#!/bin/sh
# An existing output dated after 2038, the last second a 32-bit time_t
# holds, is replaced by a rename like any other output (it becomes another
# file, with another inode), not written in place: the program must see
# such a file's times, and an inode number above 2^32, as XFS and network
# file systems give, however many bits its machine has.
# Usage: far_future_output_check.sh WORK_DIR PICTURE EXPECTED_LISTING PROGRAM [EMULATOR...]
set -eu
. "$(dirname "$0")/lib.sh"
work=$(fresh_folder "$1") picture=$2 expected=$3
shift 3
out=$work/out.s
printf 'old listing\n' >"$out"
touch -d '2040-01-01 00:00:00 UTC' "$out"
before=$(stat -c %i "$out")
"$@" "$picture" "$out" || fail "the run failed"
cmp -s "$out" "$expected" || fail "the output is not the listing"
[ "$(stat -c %i "$out")" != "$before" ] || fail "an output dated 2040 was written in place, not replaced"
echo "ok   an output dated 2040 is replaced"
