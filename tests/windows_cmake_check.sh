#!/bin/sh
# Runs the CMake package and its function under Windows CMake and Ninja, in
# wine, as a Windows user's build runs them: the Windows program installed
# (into a folder whose name has spaces and an accented letter) and as the
# release's zip holds it, found through CMAKE_PREFIX_PATH (given with
# backslashes or forward slashes) or bmp_byte_table_DIR; the source taken in
# with add_subdirectory or FetchContent from the release's source archive,
# or found through the PATH,
# with BMP_BYTE_TABLE_EXECUTABLE naming the Windows program, and without it
# (wine has no C++ compiler: the configuration must say what to do); an
# assembler library whose compile rule the project gives. Each build's
# listing is compared with the one in tests/data, again after the picture
# changes, and a build with nothing to do must do nothing.
# Usage: windows_cmake_check.sh CMAKE_EXE NINJA_EXE RELEASE_DIR WINDOWS_BUILD SOURCE_DIR WORK_DIR
#   RELEASE_DIR holds the release's files (tools/release.sh), WINDOWS_BUILD
#   is a build folder of the Windows program (cmake/mingw-w64.cmake).
set -eu
. "$(dirname "$0")/lib.sh"
need wine
cmake_exe=$(realpath "$1") ninja_exe=$(realpath "$2") release=$(realpath "$3")
windows_build=$(realpath "$4") source=$(realpath "$5")
work=$(fresh_folder "$6")
# An accented letter in a path reaches Windows programs whole only from a
# UTF-8 locale.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'wineserver -k 2>/dev/null || true' EXIT
# A wineserver kept to the end, started before any program as
# windows_check.sh says why; it needs its prefix's folder.
mkdir "$WINEPREFIX"
wineserver -p || fail "wineserver could not be started"

# A path of this machine as Windows programs under wine name it: with
# backslashes, or with forward slashes as CMake writes them.
windows_path() {  # path
    printf 'Z:%s' "$1" | tr / '\\'
}
forward_path() {  # path
    printf 'Z:%s' "$1"
}
# Runs Windows CMake, its output (CR LF made LF) in the log; the status is
# the command's.
wcmake() {  # log, arguments...
    wcmake_log=$1
    shift
    wcmake_status=0
    wine "$cmake_exe" "$@" >"$wcmake_log.raw" 2>&1 || wcmake_status=$?
    tr -d '\r' <"$wcmake_log.raw" >"$wcmake_log"
    return "$wcmake_status"
}
version=$(sed -n 's/^[0-9a-f]*  bmp_byte_table-\([0-9.]*\)\.tar\.gz$/\1/p' "$release/SHA256SUMS")
[ -n "$version" ] || fail "$release/SHA256SUMS names no source archive"
wcmake "$work/version.log" --version || fail "Windows CMake does not run: $(cat "$work/version.log")"
echo "ok   $(grep '^cmake version' "$work/version.log"), Ninja $(wine "$ninja_exe" --version | tr -d '\r'), wine $(wine --version)"

# The Windows program installed, and the release's zip unpacked, each in a
# folder with spaces and an accented letter. (WINEPATH is the PATH's start
# for Windows programs.)
installed="$work/Prøgram Files/bmp_byte_table"
cmake --install "$windows_build" --prefix "$installed" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install of $windows_build"; }
zip=$release/bmp_byte_table-$version-x86_64-windows.zip
unzip -q "$zip" -d "$work/Dévelopment tools"
unzipped="$work/Dévelopment tools/bmp_byte_table-$version-x86_64-windows"
[ -f "$unzipped/bin/bmp_byte_table.exe" ] || fail "$zip holds no bmp_byte_table-$version-x86_64-windows/bin/bmp_byte_table.exe"

