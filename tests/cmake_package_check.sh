#!/bin/sh
# Builds tests/consumer against a fresh install of the build tree, and once
# more with bmp_byte_table built alongside: each listing is made, holds the
# right first line, and touching a picture remakes its listing only. Two
# pictures with one listing name must stop the configuration, naming both.
# Usage: cmake_package_check.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
build=$(realpath "$1") source=$(realpath "$2") work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cmake --install "$build" --prefix "$work/prefix" >/dev/null

cp -r "$source/tests/consumer" "$work/consumer"
mkdir -p "$work/consumer/pictures"
cp "$source/tests/data/arrow_16x8.bmp" "$source/tests/data/wide_136x2.bmp" "$work/consumer/pictures/"

first_line() { head -n 1 "$1"; }
expect_line() {  # file, expected first line
    [ "$(first_line "$1")" = "$2" ] || { echo "FAIL $1 begins with '$(first_line "$1")', not '$2'"; exit 1; }
}

for way in installed in_tree; do
    binary=$work/build_$way
    if [ "$way" = installed ]; then
        cmake -S "$work/consumer" -B "$binary" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    else
        cmake -S "$work/consumer" -B "$binary" -DCONSUMER_IN_TREE=ON -DBMP_BYTE_TABLE_SOURCE_DIR="$source" >/dev/null
    fi
    cmake --build "$binary" >/dev/null
    arrow=$binary/listings/arrow_16x8.s wide=$binary/wide_136x2.s
    expect_line "$arrow" "; 2 sprites"
    expect_line "$wide" "; 17 sprites"
    cmp "$arrow" "$source/tests/data/arrow_16x8.s"

    # A time stamp ahead of the listing's, however coarse the file
    # system's clock, without waiting for it.
    arrow_before=$(stat -c %y "$arrow")
    wide_before=$(stat -c %y "$wide")
    touch -d "@$(($(date +%s) + 2))" "$work/consumer/pictures/arrow_16x8.bmp"
    cmake --build "$binary" >/dev/null
    [ "$(stat -c %y "$wide")" = "$wide_before" ] || { echo "FAIL $way: touching one picture remade another's listing"; exit 1; }
    [ "$(stat -c %y "$arrow")" != "$arrow_before" ] || { echo "FAIL $way: the touched picture's listing was not remade"; exit 1; }
    echo "ok   $way: listings made, and remade one by one"
done

mkdir -p "$work/consumer/other"
cp "$source/tests/data/wide_136x2.bmp" "$work/consumer/other/"
# The installed build once more: its compiler is known already.
if cmake -S "$work/consumer" -B "$work/build_installed" -DCONSUMER_SAME_NAMES=ON >"$work/same_names.log" 2>&1; then
    echo "FAIL two pictures with one listing name were accepted"
    exit 1
fi
tr -s ' \n' ' ' <"$work/same_names.log" >"$work/same_names.flat"
grep -q "pictures/wide_136x2.bmp and $work/consumer/other/wide_136x2.bmp" "$work/same_names.flat" ||
    { echo "FAIL the message does not name both pictures:"; cat "$work/same_names.log"; exit 1; }
echo "ok   two pictures with one listing name stop the configuration, naming both"
