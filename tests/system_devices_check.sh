#!/bin/sh
# Run after the rest of the suite: fails if a test's run of the program left
# one of the machine's devices replaced by a file. Tests hand the program
# devices of their own; this catches one that did not, before every later
# user of the machine fails far from the cause.
status=0
for device in /dev/null /dev/full; do
    if [ -e "$device" ] && [ ! -c "$device" ]; then
        echo "$device is no longer a character device: a test of this suite replaced it." \
            "Make it again as root (/dev/null: mknod -m 666 /dev/null c 1 3; /dev/full: c 1 7)," \
            "then find the test that names it as an output."
        status=1
    fi
done
exit $status
