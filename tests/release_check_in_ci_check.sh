#!/bin/sh
# Checks that tests/release_check.sh, run as CI runs it (CI=true), fails
# where wine is missing, rather than skip the Windows program's check: run
# with a PATH of every command but wine, it must stop at once, saying so.
# Usage: release_check_in_ci_check.sh SOURCE_DIR WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1")
work=$(fresh_folder "$2")
path_without "$work/bin" wine wine64
status=0
output=$(PATH=$work/bin CI=true sh "$source/tests/release_check.sh" "$work/no_release" "$work/no_program" \
    "$work/no_picture" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without wine, in CI: status $status, $output"
case $output in
*"wine not found"*) echo "ok   without wine, the release check fails in CI, saying so" ;;
*) fail "without wine, in CI, the release check does not say wine is missing: $output" ;;
esac
