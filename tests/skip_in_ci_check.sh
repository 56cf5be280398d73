#!/bin/sh
# A GoogleTest test that cannot run here (SKIP_OR_FAIL_IN_CI) fails under
# CI=true, saying why, and skips with its reason elsewhere.
# Usage: skip_in_ci_check.sh SKIP_IN_CI_TEST WORK_DIR
set -eu
. "$(dirname "$0")/lib.sh"
program=$1
work=$(fresh_folder "$2")
run_it() {  # CI's value, log
    status=0
    CI=$1 "$program" >"$2" 2>&1 || status=$?
}
run_it true "$work/ci.log"
[ "$status" != 0 ] || { cat "$work/ci.log"; fail "under CI=true the skip passed"; }
grep -q "CI=true, where every check must run, but this one would skip: the machine lacks what it needs" "$work/ci.log" ||
    { cat "$work/ci.log"; fail "under CI=true the failure does not say why"; }
echo "ok   under CI=true a skip fails, with its reason"
run_it "" "$work/plain.log"
[ "$status" = 0 ] || { cat "$work/plain.log"; fail "without CI, the skip failed (status $status)"; }
grep -q '^\[  SKIPPED \] skip_in_ci\.a_test_that_cannot_run_here' "$work/plain.log" ||
    { cat "$work/plain.log"; fail "without CI, the test did not skip"; }
echo "ok   without CI it skips"
