#!/bin/sh
# Runs the Windows build under wine beside the Linux build and checks that
# both write the same listing bytes (one LF per line break, never CR LF, even
# for the data bytes 0x0A and 0x0D) and the same messages and exit statuses.
# Then, with the helper program windows_output_helper.exe, it checks the
# Windows output step itself: an output another process holds open, a
# reader that lets go within a second or does not, one that shares
# deletion, another run's examination, a hidden system output, paths near
# MAX_PATH, runs at once into one output (and the sharing that keeps other
# writers out of one written in place), and a run that dies.
# Usage: windows_check.sh WINDOWS_EXE LINUX_PROGRAM TEST_DATA_DIR HELPER_EXE
set -eu
. "$(dirname "$0")/lib.sh"
windows_exe=$(realpath "$1") linux_program=$(realpath "$2") data=$(realpath "$3") helper=$(realpath "$4")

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

# The check's own wineserver, started before any program and kept to the
# end. One that a program starts ends (with the programs of the session)
# once no program is left, and a run that starts as it ends is cut off
# ("wine client error:0: recvmsg: Connection reset by peer"; a run whose
# server is killed can even end with status 0, nothing done). A later
# "wineserver -p" changes nothing: it ends at once, finding one running.
mkdir "$WINEPREFIX"
wineserver -p || fail "wineserver could not be started"
echo "starting wine (the first start makes its prefix, which takes a while)"
wine "$windows_exe" >/dev/null 2>&1 || true

# Runs the Windows program under wine with the arguments given: its words on
# standard output, wine's on standard error, and its status. A run that
# ends with status 1 having printed nothing, whose standard error holds
# wine's own line that it lost its server ("wine client error:..."), was
# never run: it is done once more, and noted at the end. Any other silent
# status 1 is the program's, and counts as what it is. Called where set -e does not act (after
# ||, or in the background), so its own steps are checked, and a failure of
# theirs is told on the script's standard output (descriptor 3), which the
# callers' redirections leave alone.
mkdir runs
exec 3>&1
windows_program() {
    run_words=$(mktemp runs/words.XXXXXX) || fail "mktemp could not make a file in runs/ for a run of the program" >&3
    run_notes=$(mktemp runs/notes.XXXXXX) || fail "mktemp could not make a file in runs/ for a run of the program" >&3
    run_status=0
    wine "$windows_exe" "$@" >"$run_words" 2>"$run_notes" || run_status=$?
    if [ "$run_status" = 1 ] && [ ! -s "$run_words" ] && grep -q '^wine client error' "$run_notes"; then
        echo "    the run of: $*" >>runs/wine_failed
        sed 's/^/        /' "$run_notes" >>runs/wine_failed
        run_status=0
        wine "$windows_exe" "$@" >"$run_words" 2>"$run_notes" || run_status=$?
    fi
    cat "$run_words"
    cat "$run_notes" >&2
    rm -f "$run_words" "$run_notes"
    return "$run_status"
}

