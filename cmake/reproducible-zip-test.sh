#!/usr/bin/env bash
# The Windows zip is reproducible: builds it twice from the last commit
# (git archive HEAD), in two folders of different names and depths, with
# SOURCE_DATE_EPOCH the commit's time, and compares the two zips byte for
# byte; on a difference, names the files inside that differ.
#   reproducible-zip-test.sh
# QUORRIN_WINDEPS names the cross-built libraries, as for scripts/windows-deps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(realpath -m "${QUORRIN_WINDEPS:-$root/build/windeps}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
epoch=$(git -C "$root" log -1 --format=%ct)
echo "commit $(git -C "$root" rev-parse --short HEAD), SOURCE_DATE_EPOCH=$epoch"
trees=("$work/a" "$work/another/folder/quorrin-source")
for tree in "${trees[@]}"; do
  mkdir -p "$tree"
  git -C "$root" archive HEAD | tar -x -C "$tree"
  start=$SECONDS
  if ! SOURCE_DATE_EPOCH=$epoch QUORRIN_WINDEPS=$deps bash "$tree/scripts/package-windows" \
    >"$tree.log" 2>&1; then
    tail -n 30 "$tree.log" >&2
    echo "the build in $tree failed" >&2
    exit 1
  fi
  echo "built in $tree: $((SECONDS - start)) s, sha256 $(cut -d' ' -f1 "$tree/build/windows/quorrin-win64.zip.sha256")"
done
a=${trees[0]}/build/windows/quorrin-win64.zip
b=${trees[1]}/build/windows/quorrin-win64.zip
if cmp -s "$a" "$b"; then
  echo "the two zips are the same bytes ($(stat -c %s "$a") bytes)"
  exit 0
fi
echo "the two zips differ:" >&2
mkdir -p "$work/unzip-a" "$work/unzip-b"
unzip -q "$a" -d "$work/unzip-a"
unzip -q "$b" -d "$work/unzip-b"
diff -r "$work/unzip-a" "$work/unzip-b" >&2 || true
zipinfo -v "$a" >"$work/a.info"
zipinfo -v "$b" >"$work/b.info"
diff "$work/a.info" "$work/b.info" | head -n 20 >&2 || true
exit 1
