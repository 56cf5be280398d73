#!/bin/sh
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): prints, for each
# test that was skipped, why, as the test said it. A GoogleTest test says
# it on the line after "file:line: Skipped"; a script says "skip: REASON" as
# its last line before exiting 77.
# Usage: skip_reasons.sh BUILD_DIR
# The run's log, still under its temporary name while this runs
# (LastTest.log.tmp, or with a suffix after it: the newest).
log=$(ls -t "$1"/Testing/Temporary/LastTest.log.tmp* 2>/dev/null | head -n 1)
[ -n "$log" ] || log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
# ctest 4 keeps what this prints unless run with -V: written straight to
# ctest's own standard output where that can be reached, it shows either way.
if [ -w "/proc/$PPID/fd/1" ]; then
    exec >>"/proc/$PPID/fd/1"
fi
awk '
/^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; skipped = 0; last = "" }
/^<end of output>$/ { if (last ~ /^skip: /) { skipped = 1; reason = substr(last, 7) } }
{ if (after_skipped) { reason = $0; after_skipped = 0 } }
/: Skipped$/ { after_skipped = 1 }
/^Skip regular expression found in output/ { skipped = 1 }
/ end time: / { if (skipped) print "skipped " name ": " (reason == "" ? "(the test gave no reason)" : reason) }
{ last = $0 }
' "$log"
