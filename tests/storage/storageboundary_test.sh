#!/usr/bin/env bash
# The storage-boundary check on a small tree: it refuses exactly the lines marked "// flagged"
# outside storage/, nothing inside it, and it fails on a tree without a storage folder.
set -euo pipefail
check="$1"
tree="$(dirname "$0")/storageboundary/src"
if output=$(bash "$check" "$tree" 2>&1); then
    echo "the check passed a tree with storage details outside storage/"
    exit 1
fi
found=$(echo "$output" | sed -n 's|^.*/storageboundary/src/\([^:]*\):\([0-9]*\): .*|\1:\2|p' | sort)
expected=$(cd "$tree" && grep -rn "// flagged" --include='*.cpp' --include='*.h' . \
    | sed 's|^\./||' | cut -d: -f1,2 | sort)
if [ "$found" != "$expected" ]; then
    echo "refused lines differ"
    diff <(echo "$expected") <(echo "$found") || true
    echo "$output"
    exit 1
fi
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
if bash "$check" "$empty" 2>/dev/null; then
    echo "the check passed a tree without a storage folder"
    exit 1
fi
