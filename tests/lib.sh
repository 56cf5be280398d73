# Helpers every test script sources (POSIX sh), after setting -eu:
#   . "$(dirname "$0")/lib.sh"
# A script may set test_name, which then begins each of its FAIL lines.

# Stops the test, failed, saying why.
fail() {
    echo "FAIL ${test_name:+$test_name: }$*"
    exit 1
}
# Notes a failure and goes on with the next check: for scripts that check
# many independent things, each reported; exit_if_failed ends them. With
# TESTS_STOP_AT_FIRST_FAILURE set (as tests/fault_check.sh sets it, which
# needs only to know that a test failed), it stops the test at once.
failures=0
fail_and_go_on() {
    [ -z "${TESTS_STOP_AT_FIRST_FAILURE:-}" ] || fail "$@"
    echo "FAIL ${test_name:+$test_name: }$*"
    failures=$((failures + 1))
}
exit_if_failed() {
    [ "$failures" = 0 ] || exit 1
}
# Skips the test (status 77, which CTest reports as skipped), saying why on
# its last line, where tests/skip_reasons.sh reads it.
skip() {
    echo "skip: $*"
    exit 77
}
# Skips the test where a command it needs is missing, naming the command
# and the Debian package that has it. In CI (CI=true), which installs every
# package, a missing command fails the test instead: a skip there would
# hide that CI checks less than it says.
need() {  # command...
    for lib_command in "$@"; do
        command -v "$lib_command" >/dev/null && continue
        [ "${CI:-}" != true ] || fail "$lib_command not found (Debian: $(package_of "$lib_command")): CI installs it"
        skip "$lib_command not found (Debian: $(package_of "$lib_command"))"
    done
}
# The Debian package that has a command the tests run.
package_of() {  # command
    case $1 in
    avr-gcc | avr-g++ | avr-gcc-ar) echo "gcc-avr avr-libc" ;;
    avr-*) echo binutils-avr ;;
    z80-unknown-coff-*) echo binutils-z80 ;;
    m68hc11-*) echo binutils-m68hc1x ;;
    sdas* | sdld* | sdobjcopy) echo sdcc ;;
    clang++) echo clang ;;
    convert) echo imagemagick ;;
    gm) echo graphicsmagick ;;
    pngtopnm) echo netpbm ;;
    ninja) echo ninja-build ;;
    *) echo "$1" ;;
    esac
}

# Fills a folder with links to every command of the PATH but those named,
# for a run whose PATH must lack them.
path_without() {  # folder, commands...
    lib_folder=$1
    shift
    mkdir -p "$lib_folder"
    lib_old_ifs=$IFS
    IFS=:
    for lib_path_folder in $PATH; do
        [ -d "$lib_path_folder" ] && ln -s "$lib_path_folder"/* "$lib_folder/" 2>/dev/null || true
    done
    IFS=$lib_old_ifs
    for lib_command in "$@"; do
        rm -f "$lib_folder/$lib_command"
    done
}
# Empties (or makes) a folder and prints its absolute path.
fresh_folder() {  # folder
    rm -rf "$1"
    mkdir -p "$1"
    realpath "$1"
}
# Gives a file a time stamp ahead of everything built, however coarse the
# file system's clock, without waiting for it.
touch_ahead() {  # file...
    touch -d "@$(($(date +%s) + 2))" "$@"
}
# The files under a folder whose names match any of the patterns, each with
# its modification time, in name order: equal before and after a build
# when the build remade none of them.
file_times() {  # folder, name patterns...
    lib_folder=$1
    shift
    lib_expression=""
    for lib_pattern in "$@"; do
        lib_expression="$lib_expression${lib_expression:+ -o} -name $lib_pattern"
    done
    # shellcheck disable=SC2086 # the expression is find's words; the patterns hold no spaces
    set -f
    find "$lib_folder" \( $lib_expression \) -type f -exec stat -c '%n %y' {} + | sort
    set +f
}
# The bytes an object file puts in its .text section, one to a line, in hex.
text_bytes() {  # objcopy program, object file
    "$1" -O binary -j .text "$2" "$2.text"
    od -An -tx1 -v "$2.text" | tr -s ' ' '\n' | sed '/^$/d'
}
# The bytes a listing's .byte lines hold, in the same form.
listing_bytes() {  # listing
    sed -n 's/^[[:space:]]*\.byte[[:space:]]*//p' "$1" | tr ',' '\n' | sed 's/^0x//' | tr 'A-F' 'a-f'
}

# The rows a 1-bit BMP stores, in the file's order, each without the
# padding to 4 bytes: the bytes its listing must put in an object.
stored_rows() {  # picture
    lib_width=$(od -An -t d4 -j 18 -N 4 "$1" | tr -d ' ')
    lib_height=$(od -An -t d4 -j 22 -N 4 "$1" | tr -d ' ')
    [ -n "$lib_width" ] && [ -n "$lib_height" ] || fail "$1 has no size" >&2
    [ "$lib_height" -lt 0 ] && lib_height=$((-lib_height))
    lib_row=0
    while [ "$lib_row" -lt "$lib_height" ]; do
        dd if="$1" bs=1 skip=$((62 + lib_row * ((lib_width + 31) / 32 * 4))) count=$(((lib_width + 7) / 8)) status=none
        lib_row=$((lib_row + 1))
    done
}

# Steps of a build (a configuration, a build: cmake, or a function that
# runs it), their output kept in a log that is shown when the step fails.
configured() {  # log, command...
    lib_log_file=$1
    shift
    "$@" >"$lib_log_file" 2>&1 || { cat "$lib_log_file"; fail "the configuration"; }
}
built() {  # log (added to), command...
    lib_log_file=$1
    shift
    "$@" >>"$lib_log_file" 2>&1 || { cat "$lib_log_file"; fail "the build"; }
}
# The configuration stops, and its message, whose words CMake may wrap,
# says the words given.
refused() {  # log, words of the message, command...
    lib_log_file=$1 lib_words=$2
    shift 2
    if "$@" >"$lib_log_file" 2>&1; then
        fail "the configuration was accepted"
    fi
    tr -s ' \n' ' ' <"$lib_log_file" | grep -qF "$lib_words" || { cat "$lib_log_file"; fail "the message does not say: $lib_words"; }
}

# A 1-bit picture of random pixels on standard output: the 62 bytes of the
# headers and a black-then-white palette, then the rows.
random_picture() {  # width, height
    lib_pixel_bytes=$((($1 + 31) / 32 * 4 * $2))
    printf 'BM'; le32 $((lib_pixel_bytes + 62)); le32 0; le32 62; le32 40; le32 "$1"; le32 "$2"
    printf '\001\000\001\000'; le32 0; le32 "$lib_pixel_bytes"; le32 0; le32 0; le32 2; le32 0; le32 0; le32 16777215
    head -c "$lib_pixel_bytes" /dev/urandom
}
# A number as 4 little-endian bytes.
le32() {
    # shellcheck disable=SC2059 # the format is the octal escapes made here
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
