#!/bin/sh
# Links a python3 that has Pillow into FOLDER, for a script to put first on
# its PATH: the one on the PATH where it has Pillow, or else Debian's (a
# pyenv's python3, say, may come first and lack it). Where neither has
# it, exits 77 saying so, or fails in CI, which installs it.
# Usage: pillow_python.sh FOLDER
. "$(dirname "$0")/lib.sh"
for python in "$(command -v python3 || true)" /usr/bin/python3; do
    if [ -n "$python" ] && "$python" -c 'import PIL' 2>/dev/null; then
        ln -sf "$python" "$1/python3"
        exit 0
    fi
done
[ "${CI:-}" != true ] || fail "no python3 with Pillow (Debian: python3-pil): CI installs it"
skip "no python3 with Pillow (Debian: python3-pil)"
