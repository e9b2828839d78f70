#!/usr/bin/env bash
# The notices of the third-party code linked into the Windows programs, found
# from the programs' link maps (ld -Map: every archive member and object file
# the linker took).
#
#   third-party-notices.sh write OUTPUT WINDEPS_PREFIX BUILD_DIR MAP...
#     writes one section per library linked into any of the programs: the
#     library's name, the archives it was linked from, the programs that hold
#     it, and its licence text (the debian/copyright of the Debian source
#     package that scripts/windows-deps built, installed in the prefix's
#     share/doc; for the MinGW-w64 runtime, winpthreads and the GCC runtime,
#     the copyright files of the Debian packages that hold them). An archive
#     of unknown origin gets no section and a warning.
#   third-party-notices.sh check NOTICES BUILD_DIR MAP...
#     lists every third-party archive and object file the programs link and
#     fails when NOTICES has no section naming it.
#
# The maps' names give the programs' names: quorrin.exe.map is quorrin.exe.
set -euo pipefail

say() { echo "third-party-notices: $*" >&2; }

# Prints the files a program took from outside BUILD_DIR, one path a line:
# the archives of the members it took (listed at the start of a map, one
# member a line, from column 0) and the object files given to the linker
# directly (LOAD lines).
linked_inputs() {
  local map=$1 build=$2
  {
    sed -n 's|^\(/[^ (]*\.a\)(.*|\1|p' "$map"
    sed -n 's|^LOAD \(/.*\.o\)$|\1|p' "$map"
  } | while IFS= read -r path; do
    realpath -m "$path"
  done | sort -u | grep -v "^$(realpath -m "$build")/" || true
}

program_of() {
  local name
  name=$(basename "$1")
  echo "${name%.map}"
}

# Fails unless every map is there.
require_maps() {
  local map
  for map in "$@"; do
    [ -s "$map" ] || {
      say "no link map $map"
      exit 1
    }
  done
}

# Prints "PROGRAM<TAB>PATH" for every file from outside BUILD_DIR in each map.
linked_files() {
  local build=$1 map
  shift
  for map in "$@"; do
    linked_inputs "$map" "$build" | sed "s|^|$(program_of "$map")\t|"
  done
}

mode=${1:-}
case $mode in
  write)
    [ $# -ge 5 ] || {
      echo "usage: $0 write OUTPUT WINDEPS_PREFIX BUILD_DIR MAP..." >&2
      exit 2
    }
    output=$2 windeps=$(realpath -m "$3") build=$4
    shift 4
    ;;
  check)
    [ $# -ge 4 ] || {
      echo "usage: $0 check NOTICES BUILD_DIR MAP..." >&2
      exit 2
    }
    notices=$2 build=$3
    shift 3
    require_maps "$@"
    status=0
    while IFS=$'\t' read -r program path; do
      library=$(basename "$path")
      # The section header's line of libraries: "Libraries: a, b, c".
      section=$(awk -v lib="$library" '
        /^Libraries: / {
          n = split(substr($0, 12), names, ", ")
          for (i = 1; i <= n; i++) if (names[i] == lib) { print title; exit }
        }
        { title = $0 }' "$notices" | head -n 1)
      if [ -n "$section" ]; then
        echo "$program: $library ($path): $section"
      else
        echo "$program: $library ($path): NO NOTICE"
        status=1
      fi
    done < <(linked_files "$build" "$@")
    exit $status
    ;;
  *)
    echo "usage: $0 write|check ..." >&2
    exit 2
    ;;
esac

# --- write ------------------------------------------------------------------

# Which library a file belongs to: a key naming its section, with the
# section's title and licence text kept by key.
declare -A title text_file text_part version libs programs
keys=()

classify() {
  local path=$1 name owner
  name=$(basename "$path")
  if [[ $path == "$windeps"/* ]]; then
    # Archives that scripts/windows-deps builds, by the source package they
    # come from.
    case $name in
      libz.a) key=zlib label="zlib" ;;
      libpcre2-*.a) key=pcre2 label="PCRE2" ;;
      libcurl.a) key=curl label="curl (libcurl)" ;;
      libqrcodegencpp.a) key=qr-code-generator label="QR Code generator library (qr-code-generator)" ;;
      *) return 1 ;;
    esac
    [ -f "$windeps/share/doc/$key/copyright" ] || {
      say "no licence text $windeps/share/doc/$key/copyright: run scripts/windows-deps"
      exit 1
    }
    title[$key]=$label
    text_file[$key]=$windeps/share/doc/$key/copyright
    text_part[$key]=all
    version[$key]=$(cat "$windeps/share/doc/$key/origin" 2>/dev/null || echo "Debian source package $key")
    return 0
  fi
  # The toolchain's own files, by the Debian package that installed them.
  owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  case $owner in
    mingw-w64-x86-64-dev)
      key=mingw-w64 label="MinGW-w64 runtime and winpthreads" part=all ;;
    gcc-mingw-w64-x86-64-*|g++-mingw-w64-x86-64-*)
      key=gcc label="GCC runtime libraries (libgcc, libstdc++), GCC Runtime Library Exception" part=gcc ;;
    *) return 1 ;;
  esac
  title[$key]=$label
  text_file[$key]=/usr/share/doc/$owner/copyright
  text_part[$key]=$part
  version[$key]="Debian package $owner $(dpkg-query -W -f='${Version}' "$owner"), /usr/share/doc/$owner/copyright"
  return 0
}

# Adds `word` to the ", "-separated list in the named array's entry.
add_to() {
  local -n list=$1
  local k=$2 word=$3
  case ", ${list[$k]:-}, " in
    *", $word, "*) ;;
    *) list[$k]=${list[$k]:+${list[$k]}, }$word ;;
  esac
}

require_maps "$@"
unknown=0
while IFS=$'\t' read -r program path; do
  if classify "$path"; then
    [ -n "${libs[$key]:-}" ] || keys+=("$key")
    add_to libs "$key" "$(basename "$path")"
    add_to programs "$key" "$program"
  else
    say "warning: $program links $path, whose licence is not known here: it gets no notice"
    unknown=1
  fi
done < <(linked_files "$build" "$@")

# The GCC copyright file covers the whole compiler; its part on the runtime
# libraries runs from the copyright line to the end of the runtime exception.
licence_text() {
  case ${text_part[$1]} in
    all) cat "${text_file[$1]}" ;;
    gcc) sed -n '/^GCC is Copyright/,/^requirements of the license of GCC\.$/p' "${text_file[$1]}" ;;
  esac
}

rule=$(printf '=%.0s' {1..78})
{
  echo "THIRD-PARTY NOTICES"
  echo
  echo "The programs in this package are Quorrin's own code (see LICENSE) linked"
  echo "statically with the third-party code below. Each section names the"
  echo "library, the archives it was linked from, the programs that hold it, and"
  echo "its copyright and licence terms as Debian ships them."
  for key in "${keys[@]}"; do
    echo
    echo "$rule"
    echo "${title[$key]}"
    echo "Libraries: ${libs[$key]}"
    echo "Programs: ${programs[$key]}"
    echo "Source: ${version[$key]}"
    echo "$rule"
    echo
    licence_text "$key"
  done
} >"$output.tmp"
mv "$output.tmp" "$output"
[ $unknown -eq 0 ] || say "warning: some linked code has no notice (see above)"
