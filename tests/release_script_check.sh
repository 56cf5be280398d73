#!/bin/sh
# Checks what tools/release.sh does when it cannot make a release: --help
# prints its usage; a working tree with changes the commit does not hold
# (a changed file, a new one), a DIR inside the working tree, a folder of
# another repository, a missing tool and a build that fails each stop it
# with a message on standard error alone, and DIR is left as it was (not
# made); the last step, which puts the files into DIR, and lintian's
# verdict on a package, are checked on files of their own. The script checked is the one in SOURCE_DIR as it stands, changes
# not yet committed among it: it is committed into a clone first.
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

# The files into DIR, under a umask that would make folders the user's
# alone: a new DIR as a release folder is, readable by all; an existing
# one keeps its other files, and gets each file whole (a link at DIR leads
# to the folder it names); a file that cannot be put into DIR (a folder of
# its name there) fails the step, saying so.
lib_root=$source
. "$source/tools/lib.sh"
files=$work/files
mkdir "$files"
echo new >"$files/a.tar.gz"
echo sums >"$files/SHA256SUMS"
(umask 077 && deliver "$files" "$work/new/dist" "dist" a.tar.gz SHA256SUMS) || fail "the files were not put into a new DIR"
[ "$(stat -c %a "$work/new/dist")" = 755 ] || fail "a new DIR is $(stat -c %a "$work/new/dist"), not 755"
[ "$(cat "$work/new/dist/a.tar.gz")" = new ] || fail "a new DIR lacks a.tar.gz"
mkdir "$work/old"
echo old >"$work/old/a.tar.gz"
echo mine >"$work/old/notes.txt"
ln -s "$work/old" "$work/link"
deliver "$files" "$(realpath -m "$work/link")" "link" a.tar.gz SHA256SUMS || fail "the files were not put into DIR"
[ "$(cat "$work/old/a.tar.gz" "$work/old/SHA256SUMS" "$work/old/notes.txt")" = "$(printf 'new\nsums\nmine')" ] ||
    fail "DIR holds: $(ls "$work/old")"
ln -s "$work/nowhere" "$work/dangling"
deliver "$files" "$(realpath -m "$work/dangling")" "dangling" a.tar.gz SHA256SUMS &&
    [ -L "$work/dangling" ] && [ "$(cat "$work/nowhere/a.tar.gz")" = new ] ||
    fail "a dangling link at DIR does not lead to the release"
mkdir -p "$work/taken/SHA256SUMS/inside"
status=0
deliver "$files" "$work/taken" "taken" a.tar.gz SHA256SUMS 2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -qF "SHA256SUMS cannot be put into taken" "$work/err" ||
    fail "a folder at a file's name in DIR: status $status, $(cat "$work/err")"
[ -d "$work/taken/SHA256SUMS/inside" ] && [ -z "$(find "$work" -maxdepth 1 -name '.*.release.*')" ] ||
    fail "a failed step changed the folder in DIR, or left its folder beside DIR"
echo "ok   the files go into a new DIR (mode 755), an existing one (other files kept), one a link leads to; a file that cannot go in fails the step"

# lintian's verdict: a package with errors fails the check, naming it.
if command -v lintian >/dev/null && command -v dpkg-deb >/dev/null; then
    mkdir -p "$work/bad/DEBIAN"
    printf 'Package: bad\nVersion: 1\nArchitecture: all\nMaintainer: nobody\nDescription: x\n' >"$work/bad/DEBIAN/control"
    dpkg-deb --build "$work/bad" "$work/bad.deb" >"$work/out" 2>&1 || { cat "$work/out"; fail "dpkg-deb cannot make a package"; }
    status=0
    lintian_clean "$work/bad.deb" >"$work/out" 2>&1 || status=$?
    [ "$status" = 1 ] && grep -qF "lintian finds errors or warnings in $work/bad.deb" "$work/out" ||
        fail "a package with lintian errors: status $status, $(cat "$work/out")"
    echo "ok   a package lintian finds errors in fails its check"
else
    [ "${CI:-}" != true ] || fail "lintian and dpkg-deb, which CI installs, are missing"
    echo "skip lintian's verdict: no lintian or dpkg-deb"
fi

# A clone whose commit holds the release script and what it reads as they
# are in SOURCE_DIR now.
clone=$work/clone
git clone -q "$source" "$clone"
cp "$source/tools/release.sh" "$source/tools/lib.sh" "$clone/tools/"
cp "$source/cmake/machines.txt" "$clone/cmake/"
git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -q -a -m "the script as it stands" --allow-empty

# No DIR, an option, or two folders: the usage on standard error, status 2,
# and nothing made. (A broken compiler stops a script that went on.)
for arguments in "" "-x" "--dir=$work/release" "$work/release $work/second"; do
    status=0
    # shellcheck disable=SC2086 # split into its arguments on purpose
    (cd "$work" && CXX=false bash "$clone/tools/release.sh" $arguments) >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 2 ] && [ ! -s "$work/out" ] && grep -q "^usage: tools/release.sh DIR" "$work/err" ||
        fail "arguments '$arguments': status $status, $(cat "$work/out" "$work/err")"
    [ ! -e "$work/release" ] && [ ! -e "$work/second" ] && [ ! -e "$work/-x" ] ||
        fail "arguments '$arguments': a folder was made"
