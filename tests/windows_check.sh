#!/bin/sh
# Runs the Windows build under wine beside the Linux build and checks that
# both write the same listing bytes (one LF per line break, never CR LF, even
# for the data bytes 0x0A and 0x0D) and the same messages and exit statuses.
# Usage: windows_check.sh WINDOWS_EXE LINUX_PROGRAM TEST_DATA_DIR
set -eu
windows_exe=$(realpath "$1") linux_program=$(realpath "$2") data=$(realpath "$3")

work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# A 24 x 2 picture whose rows hold line feeds and carriage returns, which a
# text-mode stream would turn into line breaks.
printf 'BM\106\000\000\000\000\000\000\000\076\000\000\000\050\000\000\000\030\000\000\000\002\000\000\000\001\000\001\000' >crlf.bmp
printf '\000\000\000\000\010\000\000\000\000\000\000\000\000\000\000\000\002\000\000\000\000\000\000\000' >>crlf.bmp
printf '\000\000\000\000\377\377\377\000\012\015\012\000\015\012\015\000' >>crlf.bmp
cp "$data/arrow_16x8.bmp" "$data/wide_136x2.bmp" .
# Names in scripts outside Latin-1 (Greek, Japanese, Cyrillic), and one in
# Latin Extended that the ANSI code page would turn into a look-alike.
cp "$data/arrow_16x8.bmp" "Ελληνικά.bmp"
cp "$data/wide_136x2.bmp" "日本語.bmp"
cp "$data/arrow_16x8.bmp" "Łódź.bmp"
printf 'BM too short' >short.bmp
mkdir folder.bmp

echo "starting wine (the first start makes its prefix, which takes a while)"
wine "$windows_exe" >/dev/null 2>&1 || true
wineserver -p 2>/dev/null || true

failures=0
check() {  # description, then the two arguments given to both programs
    what=$1
    shift
    linux_status=0 windows_status=0
    "$linux_program" "$1" "linux_$2" >linux.out 2>&1 || linux_status=$?
    wine "$windows_exe" "$1" "windows_$2" >windows.out 2>windows.err || windows_status=$?
    # The console's own line ends may differ; the words may not.
    tr -d '\r' <windows.out >windows.words
    sed "s/windows_/linux_/g" windows.words >windows.same
    if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out windows.same; then
        echo "FAIL $what: statuses $linux_status and $windows_status, messages:"
        cat linux.out windows.words windows.err
        failures=$((failures + 1))
        return
    fi
    if { [ -e "linux_$2" ] || [ -e "windows_$2" ]; } && ! cmp "linux_$2" "windows_$2"; then
        echo "FAIL $what: the listings differ"
        failures=$((failures + 1))
        return
    fi
    echo "ok   $what"
}

check "line feed and carriage return data bytes" crlf.bmp crlf.s
check "encoder-made picture" arrow_16x8.bmp arrow.s
check "two directives per row" wide_136x2.bmp wide.s
check "missing input" missing.bmp missing.s
check "too short" short.bmp short.s
check "a directory as input" folder.bmp folder.s
check "a Greek name" "Ελληνικά.bmp" "Ελληνικά.s"
check "a Japanese name" "日本語.bmp" "日本語.s"
check "a Polish name" "Łódź.bmp" "Łódź.s"
check "a missing input with a Cyrillic name" "Кириллица.bmp" "Кириллица.s"
printf 'old listing\n' >linux_replaced.s
printf 'old listing\n' >windows_replaced.s
check "replacing an existing output" arrow_16x8.bmp replaced.s

# A picture converted onto itself becomes its listing.
cp "$data/wide_136x2.bmp" self.bmp
wine "$windows_exe" self.bmp self.bmp >/dev/null 2>&1 || true
if cmp -s self.bmp "$data/wide_136x2.s"; then
    echo "ok   a picture converted onto itself"
else
    echo "FAIL a picture converted onto itself"
    failures=$((failures + 1))
fi
# Every temporary file went: renamed into place, or removed.
leftovers=$(find . -maxdepth 1 -name '.*.tmp')
if [ -n "$leftovers" ]; then
    echo "FAIL temporary files left behind: $leftovers"
    failures=$((failures + 1))
fi
if grep -q "$(printf '\r')" linux_crlf.s windows_crlf.s; then
    echo "FAIL: a listing holds a carriage return"
    failures=$((failures + 1))
fi

linux_status=0 windows_status=0
"$linux_program" >linux.out || linux_status=$?
wine "$windows_exe" >windows.out 2>/dev/null || windows_status=$?
if [ "$linux_status" = "$windows_status" ] && tr -d '\r' <windows.out | cmp -s linux.out -; then
    echo "ok   usage line"
else
    echo "FAIL usage line"
    failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "the Windows build writes the same bytes and messages"
exit $((failures > 0))
