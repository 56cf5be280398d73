#!/bin/sh
# Plants each fault of tests/faults.txt in a scratch copy of the tree, one
# at a time, builds what it touches and runs the tests it names: a fault is
# caught when one of them fails its own checks (a test that only ran out of
# time catches nothing). Before any fault, every test named must pass on
# the tree as it is, and each fault's tests must run (not skip); after each,
# once it is taken out again, they must pass again: so a caught fault is
# the fault's doing. A planted file gets the time of its planting, as an
# editor's save would, never one ahead. Prints one line a fault; fails when
# any is not caught (or a fault marked as changing nothing is), or cannot
# be planted.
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

# Runs the tests a regular expression names; their summary in the log.
run_tests() {  # log, regular expression
    run_status=0
    ctest --test-dir "$build" -R "$2" -j "$jobs" --no-tests=error --output-on-failure >"$1" 2>&1 || run_status=$?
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

# Every test named passes on the tree as it is, and none of a fault's is
# skipped.
tab=$(printf '\t')
: >"$work/baseline_checked"
while IFS=$tab read -r name file from to tests expect <&3; do
    # Faults that name the same tests share one run of them.
    ! grep -qxF -e "$tests" "$work/baseline_checked" || continue
    echo "$tests" >>"$work/baseline_checked"
    run_tests "$work/baseline.log" "$tests" ||
        { cat "$work/baseline.log"; fail "the tests of \"$name\" ($tests) fail on the tree as it is"; }
    ! grep -q '\*\*\*Skipped' "$work/baseline.log" ||
        { grep 'Skipped\|skip' "$work/baseline.log"; fail "the tests of \"$name\" ($tests) are skipped here"; }
done 3<"$work/faults.tsv"
echo "ok   the tests of all $count faults pass on the tree as it is"

not_caught=0 expected_not_caught=0
while IFS=$tab read -r name file from to tests expect <&3; do
    [ -f "$tree/$file" ] || fail "\"$name\": there is no $file"
    case $expect in caught | "not caught") ;; *) fail "\"$name\": expect is \"$expect\", not \"not caught\"" ;; esac
    next_second
    if ! FAULT_FROM=$from FAULT_TO=$to perl -0777 -i -pe '
            BEGIN { ($f, $t) = ($ENV{FAULT_FROM}, $ENV{FAULT_TO}); s/\\n/\n/g for $f, $t }
            $n = () = /\Q$f\E/g; s/\Q$f\E/$t/ if $n == 1;
            END { exit($n == 1 ? 0 : 3) }' "$tree/$file"; then
        git -C "$tree" checkout -q -- "$file"
        fail "\"$name\": its text is not found once in $file"
    fi
    commit "$name"
    if ! cmake --build "$build" --parallel "$jobs" >"$work/fault_build.log" 2>&1; then
        cat "$work/fault_build.log"
        git -C "$tree" reset -q --hard HEAD~1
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
    # Taken out again, the tests pass again: what failed was the fault.
    next_second
    git -C "$tree" reset -q --hard HEAD~1
    built "$work/build.log" cmake --build "$build" --parallel "$jobs"
    run_tests "$work/after.log" "$tests" ||
        { cat "$work/after.log"; fail "the tests of \"$name\" ($tests) fail once it is taken out again"; }
done 3<"$work/faults.tsv"
[ "$not_caught" = 0 ] || fail "$not_caught of $count faults are not caught as they should be"
echo "all $((count - expected_not_caught)) faults are caught, and the $expected_not_caught that change nothing are not"
