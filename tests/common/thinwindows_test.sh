#!/usr/bin/env bash
# The thin-window check on a small tree: it refuses exactly the lines marked "// flagged" in
# the window files and nothing in core files, and it fails when it finds no window file.
set -euo pipefail
check="$1"
tree="$(dirname "$0")/thinwindows"
if output=$(bash "$check" "$tree" 2>&1); then
    echo "the check passed a tree with statements in its windows"
    exit 1
fi
found=$(echo "$output" | sed -n 's|^.*/thinwindows/\([^:]*\):\([0-9]*\): .*|\1:\2|p' | sort)
expected=$(cd "$tree" && grep -n "// flagged" ledger/* | cut -d: -f1,2 | sort)
if [ "$found" != "$expected" ]; then
    echo "refused lines differ"
    diff <(echo "$expected") <(echo "$found") || true
    echo "$output"
    exit 1
fi
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
if bash "$check" "$empty" 2>/dev/null; then
    echo "the check passed a tree in which it found no window file"
    exit 1
fi