no_temporary_left() {  # what
    leftovers=$(find . -maxdepth 1 -name '.*.tmp')
    [ -z "$leftovers" ] || fail_and_go_on "$1: temporary files left behind: $leftovers"
}
check() {  # description, then the two arguments given to both programs
    what=$1
    shift
    linux_status=0 windows_status=0
    "$linux_program" "$1" "linux_$2" >linux.out 2>&1 || linux_status=$?
    windows_program "$1" "windows_$2" >windows.out 2>windows.err || windows_status=$?
    # The console's own line ends may differ; the words may not.
    tr -d '\r' <windows.out >windows.words
    sed "s/windows_/linux_/g" windows.words >windows.same
    if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out windows.same; then
        fail_and_go_on "$what: statuses $linux_status and $windows_status, messages:"
        cat linux.out windows.words windows.err
        return
    fi
    if { [ -e "linux_$2" ] || [ -e "windows_$2" ]; } && ! cmp "linux_$2" "windows_$2"; then
        fail_and_go_on "$what: the listings differ"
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
self_status=0
windows_program self.bmp self.bmp >self.out 2>self.err || self_status=$?
if cmp -s self.bmp "$data/wide_136x2.s"; then
    echo "ok   a picture converted onto itself"
else
    fail_and_go_on "a picture converted onto itself: status $self_status, $(tr -d '\r' <self.out) $(cat self.err)"
fi
# Every temporary file went: renamed into place, or removed.
no_temporary_left "the conversions above"
if grep -q "$(printf '\r')" linux_crlf.s windows_crlf.s; then
    fail_and_go_on "a listing holds a carriage return"
fi

# A picture with a listing large enough (14 MB) to take a while to write.
random_picture 9984 2000 >large.bmp
"$linux_program" large.bmp large.s
large_size=$(stat -c %s large.s)

# Runs the Windows program; its status goes to $status, its words to $words.
convert() {
    status=0
    windows_program "$@" >windows.out 2>windows.err || status=$?
    words=$(tr -d '\r' <windows.out)
}

# Converts the picture into the output (holding "old listing" before) while
# the helper, started with the arguments after the first four, holds it
# open: the run succeeds, leaves the whole listing and no temporary.
written_while_held() {  # what, output, picture, expected listing, helper arguments...
    what=$1 output=$2 picture=$3 expected=$4
    shift 4
    printf 'old listing\n' >"$output"
    wine "$helper" "$@" &
    holder=$!
    while [ ! -e "$output.held" ] && kill -0 "$holder" 2>/dev/null; do sleep 0.05; done
    convert "$picture" "$output"
    wait "$holder" || fail_and_go_on "$what: the helper failed"
    if [ "$status" = 0 ] && cmp -s "$output" "$expected"; then
        echo "ok   $what is written in place"
    else
        fail_and_go_on "$what: status $status, $words"
    fi
    no_temporary_left "$what"
}

# Held open from before the run, by a reader that lets no one delete it:
# written in place, as a plain open would, not refused at the rename.
written_while_held "an output held open by a reader" held.s large.bmp large.s hold held.s "$large_size" 200

# A reader that opens the output after it was examined, so that the rename
# finds it held (in the helper, which holds it while it commits): let go in
# 300 ms, the rename is tried again and succeeds; held 3 s, the listing is
# written through the path in place, as a plain open would.
for hold_ms in 300 3000; do
    printf 'old listing\n' >held.s
    status=0
    how=$(wine "$helper" replace_while_held held.s "$hold_ms" 2>/dev/null | tr -d '\r') || status=$?
    if [ "$hold_ms" = 300 ]; then
        if [ "$status" = 0 ] && [ "$(cat held.s)" = "new listing" ] && [ "$how" = replaced ]; then
            echo "ok   a rename refused for 300 ms by a reader is tried again, and replaces the output"
        else
            fail_and_go_on "a reader for 300 ms: status $status, $how, the output holds $(cat held.s)"
        fi
    elif [ "$status" = 0 ] && [ "$(cat held.s)" = "new listing" ] && [ "$how" = "in place" ]; then
        echo "ok   a rename refused for longer has the listing written in place"
    else
        fail_and_go_on "a reader for 3 s: status $status, $how, the output holds $(cat held.s)"
    fi
    no_temporary_left "a reader for $hold_ms ms"
done

# A name longer than the file system takes (256 characters) is refused
# before any work, as on Linux.
long_name=$(printf '%0254d' 0 | tr 0 n).s
convert arrow_16x8.bmp "$long_name"
if [ "$status" = 1 ] && [ "$words" = "Error creating $long_name" ]; then
    echo "ok   a name too long for the file system: Error creating"
else
    fail_and_go_on "a name too long for the file system: status $status, $words"
fi
no_temporary_left "a name too long"

# A folder named as the output is refused at once, not waited for as a
# file another program holds (the same ERROR_ACCESS_DENIED): Error creating
# within the second of the retries, not the minute of a wait in place.
mkdir folder_out.s
started=$(date +%s)
convert arrow_16x8.bmp folder_out.s
took=$(($(date +%s) - started))
if [ "$status" = 1 ] && [ "$words" = "Error creating folder_out.s" ] && [ "$took" -le 5 ]; then
    echo "ok   a folder named as the output is refused at once"
else
    fail_and_go_on "a folder named as the output: status $status, $words, after $took s"
fi
no_temporary_left "a folder as the output"

# A name of 255 characters, the longest the file system takes, is replaced
# through a temporary of a shorter name: another file (inode) than before.
longest_name=$(printf '%0253d' 0 | tr 0 n).s
printf 'old listing\n' >"$longest_name"
inode_before=$(stat -c %i "$longest_name") || fail "stat cannot read $longest_name"
convert arrow_16x8.bmp "$longest_name"
if [ "$status" = 0 ] && cmp -s "$longest_name" linux_arrow.s && [ "$(stat -c %i "$longest_name")" != "$inode_before" ]; then
    echo "ok   a name of 255 characters is replaced through a temporary"
else
    fail_and_go_on "a name of 255 characters: status $status, $words, inode $inode_before before, $(stat -c %i "$longest_name") after"
fi
no_temporary_left "a name of 255 characters"

# An output written in place (it has a second name) that another run writes
# in place for 3 s: this run waits its turn, which may last a minute, and
# writes it once the other lets go.
printf 'old listing\n' >linked.s
ln linked.s linked_too.s
written_while_held "an output written in place while another run writes it" linked.s arrow_16x8.bmp linux_arrow.s \
    hold_writing linked.s 3000

# A reader that shares deletion lets the output be examined as replaceable,
# and then refuses the rename for as long as it holds it: written in place.
written_while_held "an output held by a reader that shares deletion" shared.s arrow_16x8.bmp linux_arrow.s \
    hold_sharing_delete shared.s 3000

# Another run's examination or rename of the output holds it with the right
# to delete it: the check that the output may be written shares deletion,
# so this run goes ahead (and, the rename refused, writes it in place).
written_while_held "an output held by another run's examination" examined.s arrow_16x8.bmp linux_arrow.s \
    hold_for_deletion examined.s 3000

# A hidden system output stays hidden and system.
printf 'old listing\n' >hidden.s
wine "$helper" hide hidden.s >/dev/null 2>&1 || fail_and_go_on "the helper could not hide hidden.s"
convert arrow_16x8.bmp hidden.s
attributes=$(wine "$helper" attributes hidden.s 2>/dev/null | tr -d '\r')
if [ "$status" = 0 ] && cmp -s hidden.s linux_arrow.s && [ "$attributes" = "hidden system" ]; then
    echo "ok   a hidden system output stays hidden and system"
else
    fail_and_go_on "a hidden system output: status $status, $words, now $attributes"
fi

# An output with an access list of its own (inheritance off, this user
# alone) is replaced by a file with that list, not the folder's, which lets
# everyone read. (Wine keeps an access list as the file's mode bits: the
# check shows the list given, as wine can hold it.)
printf 'old listing\n' >private.s
printf 'old listing\n' >unprotected.s
wine "$helper" protect private.s >/dev/null 2>&1 || fail_and_go_on "the helper could not protect private.s"
access_before=$(wine "$helper" access private.s 2>/dev/null | tr -d '\r')
access_of_others=$(wine "$helper" access unprotected.s 2>/dev/null | tr -d '\r')
index_before=$(stat -c %i private.s)
convert arrow_16x8.bmp private.s
access_after=$(wine "$helper" access private.s 2>/dev/null | tr -d '\r')
if [ -z "$access_before" ] || [ -z "$access_of_others" ] || [ "$access_before" = "$access_of_others" ]; then
    fail_and_go_on "a private output: the helper gave it no list of its own ($access_before, others $access_of_others)"
elif [ "$status" = 0 ] && cmp -s private.s linux_arrow.s && [ "$access_after" = "$access_before" ] &&
    [ "$(stat -c %i private.s)" != "$index_before" ]; then
    echo "ok   an output with an access list of its own is replaced by a file with that list"
else
    fail_and_go_on "a private output: status $status, $words, access $access_before, now $access_after"
fi

# Paths of 237 to 260 characters, where the temporary's path (about 30
# characters longer) passes MAX_PATH and the output's does not, new and
# existing: the listing replaces the output all the same. Wine prints
# nothing of the volume on the way.
folder_name=$(printf '%0200d' 0 | tr 0 d)
mkdir "$folder_name"
for length in 237 250 259 260; do
    output=$folder_name/$(printf '%0*d' $((length - 203)) 0 | tr 0 n).s
    for existing in no yes; do
        rm -f "$output"
        [ "$existing" = no ] || printf 'old listing\n' >"$output"
        convert arrow_16x8.bmp "$output"
        if [ "$status" = 0 ] && cmp -s "$output" linux_arrow.s && [ ! -s windows.err ] &&
            [ -z "$(find "$folder_name" -name '.*.tmp')" ]; then
            echo "ok   a path of $length characters ($existing before)"
        else
            fail_and_go_on "a path of $length characters ($existing before): status $status, $words, $(cat windows.err)"
        fi
    done
done

# Six runs at once into one output, five times over: every run succeeds (none
# is refused for another's examination or rename), and one listing is left.
random_picture 2016 1000 >medium.bmp
"$linux_program" medium.bmp medium.s
refused_runs=0
for round in 1 2 3 4 5; do
    printf 'old listing\n' >together.s
    runs=""
    for run in 1 2 3 4 5 6; do
        windows_program medium.bmp together.s >"together.$round.$run.out" 2>&1 &
        runs="$runs $!"
    done
    for run in $runs; do
        wait "$run" || refused_runs=$((refused_runs + 1))
    done
    cmp -s together.s medium.s || fail_and_go_on "runs at once, round $round: the output is not the whole listing"
done
if [ "$refused_runs" = 0 ]; then
    echo "ok   six runs at once into one output all succeed, five times over"
else
    fail_and_go_on "six runs at once: $refused_runs of 30 failed: $(cat together.*.out | tr -d '\r' | sort | uniq -c)"
fi
no_temporary_left "runs at once"

# Runs at once into an output written in place (held by a reader that
# shares deletion, so that no rename can replace it) take turns: one whole
# listing is left, never rows of two.
# Listings of 14 MB, so that one run's writes are still going when the
# next opens the file.
random_picture 9984 2000 >large2.bmp
"$linux_program" large2.bmp large2.s
for round in 1 2 3; do
    printf 'old listing\n' >shared_together.s
    wine "$helper" hold_sharing_delete shared_together.s 6000 >/dev/null 2>&1 &
    holder=$!
    while [ ! -e shared_together.s.held ] && kill -0 "$holder" 2>/dev/null; do sleep 0.05; done
    runs=""
    for picture in large.bmp large2.bmp large.bmp large2.bmp; do
        windows_program "$picture" shared_together.s >/dev/null 2>&1 &
        runs="$runs $!"
    done
    for run in $runs; do
        wait "$run" || fail_and_go_on "runs at once in place, round $round: a run failed"
    done
    wait "$holder" || true
    rm -f shared_together.s.held
    cmp -s shared_together.s large.s || cmp -s shared_together.s large2.s ||
        fail_and_go_on "runs at once in place, round $round: the output is not one whole listing"
done
echo "ok   runs at once into an output written in place leave one whole listing"
no_temporary_left "runs at once in place"
# Their turns come from the open's sharing: while a run holds the output in
# place, another writer's open is refused (certain, where the runs above
# only overlap most of the time).
printf 'old listing\n' >probe.s
how=$(wine "$helper" probe_in_place probe.s 2>/dev/null | tr -d '\r') || how="the helper failed"
if [ "$how" = "others kept out" ]; then
    echo "ok   an output open in place keeps other writers out"
else
    fail_and_go_on "an output open in place: $how"
fi

# The system removes the temporary of a run that ends without closing it,
# once wineserver has closed the dead process's handles (a moment later).
temporaries_gone() {  # output name; true once none of its temporaries is left, within 5 s
    for _ in $(seq 100); do
        [ -z "$(find . -maxdepth 1 -name ".$1.*")" ] && return 0
        sleep 0.05
    done
    return 1
}
printf 'old listing\n' >dying.s
wine "$helper" die dying.s >/dev/null 2>&1 || true
if temporaries_gone dying.s && [ "$(cat dying.s)" = "old listing" ]; then
    echo "ok   a run that dies while writing leaves no temporary"
else
    fail_and_go_on "a run that dies while writing: $(cat dying.s), $(find . -maxdepth 1 -name '.dying.s.*')"
fi
# And so it does for the program itself, killed while it writes: stopped
# once its temporary holds some of the listing (the program marks it for
# deletion before it writes to it) and killed only where it holds less than
# all of it, so that the kill certainly comes while it writes (a run
# killed once the listing is whole, as it takes the mark off to rename it,
# would leave the whole listing: tried again; about one run in two here is
# caught, the others are over first).
killed_while_writing=no
for _ in $(seq 30); do
    printf 'old listing\n' >killed.s
    wine "$windows_exe" large.bmp killed.s >/dev/null 2>&1 &
    converter=$!
    while [ -z "$(find . -maxdepth 1 -name '.killed.s.*' -size +0)" ] && kill -0 "$converter" 2>/dev/null; do
        sleep 0.001
    done
    kill -STOP "$converter" 2>/dev/null || true
    written=$(find . -maxdepth 1 -name '.killed.s.*' -printf '%s\n' | head -n 1)
    if [ -n "$written" ] && [ "$written" -lt "$large_size" ]; then
        killed_while_writing=yes
        kill -KILL "$converter" 2>/dev/null || true
        wait "$converter" 2>/dev/null || true
        break
    fi
    kill -CONT "$converter" 2>/dev/null || true
    wait "$converter" 2>/dev/null || true
    temporaries_gone killed.s || rm -f .killed.s.*
done
[ "$killed_while_writing" = yes ] || fail "the program was never caught while it wrote, in 30 runs"
if temporaries_gone killed.s && [ "$(cat killed.s)" = "old listing" ]; then
    echo "ok   the program killed while it writes leaves no temporary"
else
    fail_and_go_on "the program killed while it writes: $(find . -maxdepth 1 -name '.killed.s.*')"
fi

linux_status=0 windows_status=0
"$linux_program" >linux.out || linux_status=$?
windows_program >windows.out 2>/dev/null || windows_status=$?
if [ "$linux_status" = "$windows_status" ] && tr -d '\r' <windows.out | cmp -s linux.out -; then
    echo "ok   usage line"
else
    fail_and_go_on "usage line"
fi

if [ -s runs/wine_failed ]; then
    echo "note: wine failed to run these runs of the program, and each was done again:"
    cat runs/wine_failed
fi
exit_if_failed
echo "the Windows build writes the same bytes and messages"
