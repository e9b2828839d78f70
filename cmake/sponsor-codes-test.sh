#!/usr/bin/env bash
# Reads the QR codes of the sponsor tab as a phone would, from a picture of the
# window: runs a screenshot program, then zbarimg on its picture of tab 2
# (tab-2.png or tab-2.bmp). Passes when zbarimg reads exactly the expected
# texts, each once.
#   sponsor-codes-test.sh TEXT... -- PROGRAM [ARGS...]
# In ARGS, @OUT@ stands for the picture folder and @WINOUT@ for the same
# folder as a Windows program under Wine names it.
set -euo pipefail

expected=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  expected+=("$1")
  shift
done
[ $# -gt 1 ] || {
  echo "usage: $0 TEXT... -- PROGRAM [ARGS...]" >&2
  exit 2
}
shift
command -v zbarimg >/dev/null || {
  echo "zbarimg is missing (Debian's zbar-tools); run scripts/setup" >&2
  exit 1
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
winout="Z:${out//\//\\}"
args=()
for arg in "$@"; do
  arg=${arg//@OUT@/$out}
  args+=("${arg//@WINOUT@/$winout}")
done
"${args[@]}" >"$out/screenshot.log" 2>&1 || {
  cat "$out/screenshot.log" >&2
  echo "the screenshot program failed" >&2
  exit 1
}
picture=$(find "$out" -maxdepth 1 -name 'tab-2.*' | head -n 1)
[ -n "$picture" ] || {
  echo "no picture of tab 2 in $out: $(ls "$out")" >&2
  exit 1
}

# --raw: the texts alone, one a line, as UTF-8.
read_codes=$(zbarimg --quiet --nodbus --raw -Sdisable -Sqrcode.enable "$picture" | LC_ALL=C sort) || true
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
echo "read from $(basename "$picture"):"
printf '%s\n' "$read_codes" | sed 's/^/  /'
if [ "$read_codes" != "$want" ]; then
  echo "expected:" >&2
  printf '%s\n' "$want" | sed 's/^/  /' >&2
  exit 1
fi
