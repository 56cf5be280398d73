#!/bin/sh
# Plants each fault of tests/faults.txt in a scratch copy of the tree, one
# at a time, builds what it touches and runs the tests it names: a fault is
# caught when one of them fails its own checks (a test that only ran out of
# time catches nothing). Before the first fault, and again once the last is
# taken out, every test any fault names runs (in one ctest run, side by
# side) and must pass, none skipped: so a caught fault is the fault's
# doing, and no fault left the tree or its build changed for good. A fault
# is taken out as the next one is planted, in one change and one build; its
# tests stop at their first failure, as being caught needs no more. A
# planted file gets the time of its planting, as an editor's save would,
# never one ahead. Prints one line a fault; fails when any is not caught
# (or a fault marked as changing nothing is), or cannot be planted.
# Usage: fault_check.sh SOURCE_DIR WORK_DIR [FAULTS_FILE]
set -eu
. "$(dirname "$0")/lib.sh"
source=$(realpath "$1")
faults=$(realpath "${3:-$source/tests/faults.txt}")
need git perl cmake ctest
work=$(fresh_folder "$2")
tree=$work/tree build=$work/build
jobs=$(nproc)

# The tree as it stands, uncommitted changes among it, as a repository of
# its own (the release script's tests need a clean working tree).
mkdir "$tree"
(cd "$source" && git ls-files -z -c -o --exclude-standard | xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$tree"
git -C "$tree" init -q
git -C "$tree" add -A
git -C "$tree" -c user.name=faults -c user.email=faults@example.invalid commit -q -m "as it stands"
as_it_stands=$(git -C "$tree" rev-parse HEAD) || fail "git rev-parse failed in $tree"
commit() {
    git -C "$tree" -c user.name=faults -c user.email=faults@example.invalid commit -q -a -m "$1"
}

# With the long tests, which some faults name.
configured "$work/configure.log" cmake -S "$tree" -B "$build" -DBMP_BYTE_TABLE_LONG_TESTS=ON
built "$work/build.log" cmake --build "$build" --parallel "$jobs"

# The faults, one a line: name, file, from, to, tests, expect, apart by tabs. The
# loops read them on descriptor 3, so that no test (ffmpeg reads keys from
# its standard input) takes the lines of the faults after it.
awk '
    function flush() {
        if (name != "") print name "\t" file "\t" from "\t" to "\t" tests "\t" (expect == "" ? "caught" : expect)
        name = expect = ""
    }
    /^#/ { next }
    /^$/ { flush(); next }
    { key = $1; value = $0; sub(/^[a-z]+ +/, "", value) }
    key == "fault" { name = value } key == "file" { file = value } key == "from" { from = value }
    key == "to" { to = value } key == "tests" { tests = value } key == "expect" { expect = value }
    END { flush() }
' "$faults" >"$work/faults.tsv"
count=$(wc -l <"$work/faults.tsv")
[ "$count" -gt 0 ] || fail "$faults holds no fault"

# Runs the tests a regular expression names, each stopping at its first
# failure and ctest at the first test that fails, as one is enough; their
# summary in the log.
run_tests() {  # log, regular expression
    run_status=0
    TESTS_STOP_AT_FIRST_FAILURE=1 ctest --test-dir "$build" -R "$2" -j "$jobs" --no-tests=error --output-on-failure \
        --stop-on-failure >"$1" 2>&1 || run_status=$?
    return "$run_status"
}
# The tests of a log that failed their own checks, by name: not those that
# ran out of time (ctest says "Timeout"), which found nothing.
failed_tests() {  # log
    sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (\(Failed\|SEGFAULT\|Subprocess aborted\|Child aborted\|Exception\))$/\1/p' "$1" | tr '\n' ' '
}
# Changes to a file land in a later second than the change before, so that
# what compares times in whole seconds (an install's copy) sees each; never
# in a second ahead of the clock, which a build would take as a file still
# to be made.
last_change=0
next_second() {
    while [ "$(date +%s)" -le "$last_change" ]; do
        sleep 0.1
    done
    last_change=$(date +%s)
}

# Every test any fault names, by number (ctest's regular expressions take
# few groups, too few for all of them as one); each fault's own must name
# at least one test.
tab=$(printf '\t')
cut -f5 "$work/faults.tsv" | sort -u >"$work/test_expressions"
ctest --test-dir "$build" -N >"$work/listed.log" 2>&1 || { cat "$work/listed.log"; fail "ctest cannot list the tests"; }
sed -n 's/^ *Test *#\([0-9]*\): \(.*\)$/\1 \2/p' "$work/listed.log" >"$work/test_names"
: >"$work/test_numbers"
while read -r expression <&3; do
    numbers=$(EXPRESSION=$expression awk '$2 ~ ENVIRON["EXPRESSION"] { print $1 }' "$work/test_names") ||
        fail "awk could not read $work/test_names"
    [ -n "$numbers" ] || fail "no test is named by $expression"
    echo "$numbers" >>"$work/test_numbers"
done 3<"$work/test_expressions"
all_tests=0,0,0,$(sort -un "$work/test_numbers" | paste -s -d ,)
# They all pass on the tree as it stands, and none is skipped.
all_tests_pass() {  # when
    all_status=0
    ctest --test-dir "$build" -I "$all_tests" -j "$jobs" --output-on-failure >"$work/all.log" 2>&1 || all_status=$?
    [ "$all_status" = 0 ] || { cat "$work/all.log"; fail "the tests the faults name fail $1"; }
    ! grep -q '\*\*\*Skipped' "$work/all.log" ||
        { grep 'Skipped\|skip' "$work/all.log"; fail "some tests the faults name are skipped here"; }
}
all_tests_pass "on the tree as it is"
echo "ok   the tests of all $count faults pass on the tree as it is"

not_caught=0 expected_not_caught=0 planted=""
while IFS=$tab read -r name file from to tests expect <&3; do
    [ -f "$tree/$file" ] || fail "\"$name\": there is no $file"
    case $expect in caught | "not caught") ;; *) fail "\"$name\": expect is \"$expect\", not \"not caught\"" ;; esac
    next_second
    # The fault before is taken out as this one goes in.
    [ -z "$planted" ] || git -C "$tree" checkout -q "$as_it_stands" -- "$planted"
    if ! FAULT_FROM=$from FAULT_TO=$to perl -0777 -i -pe '
            BEGIN { ($f, $t) = ($ENV{FAULT_FROM}, $ENV{FAULT_TO}); s/\\n/\n/g for $f, $t }
            $n = () = /\Q$f\E/g; s/\Q$f\E/$t/ if $n == 1;
            END { exit($n == 1 ? 0 : 3) }' "$tree/$file"; then
        fail "\"$name\": its text is not found once in $file"
    fi
    planted=$file
    commit "$name"
    if ! cmake --build "$build" --parallel "$jobs" >"$work/fault_build.log" 2>&1; then
        cat "$work/fault_build.log"
        fail "\"$name\" does not build: a fault must be one the tests see, not the compiler"
    fi
    started=$(date +%s)
    run_tests "$work/fault.log" "$tests" || true
    by=$(failed_tests "$work/fault.log")
    if [ -z "$by" ] && [ "$run_status" != 0 ]; then
        cat "$work/fault.log"
        echo "NOT CAUGHT  $name ($file): no test of $tests failed its checks, but the run did not pass"
        not_caught=$((not_caught + 1))
    elif [ -z "$by" ] && [ "$expect" = "not caught" ]; then
        echo "not caught  $name, as it changes nothing ($tests all pass)"
        expected_not_caught=$((expected_not_caught + 1))
    elif [ -z "$by" ]; then
        echo "NOT CAUGHT  $name ($file; $tests all pass)"
        not_caught=$((not_caught + 1))
    elif [ "$expect" = "not caught" ]; then
        echo "CAUGHT      $name, though it changes nothing: by $by"
        not_caught=$((not_caught + 1))
    else
        echo "caught      $name, by $by($(($(date +%s) - started)) s)"
    fi
done 3<"$work/faults.tsv"
# Taken out again, the tests pass again: what failed was the faults.
if [ -n "$planted" ]; then
    next_second
    git -C "$tree" checkout -q "$as_it_stands" -- "$planted"
    commit "as it stands again"
    built "$work/build.log" cmake --build "$build" --parallel "$jobs"
fi
all_tests_pass "once the faults are taken out again"
echo "ok   the tests of all $count faults pass again once the faults are taken out"
[ "$not_caught" = 0 ] || fail "$not_caught of $count faults are not caught as they should be"
echo "all $((count - expected_not_caught)) faults are caught, and the $expected_not_caught that change nothing are not"
