#!/bin/sh
# Writes every code block of the given Markdown files that is named by a
# "<!-- file: NAME -->" line just above its opening fence into OUT_DIR/NAME,
# so that tests build the documents' own text. Fails if a cmake block has no
# name (it would be a snippet no test builds) or a name is used twice.
# Usage: extract_snippets.sh OUT_DIR DOCUMENT...
set -eu
out=$1
shift
mkdir -p "$out"
awk -v out="$out" '
    function fail(message) { print FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
    FNR == 1 { name = "" }
    in_block && /^```/ { in_block = 0; if (path != "") close(path); path = ""; next }
    in_block { if (path != "") print > path; next }
    /^<!-- file: [^ ]+ -->$/ { name = $3; next }
    /^```/ {
        in_block = 1
        if (name == "") {
            if ($0 == "```cmake") fail("a cmake block that names no file: no test would build it")
            path = ""
            next
        }
        if (name in seen) fail("the file " name " is named twice")
        seen[name] = 1
        path = out "/" name
        directory = path
        sub(/\/[^\/]*$/, "", directory)
        system("mkdir -p \"" directory "\"")
        printf "" > path
        name = ""
        next
    }
    { name = "" }
    END { if (!failed && in_block) { print FILENAME ": a code block is not closed" > "/dev/stderr"; exit 1 } }
' "$@"
