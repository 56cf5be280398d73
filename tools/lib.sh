# Shell helpers shared by tools/release.sh, .ci/run and the release's tests
# (POSIX sh; sourced, never run). Set lib_root to the repository's folder
# first.

# The lines of cmake/machines.txt, comments left out: read each with
#   machines | while read -r triple processor qemu cpu archive debian; do
# or pick some with released_machines, cross_machines.
machines() {
    grep -v '^[[:space:]]*\(#\|$\)' "$lib_root/cmake/machines.txt"
}
# The machines the release has an archive and a package for.
released_machines() {
    machines | awk '$5 != "-"'
}
# The machines other than this one, which CI cross-builds for.
cross_machines() {
    machines | awk -v native="$(native_triple)" '$1 != native'
}
# This machine's triple, as its compiler names it (x86_64-linux-gnu), or,
# before a compiler is installed, as Debian's glibc machines are named.
native_triple() {
    gcc -dumpmachine 2>/dev/null || echo "$(uname -m)-linux-gnu"
}
# The Debian package of a machine's cross compiler (no "_" in its name):
# its C++ compiler's, or the one named (gcc).
cross_compiler_package() {  # triple[, compiler]
    echo "${2:-g++}-$1" | tr _ -
}
# The command a machine's programs run under here: nothing on this
# machine, else its qemu-user program with the CPU it plays.
runner_of() {  # triple, qemu, cpu
    if [ "$1" = "$(native_triple)" ]; then
        echo ""
    elif [ "$3" = - ]; then
        echo "$2"
    else
        echo "$2 -cpu $3"
    fi
}

# Runs lintian on a package: any error or warning fails, and is printed;
# lintian's informational tags and its note on running as root do not.
lintian_clean() {  # package
    lintian_status=0
    lintian_report=$(lintian --fail-on error,warning "$1" 2>&1) || lintian_status=$?
    if [ "$lintian_status" != 0 ]; then
        printf '%s\n' "$lintian_report" | grep -v "running with root privileges"
        echo "lintian finds errors or warnings in $1"
        return 1
    fi
}

# Puts the files named from FROM into DIR, each whole: they are copied
# beside DIR first, into a folder of the same file system, and renamed into
# place from there; a DIR that is not there yet is that folder, renamed,
# with the mode of a folder made under umask 022. Where any step fails,
# says so on standard error and returns 1: each file in DIR is then the
# old one or the new one, never part of one. DIR is a resolved path (a link
# at the name given goes to the folder it names).
deliver() {  # FROM, DIR, the name DIR was given as, files...
    deliver_from=$1 deliver_out=$2 deliver_given=$3
    shift 3
    deliver_parent=$(dirname "$deliver_out")
    mkdir -p "$deliver_parent" &&
        deliver_staged=$(mktemp -d "$deliver_parent/.$(basename "$deliver_out").release.XXXXXX") ||
        { echo "tools/release.sh: no folder can be made beside $deliver_given" >&2; return 1; }
    for deliver_file; do
        cp "$deliver_from/$deliver_file" "$deliver_staged/" ||
            { rm -rf "$deliver_staged"; echo "tools/release.sh: the release files cannot be copied beside $deliver_given" >&2; return 1; }
    done
    if [ ! -e "$deliver_out" ]; then
        chmod 755 "$deliver_staged" && mv -T "$deliver_staged" "$deliver_out" ||
            { rm -rf "$deliver_staged"; echo "tools/release.sh: the release cannot be put at $deliver_given" >&2; return 1; }
        return 0
    fi
    # -T: a folder in DIR of a file's name is refused, not moved into.
    for deliver_file; do
        mv -fT "$deliver_staged/$deliver_file" "$deliver_out/$deliver_file" ||
            { rm -rf "$deliver_staged"; echo "tools/release.sh: $deliver_file cannot be put into $deliver_given" >&2; return 1; }
    done
    rmdir "$deliver_staged"
}