arrow=$source/tests/data/arrow_16x8
strip=$source/tests/data/strip_20x3
# A project that converts sprites.bmp for a custom target, the way it is
# brought in given as CMake code; the picture is named with backslashes, as
# a Windows path from a variable may name it.
new_project() {  # folder, CMake code that brings the converter in
    rm -rf "$1"
    mkdir -p "$1/art"
    cp "$arrow.bmp" "$1/art/sprites.bmp"
    cat >"$1/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.21)
project(art NONE)
$2
get_target_property(program bmp_byte_table::bmp_byte_table IMPORTED_LOCATION)
if(NOT program)
    get_target_property(program bmp_byte_table::bmp_byte_table IMPORTED_LOCATION_RELEASE)
endif()
file(WRITE \${CMAKE_BINARY_DIR}/program.txt "\${program}")
add_custom_target(art ALL)
bmp_byte_table_add_listings(TARGET art PICTURES "\${CMAKE_CURRENT_SOURCE_DIR}\\\\art\\\\sprites.bmp"
    OUTPUT_DIRECTORY listings)
PROJECT
}
# Configures and builds the project, checks the listing and the program the
# package names; then changes the picture, builds again and checks the new
# listing; then builds once more, which must do nothing.
converts() {  # what, folder, program the package must name (or ""), cmake arguments...
    what=$1 folder=$2 program=$3
    shift 3
    if ! wcmake "$folder/configure.log" -S "$(windows_path "$folder")" -B "$(windows_path "$folder/build")" -G Ninja \
        "-DCMAKE_MAKE_PROGRAM=$(forward_path "$ninja_exe")" "$@"; then
        fail_and_go_on "$what: the configuration failed: $(tail -n 20 "$folder/configure.log")"
        return 0
    fi
    if [ -n "$program" ] && [ "$(cat "$folder/build/program.txt")" != "$(forward_path "$program")" ]; then
        fail_and_go_on "$what: the package names $(cat "$folder/build/program.txt"), not $(forward_path "$program")"
        return 0
    fi
    listing=$folder/build/listings/sprites.s
    wcmake "$folder/build.log" --build "$(windows_path "$folder/build")" && cmp -s "$listing" "$arrow.s" ||
        { fail_and_go_on "$what: the first build: $(tail -n 20 "$folder/build.log")"; return 0; }
    # Copied now, so newer than the listing (a time ahead of the clock
    # would make every later build convert it again).
    cp "$strip.bmp" "$folder/art/sprites.bmp"
    wcmake "$folder/build.log" --build "$(windows_path "$folder/build")" && cmp -s "$listing" "$strip.s" ||
        { fail_and_go_on "$what: after the picture changed: $(tail -n 20 "$folder/build.log")"; return 0; }
    wcmake "$folder/build.log" --build "$(windows_path "$folder/build")" && grep -qx "ninja: no work to do." "$folder/build.log" ||
        { fail_and_go_on "$what: a build with nothing to do: $(cat "$folder/build.log")"; return 0; }
    echo "ok   $what: converts, converts again when the picture changes, and then does nothing"
}

find_it='find_package(bmp_byte_table 1.0 CONFIG REQUIRED)'
new_project "$work/prefix_backslashes" "$find_it"
converts "installed, CMAKE_PREFIX_PATH with backslashes" "$work/prefix_backslashes" "$installed/bin/bmp_byte_table.exe" \
    "-DCMAKE_PREFIX_PATH=$(windows_path "$installed")"
new_project "$work/prefix_slashes" "$find_it"
converts "installed, CMAKE_PREFIX_PATH with forward slashes" "$work/prefix_slashes" "$installed/bin/bmp_byte_table.exe" \
    "-DCMAKE_PREFIX_PATH=$(forward_path "$installed")"
new_project "$work/package_dir" "$find_it"
converts "installed, bmp_byte_table_DIR" "$work/package_dir" "$installed/bin/bmp_byte_table.exe" \
    "-Dbmp_byte_table_DIR=$(windows_path "$installed/lib/cmake/bmp_byte_table")"
new_project "$work/path" "$find_it"
WINEPATH=$(windows_path "$unzipped/bin") converts "the release's zip unpacked, its bin folder on the PATH" \
    "$work/path" "$unzipped/bin/bmp_byte_table.exe"
new_project "$work/zip" "$find_it"
converts "the release's zip unpacked, CMAKE_PREFIX_PATH" "$work/zip" "$unzipped/bin/bmp_byte_table.exe" \
    "-DCMAKE_PREFIX_PATH=$(windows_path "$unzipped")"

# The source brought into the project, the Windows program named: nothing
# is compiled for the build machine (wine has no compiler that could).
program_setting="-DBMP_BYTE_TABLE_EXECUTABLE=$(forward_path "$unzipped/bin/bmp_byte_table.exe")"
new_project "$work/subdirectory" "add_subdirectory(bmp_byte_table)"
tar -xzf "$release/bmp_byte_table-$version.tar.gz" -C "$work/subdirectory"
mv "$work/subdirectory/bmp_byte_table-$version" "$work/subdirectory/bmp_byte_table"
converts "add_subdirectory with BMP_BYTE_TABLE_EXECUTABLE" "$work/subdirectory" "$unzipped/bin/bmp_byte_table.exe" \
    "$program_setting"
