#!/bin/sh
# Checks what tools/release.sh does before it builds anything: --help prints
# its usage, and a working tree with changes the commit does not hold (a
# changed file, a new one) is refused, naming each, with nothing made.
# Usage: release_script_check.sh SOURCE_DIR WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1")
need git
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || skip "$source is not a git working tree"
work=$(fresh_folder "$2")

help=$(bash "$source/tools/release.sh" --help) || fail "--help exited with $?"
case $help in "usage: tools/release.sh DIR"*) ;; *) fail "--help printed: $help" ;; esac
echo "ok   --help prints the usage"

git clone -q "$source" "$work/clone"
printf 'a change\n' >>"$work/clone/README.md"
printf 'new\n' >"$work/clone/new_file.txt"
status=0
message=$(bash "$work/clone/tools/release.sh" "$work/release" 2>&1) || status=$?
[ "$status" = 1 ] || fail "a working tree with changes: status $status, $message"
printf '%s\n' "$message" | grep -q "README.md" && printf '%s\n' "$message" | grep -q "new_file.txt" ||
    fail "the refusal does not name both changes: $message"
[ ! -e "$work/release" ] || fail "the refusal made $work/release"
echo "ok   a working tree with changes is refused, naming them, with nothing made"
