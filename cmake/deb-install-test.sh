#!/usr/bin/env bash
# Installs the two Debian packages into a clean Debian tree and runs the
# terminal program there, as a user of this machine's release would:
#   deb-install-test.sh CLI_DEB WINDOW_DEB DEMO_SITE
# The tree is a debootstrap chroot (minbase) of the release this machine
# runs, from the archive its apt sources name: the mirror, suite and
# components are read at run time from /etc/apt/sources.list and
# /etc/apt/sources.list.d (the first enabled binary entry of a plain suite,
# not -updates or -security), and every enabled binary entry of the machine
# becomes the chroot's apt source. The bootstrapped base is kept in
# build/deb-chroot/base and reused while the mirror and suite stay the same;
# each run copies it to a fresh tree, so every run starts clean. The
# downloaded packages are kept in build/deb-chroot/archives for the next run.
#
# In the tree: `apt-get install ./quorrin-cli_*.deb ./quorrin_*.deb
# fonts-wqy-microhei` (without recommends; the font named so that apt takes
# the small one of the window's CJK alternatives), then quorrin-cli --version,
# a harvest of the daily chart of DEMO_SITE (started here, on 127.0.0.1,
# which the chroot shares) and a download of it into a folder whose parents
# do not exist yet; of the window, that every
# library it needs resolves and that `quorrin --version` runs. Needs root.
set -euo pipefail
say() { echo "deb-install-test: $*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}
[ $# -eq 3 ] || {
  echo "usage: $0 CLI_DEB WINDOW_DEB DEMO_SITE" >&2
  exit 2
}
cli_deb=$(realpath -e "$1") window_deb=$(realpath -e "$2") demo_site=$(realpath -e "$3")
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mount)"
command -v debootstrap >/dev/null || fail "no debootstrap: run scripts/setup"
work=$PWD/build/deb-chroot
base=$work/base root=$work/root archives=$work/archives
version=$(dpkg-deb -f "$cli_deb" Version)

# Prints "URI SUITE COMPONENTS..." for each enabled binary entry of the
# machine's apt sources: one-line entries of sources.list and *.list files,
# and deb822 stanzas of *.sources files.
derive_entries() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && NF >= 4 {
      line = $2 " " $3; for (i = 4; i <= NF && $i !~ /^#/; i++) line = line " " $i; print line }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush(   i, j, ns, nu, s, u) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*no/) {
          nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
          for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
            if (u[i] != "" && s[j] != "") print u[i] " " s[j] " " comps
        }
        types = uris = suites = comps = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { sub(/^[^:]*:[ \t]*/, ""); types = $0 }
      tolower($1) == "uris:" { sub(/^[^:]*:[ \t]*/, ""); uris = $0 }
      tolower($1) == "suites:" { sub(/^[^:]*:[ \t]*/, ""); suites = $0 }
      tolower($1) == "components:" { sub(/^[^:]*:[ \t]*/, ""); comps = $0 }
      tolower($1) == "enabled:" { sub(/^[^:]*:[ \t]*/, ""); enabled = $0 }
      END { flush() }' "$file"
  done
}
entries=$(derive_entries)
read -r mirror suite components < <(awk '$2 !~ /[-\/]/' <<<"$entries" | head -n 1) ||
  fail "no enabled plain-suite binary entry in the machine's apt sources to bootstrap from"
say "bootstrapping from the machine's apt sources: suite $suite, components ${components// /,}"