cp "$release/bmp_byte_table-$version.tar.gz" "$work/source.tar.gz"
new_project "$work/fetch_content" "include(FetchContent)
FetchContent_Declare(bmp_byte_table URL \"$(forward_path "$work/source.tar.gz")\")
FetchContent_MakeAvailable(bmp_byte_table)"
converts "FetchContent of the source archive with BMP_BYTE_TABLE_EXECUTABLE" "$work/fetch_content" \
    "$unzipped/bin/bmp_byte_table.exe" "$program_setting"

# Without the program and with no C++ compiler, the configuration stops
# and says what to do, naming the zip.
rm -rf "$work/subdirectory/build"
expected="bmp_byte_table: no C++ compiler for the build machine was found to build the program with; set BMP_BYTE_TABLE_HOST_CXX_COMPILER to one, or BMP_BYTE_TABLE_EXECUTABLE to an installed bmp_byte_table (on Windows the usual way is the release's bmp_byte_table-$version-x86_64-windows.zip, unpacked, with find_package(bmp_byte_table) in place of add_subdirectory or FetchContent: see docs/cmake.md)"
if wcmake "$work/no_compiler.log" -S "$(windows_path "$work/subdirectory")" -B "$(windows_path "$work/subdirectory/build")" \
    -G Ninja "-DCMAKE_MAKE_PROGRAM=$(forward_path "$ninja_exe")"; then
    fail_and_go_on "with no compiler and no BMP_BYTE_TABLE_EXECUTABLE, the configuration went on"
elif tr -s ' \n' ' ' <"$work/no_compiler.log" | grep -qF "$expected"; then
    echo "ok   with no compiler and no BMP_BYTE_TABLE_EXECUTABLE, the configuration stops, naming the zip"
else
    fail_and_go_on "the message without a compiler is not the one expected: $(cat "$work/no_compiler.log")"
fi

# An assembler library whose compile rule the project gives: the listing
# folder reaches the rule's include folders, and the object waits for the
# listing. No assembler runs: the build file says it (any program serves
# as CMAKE_ASM_COMPILER for the configuration).
asm=$work/assembler
rm -rf "$asm" && mkdir -p "$asm"
cp "$arrow.bmp" "$asm/sprites.bmp"
printf 'sprites:\n\t.include "sprites.s"\n' >"$asm/game.s"
cat >"$asm/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.21)
project(game ASM)
set(CMAKE_ASM_COMPILE_OBJECT "<CMAKE_ASM_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> <SOURCE>")
find_package(bmp_byte_table 1.0 CONFIG REQUIRED)
add_library(game OBJECT game.s)
bmp_byte_table_add_listings(TARGET game PICTURES sprites.bmp OUTPUT_DIRECTORY listings)
PROJECT
if wcmake "$asm/configure.log" -S "$(windows_path "$asm")" -B "$(windows_path "$asm/build")" -G Ninja \
    "-DCMAKE_MAKE_PROGRAM=$(forward_path "$ninja_exe")" "-DCMAKE_PREFIX_PATH=$(windows_path "$unzipped")" \
    "-DCMAKE_ASM_COMPILER=$(forward_path "$ninja_exe")"; then
    rules=$(tr -d '\r' <"$asm/build/build.ninja")
    include_line=$(printf '%s\n' "$rules" | grep -A4 '^build CMakeFiles\\game.dir\\game.s.obj:' | grep '^  INCLUDES = ' || true)
    if [ "$include_line" = "  INCLUDES = -I$(windows_path "$asm/build/listings")" ] &&
        printf '%s\n' "$rules" | grep '^build CMakeFiles\\game.dir\\game.s.obj:' |
        grep -qF '| CMakeFiles\game_bmp_byte_table_listings_1.stamp'; then
        echo "ok   an assembler library with its own compile rule gets the listing folder, and its object waits for the listing"
    else
        fail_and_go_on "the assembler library's rule: $(printf '%s\n' "$rules" | grep -A4 'game.s.obj:')"
    fi
else
    fail_and_go_on "the assembler library's configuration failed: $(tail -n 20 "$asm/configure.log")"
fi
exit_if_failed
echo "the CMake package and function work under Windows CMake"
