#!/usr/bin/env bash
# Checks the built Debian packages as Debian and the desktops would:
#   check-deb.sh CLI_DEB WINDOW_DEB
# Both: lintian without errors or warnings, the same version, a copyright
# file and changelog in the package's own doc folder.
# quorrin-cli: no Qt among its dependencies, its manual page, the shell
# completions for bash, zsh and fish in place, the systemd user service and
# timer of the followed anchors' check (which systemd-analyze takes, and
# which the package does not enable), README, and the program run
# from the unpacked package's own tree: quorrin-cli --version names the
# package's version and the licence.
# quorrin: depends on quorrin-cli of its version and on a CJK font (an
# alternative list), the AppStream metainfo (its release is that version)
# and the desktop file valid, the icons of the sizes their folders name, its
# manual page; it holds nothing that quorrin-cli holds.
set -euo pipefail
[ $# -eq 2 ] || {
  echo "usage: $0 CLI_DEB WINDOW_DEB" >&2
  exit 2
}
cli_deb=$1 window_deb=$2
fail() {
  echo "check-deb: FAILED: $*" >&2
  exit 1
}
[ "$(dpkg-deb -f "$cli_deb" Package)" = quorrin-cli ] || fail "$cli_deb is not the package quorrin-cli"
[ "$(dpkg-deb -f "$window_deb" Package)" = quorrin ] || fail "$window_deb is not the package quorrin"
version=$(dpkg-deb -f "$cli_deb" Version)
[ "$(dpkg-deb -f "$window_deb" Version)" = "$version" ] || fail "the two packages' versions differ"
cli=$(mktemp -d)
window=$(mktemp -d)
trap 'rm -rf "$cli" "$cli.units" "$window"' EXIT
dpkg-deb -x "$cli_deb" "$cli"
dpkg-deb -x "$window_deb" "$window"

for deb in "$cli_deb" "$window_deb"; do
  echo "== lintian $(basename "$deb")"
  lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v '^running with root privileges' ||
    true
  lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings on $deb"
  echo "lintian: no errors, no warnings"
done

echo "== quorrin-cli: files and dependencies"
depends=$(dpkg-deb -f "$cli_deb" Depends)
echo "Depends: $depends"
grep -qi 'qt' <<<"$depends" && fail "quorrin-cli depends on Qt"
for lib in libcurl4 libpcre2-16-0 libproxy1v5; do
  grep -q "$lib" <<<"$depends" || fail "quorrin-cli does not depend on $lib"
done
for file in bin/quorrin-cli share/man/man1/quorrin-cli.1.gz \
  share/doc/quorrin-cli/copyright share/doc/quorrin-cli/changelog.gz share/doc/quorrin-cli/README.md \
  share/bash-completion/completions/quorrin-cli share/zsh/vendor-completions/_quorrin-cli \
  share/fish/vendor_completions.d/quorrin-cli.fish lib/systemd/user/quorrin-follow.service \
  lib/systemd/user/quorrin-follow.timer; do
  [ -f "$cli/usr/$file" ] || fail "quorrin-cli has no /usr/$file"
done
bash -n "$cli/usr/share/bash-completion/completions/quorrin-cli" || fail "bash completion does not parse"
grep -qx 'ExecStart=/usr/bin/quorrin-cli follow check' "$cli/usr/lib/systemd/user/quorrin-follow.service" ||
  fail "quorrin-follow.service does not run /usr/bin/quorrin-cli follow check"
# The units as systemd reads them (as system units: a user manager needs a
# session), the program they start being the package's own.
units=$cli.units
mkdir "$units"
sed "s|/usr/bin/quorrin-cli|$cli/usr/bin/quorrin-cli|" "$cli/usr/lib/systemd/user/quorrin-follow.service" \
  >"$units/quorrin-follow.service"
cp "$cli/usr/lib/systemd/user/quorrin-follow.timer" "$units/"
systemd-analyze verify --man=no "$units/quorrin-follow.timer" "$units/quorrin-follow.service" ||
  fail "systemd-analyze does not take the follow units"
rm -rf "$units"
[ -z "$(dpkg-deb --ctrl-tarfile "$cli_deb" | tar -t | grep -E 'postinst|prerm|postrm')" ] ||
  fail "quorrin-cli has maintainer scripts: the timer is each user's to enable"
echo "quorrin-cli: the program, its manual page, completions for bash, zsh and fish, follow units, README"

echo "== quorrin-cli --version from the package's tree"
out=$("$cli/usr/bin/quorrin-cli" --version)
echo "$out"
[ "$(head -n 1 <<<"$out")" = "quorrin-cli $version" ] || fail "--version does not say quorrin-cli $version"
grep -qx "MIT License" <<<"$out" || fail "--version does not name the MIT License"

echo "== quorrin: files and dependencies"
depends=$(dpkg-deb -f "$window_deb" Depends)
echo "Depends: $depends"
grep -qF "quorrin-cli (= $version)" <<<"$depends" || fail "quorrin does not depend on quorrin-cli (= $version)"
grep -q 'fonts-noto-cjk | fonts-wqy-microhei' <<<"$depends" || fail "quorrin does not depend on a CJK font"
for file in bin/quorrin share/man/man1/quorrin.1.gz share/doc/quorrin/copyright share/doc/quorrin/changelog.gz; do
  [ -f "$window/usr/$file" ] || fail "quorrin has no /usr/$file"
done
shared=$(comm -12 <(cd "$cli" && find . -type f | sort) <(cd "$window" && find . -type f | sort))
[ -z "$shared" ] || fail "both packages hold $shared"
echo "quorrin: the program, its manual page; no file of quorrin-cli"

echo "== appstreamcli validate"
metainfo=$(find "$window/usr/share/metainfo" -name '*.metainfo.xml')
[ -n "$metainfo" ] || fail "no metainfo in the package"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

echo "== desktop-file-validate"
desktop-file-validate "$window/usr/share/applications/quorrin.desktop" || fail "desktop-file-validate"
echo "desktop-file-validate: no output, valid"

echo "== icons"
for size in 16 24 32 48 64 128 256; do
  png=$window/usr/share/icons/hicolor/${size}x${size}/apps/quorrin.png
  [ -f "$png" ] || fail "no $size px icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the $size px icon is $got"
done
[ -f "$window/usr/share/icons/hicolor/scalable/apps/quorrin.svg" ] || fail "no SVG icon"
echo "icons: 16, 24, 32, 48, 64, 128 and 256 px and the SVG"
echo "package checks passed"
