#!/usr/bin/env bash
# Checks a built Debian package as Debian and the desktops would:
#   check-deb.sh DEB
# lintian without errors or warnings, the AppStream metainfo and the desktop
# file valid, the icons of the sizes their folders name, the shell
# completions for bash, zsh and fish in place, and the programs run
# from the unpacked package's own tree: quorrin-cli --version names the
# package's version and the licence; the metainfo's release is that version.
set -euo pipefail
deb=$1
fail() {
  echo "check-deb: FAILED: $*" >&2
  exit 1
}
version=$(dpkg-deb -f "$deb" Version)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v '^running with root privileges' ||
  true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
echo "lintian: no errors, no warnings"

echo "== appstreamcli validate"
metainfo=$(find "$tree/usr/share/metainfo" -name '*.metainfo.xml')
[ -n "$metainfo" ] || fail "no metainfo in the package"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

echo "== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/quorrin.desktop" || fail "desktop-file-validate"
echo "desktop-file-validate: no output, valid"

echo "== icons"
for size in 16 24 32 48 64 128 256; do
  png=$tree/usr/share/icons/hicolor/${size}x${size}/apps/quorrin.png
  [ -f "$png" ] || fail "no $size px icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the $size px icon is $got"
done
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/quorrin.svg" ] || fail "no SVG icon"
echo "icons: 16, 24, 32, 48, 64, 128 and 256 px and the SVG"

echo "== completions"
for file in bash-completion/completions/quorrin-cli zsh/vendor-completions/_quorrin-cli \
  fish/vendor_completions.d/quorrin-cli.fish; do
  [ -f "$tree/usr/share/$file" ] || fail "no $file"
done
bash -n "$tree/usr/share/bash-completion/completions/quorrin-cli" || fail "bash completion does not parse"
echo "completions: bash, zsh and fish"

echo "== quorrin-cli --version from the package's tree"
out=$("$tree/usr/bin/quorrin-cli" --version)
echo "$out"
[ "$(head -n 1 <<<"$out")" = "quorrin-cli $version" ] || fail "--version does not say quorrin-cli $version"
grep -qx "MIT License" <<<"$out" || fail "--version does not name the MIT License"
echo "package checks passed"
