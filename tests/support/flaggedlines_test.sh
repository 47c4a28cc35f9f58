#!/usr/bin/env bash
# Tests a source check on a small tree: the check must refuse exactly the lines marked
# "// flagged" in the tree's .cpp and .h files, and must fail on an empty tree too.
#   flaggedlines_test.sh CHECK TREE WHAT-THE-TREE-HOLDS WHAT-AN-EMPTY-TREE-LACKS
set -euo pipefail
check="$1"
tree="$2"
holds="$3"
lacks="$4"
if output=$(bash "$check" "$tree" 2>&1); then
    echo "the check passed a tree with $holds"
    exit 1
fi
found=$(echo "$output" | sed -n "s|^.*/$(basename "$tree")/\([^:]*\):\([0-9]*\): .*|\1:\2|p" | sort)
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
    echo "the check passed a tree without $lacks"
    exit 1
fi
