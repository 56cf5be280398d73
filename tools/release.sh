#!/usr/bin/env bash
# Makes the release files of the commit checked out, into DIR:
#   bmp_byte_table-VERSION-TARGET.tar.gz   one folder laid out as an install
#                                          prefix: the static program in bin/,
#                                          the manual page, the documents and
#                                          the CMake package, for each Linux
#                                          machine of cmake/machines.txt that
#                                          names an archive (TARGET)
#   bmp_byte_table-VERSION-x86_64-windows.zip
#                                          the same for Windows (text with
#                                          CR LF)
#   bmp-byte-table_VERSION_ARCH.deb        the same static programs, for
#                                          their Debian architectures (the
#                                          ARMv6 program for armhf and armel)
#   bmp_byte_table-VERSION.tar.gz          the source as the commit has it
#   SHA256SUMS                             over all of them
# Every file rebuilds byte for byte: the times in the archives and packages
# made here are those of the newest CHANGELOG entry (or SOURCE_DATE_EPOCH),
# while the source archive, made by git archive, has the commit's time;
# owners are root, files go in a fixed order, the same under any umask.
# Builds from a copy of the commit, and refuses a working tree with changes
# the commit does not hold, a DIR inside the working tree, and a folder that
# is not a repository of its own; makes everything in a scratch folder and
# puts the files into DIR only once all of them are made, so that a run
# that stops leaves DIR as it was (and keeps the scratch folder, naming
# it). Every message that says why it stopped goes to standard error.
# Installs nothing and changes no setting of the machine.
# Usage: tools/release.sh DIR
set -euo pipefail
usage="usage: tools/release.sh DIR (makes the release files of the commit checked out into DIR)"
case ${1:-} in
-h | --help)
    echo "$usage"
    exit 0 ;;
-* | "")
    echo "$usage" >&2
    exit 2 ;;
esac
if [ $# != 1 ]; then
    echo "$usage" >&2
    exit 2
fi
# Files and folders get the modes they have in every release, whatever the
# caller's umask.
umask 022
source=$(cd "$(dirname "$0")/.." && pwd -P)
lib_root=$source
# shellcheck source=tools/lib.sh
. "$source/tools/lib.sh"

# Every message that says why the release stopped goes to standard error.
die() {
    echo "tools/release.sh: $*" >&2
    exit 1
}

# The release is the commit's, and the commit this folder's own: a folder
# unpacked inside another project's repository would be released from that
# repository's commit, which holds another project.
toplevel=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) || die "$source is not a git working tree"
[ "$(cd "$toplevel" && pwd -P)" = "$source" ] ||
    die "$source is not a repository of its own but a folder of $toplevel, another one's working tree; make the release from a clone of this project"
