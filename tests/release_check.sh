#!/bin/sh
# Checks the files that tools/release.sh made: that they are those the
# README promises, their checksums, what each
# archive and package holds (every file dated as the newest CHANGELOG entry
# and owned by root, each document the tree's), and that each program in
# them is static, stripped, and runs on its machine (under qemu-user for
# another one, as the CPU cmake/machines.txt names; the Windows one under
# wine, where it is installed) and writes the native program's listing of
# the example picture.
# Usage: release_check.sh RELEASE_DIR NATIVE_PROGRAM PICTURE
set -eu
. "$(dirname "$0")/lib.sh"
lib_root=$(cd "$(dirname "$0")/.." && pwd)
. "$lib_root/tools/lib.sh"
# In CI every check runs: the Windows program's needs wine, which is looked
# for before anything else.
[ "${CI:-}" != true ] || command -v wine >/dev/null || fail "wine not found (Debian: wine), which CI installs"
release=$(realpath "$1") native=$(realpath "$2") picture=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail_and_go_on "SHA256SUMS does not match the files"
"$native" "$picture" "$work/expected.s"

# Runs a static program on the picture, under the runner of its machine.
converts() {  # what, machine's triple, runner, program
    ! readelf -l "$4" | grep -q "Requesting program interpreter" || fail_and_go_on "$1: the program is not static"
    rm -f "$work/listing.s"
    # shellcheck disable=SC2086 # the runner is a command and its arguments
    if $3 "$4" "$picture" "$work/listing.s" && cmp -s "$work/listing.s" "$work/expected.s"; then
        echo "ok   $1: runs on $2 and writes the native program's listing"
    else
        fail_and_go_on "$1: on $2, no listing or another one"
    fi
}

# The release's time, as tools/release.sh takes it, and the commit's, which
# git gives the source archive's files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    newest_entry=$(sed -n 's/^ -- .*>  //p' "$lib_root/CHANGELOG" | head -n 1)
    SOURCE_DATE_EPOCH=$(date -d "$newest_entry" +%s) || fail "the CHANGELOG's newest date cannot be read: $newest_entry"
fi
committed=$(git -C "$lib_root" log -1 --format=%ct) || fail "git cannot read the commit of $lib_root"
# Every entry of a tar archive is dated so and owned by root (0:0), whoever
# made it.
dated_and_owned() {  # what, time (seconds since 1970), tar stream on standard input
    TZ=UTC tar --full-time --numeric-owner -tvf - >"$work/entries" || fail_and_go_on "$1 cannot be listed"
    when=$(TZ=UTC date -d "@$2" '+%Y-%m-%d %H:%M:%S')
    wrong=$(awk -v when="$when" '$2 != "0/0" || $4 " " $5 != when' "$work/entries")
    [ -s "$work/entries" ] && [ -z "$wrong" ] ||
        fail_and_go_on "$1: entries not dated $when or not root's: $(echo "$wrong" | head -n 3)"
}
# A program without its symbol table, as `cmake --install --strip` leaves it.
stripped() {  # what, program
    case $2 in
    *.exe) x86_64-w64-mingw32-nm "$2" 2>&1 | grep -q "no symbols" ;;
    *) ! readelf -S "$2" | grep -q '\.symtab' ;;
    esac || fail_and_go_on "$1: the program is not stripped"
}

# The version, from the source archive's name.
version=$(sed -n 's/^[0-9a-f]*  bmp_byte_table-\([0-9.]*\)\.tar\.gz$/\1/p' "$release/SHA256SUMS")
[ -n "$version" ] || fail "SHA256SUMS names no source archive"
name=bmp_byte_table-$version

# The release holds the files the README's Install section promises, and
# nothing else.
promised=$(sh "$lib_root/tests/readme_release_files.sh" "$lib_root/README.md" "$version") ||
    fail "the README's release files cannot be read"
[ -n "$promised" ] || fail "the README's Install section names no release file"
held=$(ls "$release" | sort)
[ "$held" = "$promised" ] ||
    fail_and_go_on "the release holds $(echo "$held" | tr '\n' ' ')but the README promises $(echo "$promised" | tr '\n' ' ')"

# An unpacked archive is an install prefix: its files where an install puts
# them, every relative link of its README to a file it holds, and a
# find_package whose imported program is the archive's own.
mkdir "$work/probe"
cat >"$work/probe/CMakeLists.txt" <<'PROBE'
cmake_minimum_required(VERSION 3.21)
project(probe NONE)
find_package(bmp_byte_table 1.0 CONFIG REQUIRED)
get_target_property(location bmp_byte_table::bmp_byte_table IMPORTED_LOCATION_RELEASE)
file(WRITE ${CMAKE_BINARY_DIR}/location.txt "${location}")
PROBE
is_a_prefix() {  # archive, unpacked folder, program's file name, "crlf" for text with CR LF line ends
    for file in "bin/$3" share/doc/bmp-byte-table/README.md share/doc/bmp-byte-table/copyright \
        lib/cmake/bmp_byte_table/bmp_byte_tableConfig.cmake; do
        [ -f "$2/$file" ] || fail_and_go_on "$1 holds no $file"
    done
    stripped "$1" "$2/bin/$3"
    # Each document of the tree's is the tree's: a picture byte for byte,
    # text with the line ends the archive gives it.
    documents=$2/share/doc/bmp-byte-table
    (cd "$documents" && find . -type f) | sed 's|^\./||' >"$work/documents"
    while read -r document <&4; do
        [ -f "$lib_root/$document" ] || continue
        if [ "${4:-}" = crlf ] && grep -qI . "$lib_root/$document"; then
            sed 's/$/\r/' "$lib_root/$document" | cmp -s "$documents/$document" - ||
                fail_and_go_on "$1: its $document is not the tree's with CR LF line ends"
        else
            cmp -s "$documents/$document" "$lib_root/$document" || fail_and_go_on "$1: its $document is not the tree's"
        fi
    done 4<"$work/documents"
    readme=$2/share/doc/bmp-byte-table/README.md
    for link in $(grep -o '](\([^)#]*\)' "$readme" | sed 's/^](//' | grep -v '^https\?:' | tr -d '\r' | sort -u); do
        [ -e "$(dirname "$readme")/$link" ] || fail_and_go_on "$1: its README links $link, which it does not hold"
    done
    rm -rf "$work/probe-build"
    if cmake -S "$work/probe" -B "$work/probe-build" -DCMAKE_PREFIX_PATH="$2" >"$work/probe.log" 2>&1 &&
        [ "$(cat "$work/probe-build/location.txt")" = "$2/bin/$3" ]; then
        echo "ok   $1: an install prefix whose package find_package finds, naming its own program"
    else
        fail_and_go_on "$1: find_package: $(cat "$work/probe.log" "$work/probe-build/location.txt" 2>/dev/null)"
    fi
}