done
echo "ok   no DIR, an option or two arguments print the usage, status 2, with nothing made"

# Runs the clone's script (or the one given by SCRIPT) with the release
# into DIR, keeping its standard output and error apart: stopped, with
# status 1, a message on standard error that holds each of the words given,
# nothing on standard output, and DIR not made.
stops() {  # what, DIR, words...
    what=$1 dir=$2
    shift 2
    status=0
    # A broken compiler: should the script not stop where it must, it stops
    # at its first build, soon, and without the words looked for.
    CXX=false bash "${script:-$clone/tools/release.sh}" "$dir" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "$what: status $status; $(cat "$work/out" "$work/err")"
    [ ! -s "$work/out" ] || fail "$what: the reason went to standard output: $(cat "$work/out")"
    [ -s "$work/err" ] || fail "$what: no message on standard error"
    for word in "$@"; do
        grep -qF -- "$word" "$work/err" || fail "$what: the message does not say '$word': $(cat "$work/err")"
    done
    [ ! -e "$dir" ] || fail "$what: $dir was made"
    echo "ok   $what stops the release, saying so on standard error, with nothing made"
}

printf 'a change\n' >>"$clone/README.md"
printf 'new\n' >"$clone/new_file.txt"
stops "a working tree with changes" "$work/release" "README.md" "new_file.txt"
git -C "$clone" checkout -q -- README.md
rm "$clone/new_file.txt"

stops "a DIR inside the working tree" "$clone/dist" "inside the working tree"
# The same, named from inside the tree: relative to the folder it is run in.
status=0
(cd "$clone" && CXX=false bash tools/release.sh dist) >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -qF "inside the working tree" "$work/err" && [ ! -e "$clone/dist" ] ||
    fail "a relative DIR inside the working tree: status $status, $(cat "$work/out" "$work/err")"
echo "ok   a relative DIR inside the working tree stops the release too"

# The source archive unpacked and committed into another repository.
outer=$work/outer
mkdir -p "$outer/vendor"
git -C "$clone" archive --format=tar --prefix=bmp_byte_table/ HEAD | tar -xf - -C "$outer/vendor"
git -C "$outer" init -q
git -C "$outer" add -A
git -C "$outer" -c user.name=test -c user.email=test@example.invalid commit -q -m vendored
script=$outer/vendor/bmp_byte_table/tools/release.sh \
    stops "a folder of another repository" "$work/release" "$outer/vendor/bmp_byte_table" "not a repository of its own"

# Without the tools it needs (a PATH with git and bash alone).
mkdir "$work/bin"
ln -s "$(command -v git)" "$work/bin/git"
ln -s "$(command -v bash)" "$work/bin/bash"
for tool in dirname pwd realpath sed awk grep sort tr cat uname; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool" 2>/dev/null || true
done
# Every tool is named, the cross compilers of each machine among them.
cross=$(released_machines | awk -v native="$(native_triple)" '$1 != native { print $1; exit }')
[ -n "$cross" ] || fail "cmake/machines.txt names no machine of the release but this one"
PATH=$work/bin stops "a missing tool" "$work/release" "missing:" "cmake (cmake)" \
    "$cross-gcc ($(cross_compiler_package "$cross" gcc))" "$cross-g++ ($(cross_compiler_package "$cross"))"

# A build that fails, here every configuration, as a broken compiler would
# fail it: its log is named and kept.
status=0
CXX=false bash "$clone/tools/release.sh" "$work/release" >"$work/out" 2>"$work/err" || status=$?
if grep -q "missing:" "$work/err"; then
    [ "${CI:-}" != true ] || fail "the release's tools are missing, which CI installs: $(cat "$work/err")"
    echo "skip a failing build: $(cat "$work/err")"
else
    [ "$status" = 1 ] && [ ! -s "$work/out" ] && [ ! -e "$work/release" ] ||
        fail "a failing build: status $status, $(cat "$work/out"), $work/release made or not"
    log=$(sed -n 's/^tools\/release\.sh: the build in .* failed; its log is \(.*\)$/\1/p' "$work/err")
    [ -n "$log" ] && [ -s "$log" ] || fail "a failing build: no log named, or it is gone: $(tail -n 3 "$work/err")"
    kept=$(sed -n 's/^tools\/release\.sh: stopped; .* kept in \(.*\)$/\1/p' "$work/err")
    [ -n "$kept" ] && [ -d "$kept" ] || fail "a failing build: the scratch folder is not named, or gone"
    rm -rf "$kept"
    echo "ok   a failing build stops the release, naming its log, which is kept, with nothing made"
fi