# DIR inside the working tree would be a change there, which every later
# release refuses.
given=$1
out=$(realpath -m "$given")
case $out/ in
"$source"/*) die "$given is inside the working tree $source; give a folder outside it" ;;
esac
# A change the commit does not hold would be left out without a word, or
# (the version, the CHANGELOG's date) name files after what they do not
# hold.
changes=$(git -C "$source" status --porcelain) || die "git cannot read the working tree $source"
if [ -n "$changes" ]; then
    {
        echo "tools/release.sh: the working tree has changes the commit does not hold; commit or stash them:"
        sed 's/^/  /' <<<"$changes"
    } >&2
    exit 1
fi

# What the machine must have, each with the Debian package that has it.
missing=()
need() {  # command, Debian package
    command -v "$1" >/dev/null || missing+=("$1 ($2)")
}
need git git
need cmake cmake
need g++ g++
# Each Linux machine of the release (cmake/machines.txt): built here with
# this machine's compiler, or else with its cross toolchain, whose
# programs are checked under its qemu-user program.
mapfile -t released < <(released_machines)
for machine in "${released[@]}"; do
    read -r triple _ qemu _ _ _ <<<"$machine"
    [ "$triple" != "$(native_triple)" ] || continue
    # Its toolchain file names both compilers.
    need "$triple-gcc" "$(cross_compiler_package "$triple" gcc)"
    need "$triple-g++" "$(cross_compiler_package "$triple")"
    need "$qemu" qemu-user-static
done
need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64
need dpkg-shlibdeps dpkg-dev
need lintian lintian
need zip zip
need gzip gzip
if ((${#missing[@]})); then
    (IFS=,; echo "tools/release.sh: missing:${missing[*]/#/ }" >&2)
    exit 1
fi

version=$(git -C "$source" show HEAD:CMakeLists.txt | sed -n 's/^set(bmp_byte_table_version \(.*\))$/\1/p')
[ -n "$version" ] || die "no version in $source/CMakeLists.txt"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    newest_entry=$(git -C "$source" show HEAD:CHANGELOG | sed -n 's/^ -- .*>  //p' | head -n 1)
    SOURCE_DATE_EPOCH=$(date -d "$newest_entry" +%s)
fi
export SOURCE_DATE_EPOCH
jobs=$(nproc)

# Everything is made in a scratch folder, the release files in its
# release/, and they go into DIR only once all of them are there: a run
# that stops leaves DIR as it was, and keeps the scratch folder with the
# build folders and logs its message names.
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp_byte_table-release.XXXXXX")
trap 'status=$?; if [ "$status" = 0 ]; then rm -rf "$work"; else echo "tools/release.sh: stopped; $given is as it was, and the build folders and logs are kept in $work" >&2; fi' EXIT
release=$work/release
mkdir "$release"
name=bmp_byte_table-$version
# The commit, not whatever else the working tree holds.
git -C "$source" archive --format=tar --prefix="$name/" HEAD >"$work/source.tar"
gzip -9n <"$work/source.tar" >"$release/$name.tar.gz"
tar -xf "$work/source.tar" -C "$work"
tree=$work/$name

# Files get the release's time and plain modes; archives list them in
# name order, owned by root.
settle() {  # folder
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
pack_tar() {  # folder to pack (inside $work/stage), archive
    (cd "$work/stage" && tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -cf - "$1") | gzip -9n >"$2"
}

# Installs what was built in a folder, the program stripped, into
# $work/stage/NAME, a fresh folder of the archive's name: an install
# prefix, which find_package finds the CMake package in.
stage_install() {  # build folder, NAME
    rm -rf "$work/stage" && mkdir -p "$work/stage"
    cmake --install "$1" --prefix "$work/stage/$2" --strip >/dev/null
    # lintian's override for the static program is the Debian package's.
    rm -rf "$work/stage/$2/share/lintian"
}

build() {  # folder, then cmake arguments
    local folder=$1
    shift
    cmake -S "$tree" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_TESTS=OFF "$@" >"$folder.log" 2>&1 &&
        cmake --build "$folder" --parallel "$jobs" >>"$folder.log" 2>&1 ||
        { cat "$folder.log" >&2; die "the build in $folder failed; its log is $folder.log"; }
}

# Static programs, one archive each.
archives=() packages=()
for machine in "${released[@]}"; do
    read -r triple _ _ _ target _ <<<"$machine"
    if [ "$triple" = "$(native_triple)" ]; then
        build "$work/static-$target" -DCMAKE_EXE_LINKER_FLAGS=-static
    else
        build "$work/static-$target" -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/$triple.cmake"
    fi
    folder=$name-$target
    stage_install "$work/static-$target" "$folder"
    settle "$work/stage"
    pack_tar "$folder" "$release/$folder.tar.gz"
    archives+=("$folder.tar.gz")
done

# The Windows program, with its text files as Windows editors expect them.
build "$work/windows" -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64.cmake"
folder=$name-x86_64-windows
stage_install "$work/windows" "$folder"
documents=$work/stage/$folder/share/doc/bmp-byte-table
while IFS= read -r -d '' text; do
    sed -i 's/$/\r/' "$text"
done < <(find "$documents" "$work/stage/$folder/share/man" -type f ! -name '*.png' -print0)
settle "$work/stage"
# -X: no owners or extra times; zip writes local time, hence UTC. Files in
# name order, folders left out (zip makes them as it unpacks).
(cd "$work/stage" && find "$folder" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$release/$folder.zip" -@)

# Debian packages carry the same static programs, so that they install on
# every release of Debian, Ubuntu and Raspberry Pi OS, whatever its C
# library (a program linked against this machine's would need its version
# or later); the package tells lintian so. A program that serves more than
# one architecture (armhf and armel) has a package for each.
packages=()
for machine in "${released[@]}"; do
    read -r _ _ _ _ target architectures <<<"$machine"
    folder=$work/static-$target
    for arch in ${architectures//,/ }; do
        (cd "$folder" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" >cpack.log 2>&1) ||
            { cat "$folder/cpack.log" >&2; die "cpack failed in $folder"; }
        package=bmp-byte-table_${version}_$arch.deb
        [ -f "$folder/$package" ] || die "cpack made no $package"
        lintian_clean "$folder/$package" >&2 || exit 1
        cp "$folder/$package" "$release/"
        packages+=("$package")
    done
done

files=("$name.tar.gz" "${archives[@]}" "$name-x86_64-windows.zip" "${packages[@]}")
(cd "$release" && sha256sum "${files[@]}" >SHA256SUMS)

deliver "$release" "$out" "$given" "${files[@]}" SHA256SUMS || exit 1
cd "$out"
echo "release files of $name in $out:"
ls -l "${files[@]}" SHA256SUMS
