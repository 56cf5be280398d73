#!/bin/sh
# Run after the rest of the suite: fails if a test's run of the program left
# one of the machine's devices replaced by a file, or removed. Tests hand the
# program devices of their own; this catches one that did not, before every
# later user of the machine fails far from the cause. /dev/null is on every
# system; /dev/full, where the system has it.
# Usage: system_devices_check.sh [DEVICE...]   (/dev/null and /dev/full)
[ $# != 0 ] || set -- /dev/null /dev/full
status=0
for device in "$@"; do
    if [ -c "$device" ] || { [ "$device" = /dev/full ] && [ ! -e "$device" ] && [ ! -L "$device" ]; }; then
        continue
    fi
    if [ -e "$device" ] || [ -L "$device" ]; then
        echo "$device is no longer a character device: a test of this suite replaced it."
    else
        echo "$device is missing: a test of this suite removed it."
    fi
    echo "Make it again as root (/dev/null: mknod -m 666 /dev/null c 1 3; /dev/full: c 1 7)," \
        "then find the test that names it as an output."
    status=1
done
exit $status