# The base tree, made once for this mirror and suite.
stamp="$mirror $suite $components"
if [ ! -f "$base/.quorrin-base" ] || [ "$(cat "$base/.quorrin-base")" != "$stamp" ]; then
  rm -rf --one-file-system "$base" "$base.new"
  mkdir -p "$work"
  say "debootstrap --variant=minbase $suite (once; later runs reuse $base)"
  debootstrap --variant=minbase --components="${components// /,}" "$suite" "$base.new" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    fail "debootstrap (log: $work/debootstrap.log)"
  }
  rm -f "$base.new"/var/cache/apt/archives/*.deb
  echo "$stamp" >"$base.new/.quorrin-base"
  mv "$base.new" "$base"
fi

# A fresh tree for this run, cleaned up whatever happens.
site=""
cleanup() {
  [ -z "$site" ] || kill "$site" 2>/dev/null || true
  for mount in "$root/var/cache/apt/archives" "$root/proc"; do
    ! mountpoint -q "$mount" || umount "$mount" || umount -l "$mount" || true
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
cleanup
cp -a "$base" "$root"
mkdir -p "$archives/partial"
mount -t proc proc "$root/proc"
mount --bind "$archives" "$root/var/cache/apt/archives"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# No service starts inside the tree.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The machine's apt sources and the few apt settings that decide whether
# its archive can be read at all (a snapshot's old Release date, a proxy).
awk '{ $1 = "deb " $1; print }' <<<"$entries" >"$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*
for option in Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy Acquire::https::Proxy; do
  value=$(apt-config dump "$option" | sed -n "s|^$option \"\(.*\)\";$|\1|p" | head -n 1)
  [ -z "$value" ] || echo "$option \"$value\";"
done >"$root/etc/apt/apt.conf.d/90machine"
cp "$cli_deb" "$window_deb" "$root/tmp/"
in_tree() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== the clean tree: $(. "$root/etc/os-release" && echo "$PRETTY_NAME")"
start=$SECONDS
in_tree apt-get update -q >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get update in the tree"
}
in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "./tmp/$(basename "$cli_deb")" "./tmp/$(basename "$window_deb")" fonts-wqy-microhei \
  >>"$work/apt.log" 2>&1 || {
  tail -n 40 "$work/apt.log" >&2
  fail "apt-get install of the packages in the tree (log: $work/apt.log)"
}
grep -E '^(Need to get|After this operation|[0-9]+ upgraded)' "$work/apt.log" || true
echo "apt-get update and install: $((SECONDS - start)) s"
for package in quorrin-cli quorrin; do
  got=$(in_tree dpkg-query -W -f='${Status} ${Version}' "$package")
  [ "$got" = "install ok installed $version" ] || fail "$package in the tree: $got"
done
echo "installed: quorrin-cli $version, quorrin $version"

echo "== quorrin-cli --version in the tree"
out=$(in_tree quorrin-cli --version) || fail "quorrin-cli --version"
echo "$out"
[ "$(head -n 1 <<<"$out")" = "quorrin-cli $version" ] || fail "--version does not say quorrin-cli $version"

echo "== a harvest of the demo site's daily chart in the tree"
log=$work/demo-site.log
"$demo_site" 0 >"$log" 2>&1 &
site=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  kill -0 "$site" 2>/dev/null || break
  sleep 0.05
done
host=$(sed -n 's/^listening on //p' "$log" | head -n 1)
[ -n "$host" ] || fail "the demo site did not start: $(cat "$log")"
rows=$(in_tree quorrin-cli --site "$host" daily) || fail "quorrin-cli --site $host daily"
count=$(awk -F '\t' 'NF == 5' <<<"$rows" | wc -l)
head -n 3 <<<"$rows"
[ "$count" -gt 0 ] && [ "$count" -eq "$(wc -l <<<"$rows")" ] ||
  fail "the harvest printed no rows, or rows without five fields"
echo "harvest: $count rows"
# The demo chart holds one withdrawn work (404): exit 1 names the rows that
# failed; every row that says 已保存 must be a file.
status=0
in_tree quorrin-cli --site "$host" -o /root/神曲/日榜 daily >"$work/download.log" 2>&1 || status=$?
saved=$(grep -c '已保存' "$work/download.log" || true)
videos=$(find "$root/root/神曲/日榜" -name '*.mp4' 2>/dev/null | wc -l)
tail -n 2 "$work/download.log"
{ [ "$status" -le 1 ] && [ "$saved" -gt 0 ] && [ "$videos" -eq "$saved" ]; } || {
  cat "$work/download.log" >&2
  fail "quorrin-cli -o /root/神曲/日榜 daily: exit $status, $saved rows saved, $videos files"
}
echo "download: $videos videos in /root/神曲/日榜 (exit $status)"

echo "== the window's libraries in the tree"
missing=$(in_tree ldd /usr/bin/quorrin | grep 'not found' || true)
[ -z "$missing" ] || fail "quorrin needs libraries the packages did not bring: $missing"
out=$(in_tree env QT_QPA_PLATFORM=offscreen quorrin --version) || fail "quorrin --version"
[ "$(head -n 1 <<<"$out")" = "quorrin $version" ] || fail "quorrin --version says $(head -n 1 <<<"$out")"
echo "quorrin: every library found; quorrin --version: $(head -n 1 <<<"$out")"
echo "installed and ran in a clean $suite tree"
