#!/bin/sh
# Plants each fault of tests/faults.txt in a scratch copy of the tree, one
# at a time, builds what it touches and runs the tests it names: a fault is
# caught when one of them fails. Before any fault, every test named must
# pass on the tree as it is, and each fault's tests must run (not skip),
# so that a caught fault is the fault's doing. Prints one line a fault;
# fails when any is not caught, or cannot be planted.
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

configured "$work/configure.log" cmake -S "$tree" -B "$build"
built "$work/build.log" cmake --build "$build" --parallel "$jobs"

# The faults, one a line: name, file, from, to, tests, apart by tabs. The
# loops read them on descriptor 3, so that no test (ffmpeg reads keys from
# its standard input) takes the lines of the faults after it.
awk '
    function flush() { if (name != "") print name "\t" file "\t" from "\t" to "\t" tests; name = "" }
    /^#/ { next }
    /^$/ { flush(); next }
    { key = $1; value = $0; sub(/^[a-z]+ +/, "", value) }
    key == "fault" { name = value } key == "file" { file = value } key == "from" { from = value }
    key == "to" { to = value } key == "tests" { tests = value }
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

# Every test named passes on the tree as it is, and none of a fault's is
# skipped.
tab=$(printf '\t')
: >"$work/baseline_checked"
while IFS=$tab read -r name file from to tests <&3; do
    # Faults that name the same tests share one run of them.
    ! grep -qxF -e "$tests" "$work/baseline_checked" || continue
    echo "$tests" >>"$work/baseline_checked"
    run_tests "$work/baseline.log" "$tests" ||
        { cat "$work/baseline.log"; fail "the tests of \"$name\" ($tests) fail on the tree as it is"; }
    ! grep -q '\*\*\*Skipped' "$work/baseline.log" ||
        { grep 'Skipped\|skip' "$work/baseline.log"; fail "the tests of \"$name\" ($tests) are skipped here"; }
done 3<"$work/faults.tsv"
echo "ok   the tests of all $count faults pass on the tree as it is"

not_caught=0 planted=0
while IFS=$tab read -r name file from to tests <&3; do
    [ -f "$tree/$file" ] || fail "\"$name\": there is no $file"
    if ! FAULT_FROM=$from FAULT_TO=$to perl -0777 -i -pe '
            BEGIN { ($f, $t) = ($ENV{FAULT_FROM}, $ENV{FAULT_TO}); s/\\n/\n/g for $f, $t }
            $n = () = /\Q$f\E/g; s/\Q$f\E/$t/ if $n == 1;
            END { exit($n == 1 ? 0 : 3) }' "$tree/$file"; then
        git -C "$tree" checkout -q -- "$file"
        fail "\"$name\": its text is not found once in $file"
    fi
    # A day ahead, and two seconds past the fault before: what copies the
    # file on (an install, which takes files within a second of each other
    # for the same) sees each fault, and the file once it is put back.
    planted=$((planted + 1))
    touch -d "@$(($(date +%s) + 86400 + 2 * planted))" "$tree/$file"
    commit "$name"
    if ! cmake --build "$build" --parallel "$jobs" >"$work/fault_build.log" 2>&1; then
        cat "$work/fault_build.log"
        git -C "$tree" reset -q --hard HEAD~1
        fail "\"$name\" does not build: a fault must be one the tests see, not the compiler"
    fi
    started=$(date +%s)
    if run_tests "$work/fault.log" "$tests"; then
        echo "NOT CAUGHT  $name ($file; $tests all pass)"
        not_caught=$((not_caught + 1))
    else
        by=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Failed)$/\1/p' "$work/fault.log" | tr '\n' ' ')
        echo "caught      $name, by ${by:-a failing test}($(($(date +%s) - started)) s)"
    fi
    git -C "$tree" reset -q --hard HEAD~1
done 3<"$work/faults.tsv"
# The tree is as it was: the last build must be of it.
built "$work/build.log" cmake --build "$build" --parallel "$jobs"
[ "$not_caught" = 0 ] || fail "$not_caught of $count faults are caught by no test"
echo "all $count faults are caught"
