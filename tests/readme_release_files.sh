#!/bin/sh
# Prints the names of the files the README's Install section says a release
# holds, one a line, sorted, for VERSION: each table row's first file name
# in full and the others as the README shortens them ("-aarch64-linux",
# "_arm64": the first name with that part changed), the source archive it
# names below the table, and SHA256SUMS. The README says "1.0.0" for the
# version. What a release must hold is read here, from what users are told,
# not from the table the release script reads.
# Usage: readme_release_files.sh README VERSION
set -eu
sed -n '/^## Install/,/^## /p' "$1" | awk -v version="$2" '
    function add(name) { gsub(/1\.0\.0/, version, name); print name }
    /^\| / {
        line = $0
        first = ""
        while (match(line, /`[^`]*`/)) {
            word = substr(line, RSTART + 1, RLENGTH - 2)
            line = substr(line, RSTART + RLENGTH)
            if (first == "" && word ~ /^bmp[-_]byte[-_]table[-_]1\.0\.0[-_].*\.(tar\.gz|deb|zip)$/) {
                first = word
                add(word)
                # The part a shortened name stands for: from the separator
                # after the version to the extension.
                match(first, /1\.0\.0[-_]/)
                head = substr(first, 1, RSTART + RLENGTH - 2)
                rest = substr(first, RSTART + RLENGTH - 1)
                match(rest, /\.(tar\.gz|deb|zip)$/)
                tail = substr(rest, RSTART)
            } else if (first != "" && word ~ /^[-_][a-z0-9_]+(-[a-z0-9]+)?$/) {
                add(head word tail)
            }
        }
    }
    !/^\| / && /`bmp_byte_table-1\.0\.0\.tar\.gz`/ { add("bmp_byte_table-1.0.0.tar.gz") }
    END { print "SHA256SUMS" }
' | sort -u