released_machines >"$work/machines"
while read -r triple _ qemu cpu machine architectures <&3; do
    runner=$(runner_of "$triple" "$qemu" "$cpu")
    archive=$name-$machine.tar.gz
    mkdir "$work/$machine"
    tar -xzf "$release/$archive" -C "$work/$machine"
    gzip -dc "$release/$archive" | dated_and_owned "$archive" "$SOURCE_DATE_EPOCH"
    folder=$name-$machine
    [ -z "$(tar -tzf "$release/$archive" | grep -v "^$folder/")" ] || fail_and_go_on "$archive holds files outside $folder/"
    is_a_prefix "$archive" "$work/$machine/$folder" bmp_byte_table
    [ ! -e "$work/$machine/$folder/share/lintian" ] || fail_and_go_on "$archive holds the Debian package's lintian override"
    # A static PIE where the C library has the start-up code for one
    # (rcrt1.o), as the build makes it.
    case $("$triple-gcc" -print-file-name=rcrt1.o) in
    /*) readelf -h "$work/$machine/$folder/bin/bmp_byte_table" | grep -q "Type: *DYN" ||
            fail_and_go_on "$archive: the program is not a static PIE" ;;
    esac
    converts "$archive" "$triple" "$runner" "$work/$machine/$folder/bin/bmp_byte_table"

    # A package for each Debian architecture the program serves.
    for arch in $(echo "$architectures" | tr , ' '); do
        package=bmp-byte-table_${version}_$arch.deb
        [ "$(dpkg-deb -f "$release/$package" Architecture)" = "$arch" ] || fail_and_go_on "$package is not for $arch"
        # No dependency: it installs on every release, whatever its C library.
        [ -z "$(dpkg-deb -f "$release/$package" Depends)" ] || fail_and_go_on "$package depends on: $(dpkg-deb -f "$release/$package" Depends)"
        dpkg-deb -x "$release/$package" "$work/deb-$arch"
        dpkg-deb --fsys-tarfile "$release/$package" | dated_and_owned "$package" "$SOURCE_DATE_EPOCH"
        stripped "$package" "$work/deb-$arch/usr/bin/bmp_byte_table"
        converts "$package" "$triple" "$runner" "$work/deb-$arch/usr/bin/bmp_byte_table"
    done
done 3<"$work/machines"

zip=$name-x86_64-windows.zip
folder=$name-x86_64-windows
[ -z "$(unzip -Z1 "$release/$zip" | grep -v "^$folder/")" ] || fail_and_go_on "$zip holds files outside $folder/"
unzip -q "$release/$zip" -d "$work/windows"
is_a_prefix "$zip" "$work/windows/$folder" bmp_byte_table.exe crlf
# zip keeps no owner (-X), and times to the even second, in UTC here.
zip_when=$(TZ=UTC date -d "@$((SOURCE_DATE_EPOCH / 2 * 2))" '+%Y%m%d.%H%M%S')
wrong=$(TZ=UTC unzip -Z -T "$release/$zip" | awk -v when="$zip_when" '/^[-d]/ && $7 != when')
[ -z "$wrong" ] || fail_and_go_on "$zip: entries not dated $zip_when: $(echo "$wrong" | head -n 3)"
[ "$(head -n 1 "$work/windows/$folder/share/doc/bmp-byte-table/README.md" | od -An -c | tr -d ' \n' | tail -c 4)" = '\r\n' ] ||
    fail_and_go_on "$zip: README.md does not end its lines with CR LF"
if command -v wine >/dev/null; then
    export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
    wine "$work/windows/$folder/bin/bmp_byte_table.exe" "$picture" "$work/windows.s" >/dev/null 2>&1 || true
    cmp -s "$work/windows.s" "$work/expected.s" && echo "ok   $zip: runs under wine and writes the native program's listing" ||
        fail_and_go_on "$zip: under wine, no listing or another one"
    wineserver -k 2>/dev/null || true
else
    echo "skip $zip under wine: wine not found (Debian: wine)"
fi

tar -tzf "$release/$name.tar.gz" | grep -qx "$name/CMakeLists.txt" || fail_and_go_on "$name.tar.gz holds no $name/CMakeLists.txt"
gzip -dc "$release/$name.tar.gz" | dated_and_owned "$name.tar.gz" "$committed"
exit_if_failed
echo "every release file holds what it should, and its program runs"
