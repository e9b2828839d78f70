#!/usr/bin/env bash
# The notices of the third-party code linked into the Windows programs, found
# from the programs' link maps (ld -Map: every archive member and object file
# the linker took).
#
#   third-party-notices.sh write OUTPUT WINDEPS_PREFIX BUILD_DIR MAP...
#     writes one section per library linked into any of the programs: the
#     library's name, the archives it was linked from, the programs that hold
#     it, and the copyright and licence of the parts linked, nothing else
#     (see "Which parts are linked" below). The terms come from the
#     debian/copyright of the Debian source package that scripts/windows-deps
#     built (installed in the prefix's share/doc) or, for the MinGW-w64
#     runtime, winpthreads and the GCC runtime, from the copyright files of
#     the Debian packages that hold them. A licence that such a file only
#     points to (/usr/share/common-licenses/NAME, which no Windows has) is
#     read from this machine and written out in full. An archive of unknown
#     origin gets no section and a warning.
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
declare -A title text_file text_part version libs programs source_tree members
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
    text_part[$key]=dep5
    # The unpacked Debian source, where a member's source file is found by
    # name (the archives are built without debugging information).
    source_tree[$key]=$(ls -d "$(dirname "$windeps")/src/$key"-*/ 2>/dev/null | head -n 1)
    version[$key]=$(cat "$windeps/share/doc/$key/origin" 2>/dev/null || echo "Debian source package $key")
    return 0
  fi
  # The toolchain's own files, by the Debian package that installed them.
  owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  case $owner in
    mingw-w64-x86-64-dev)
      key=mingw-w64 label="MinGW-w64 runtime and winpthreads" part=dep5 ;;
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
maps=("$@")
unknown=0
while IFS=$'\t' read -r program path; do
  if classify "$path"; then
    [ -n "${libs[$key]:-}" ] || keys+=("$key")
    add_to libs "$key" "$(basename "$path")"
    add_to programs "$key" "$program"
    members[$key]+="$path"$'\n'
  else
    say "warning: $program links $path, whose licence is not known here: it gets no notice"
    unknown=1
  fi
done < <(linked_files "$build" "$@")

# --- Which parts are linked ---------------------------------------------------
#
# A Debian copyright file in the machine-readable format has one stanza per
# group of source files (Files: patterns, Copyright:, License:); most of them
# name files that never reach a program (build scripts, tests, documents,
# Debian's packaging). A library's section keeps its general stanza
# (Files: *) and the stanzas of the source files of the members the linker
# took, the last matching stanza for each file as the format says; then the
# text of each licence those stanzas name, once.
#
# The source file of a member: for the MinGW-w64 runtime, the name its
# debugging information gives (./mingw-w64-crt/gdtoa/dmisc.c); for the
# libraries of scripts/windows-deps, the files of the member's name in the
# unpacked source (altsvc.c.obj is lib/altsvc.c). A member with neither (an
# import library's stub) is covered by the general stanza.

# Prints the source files, relative to their source tree, of the members
# linked from the archives of library $1. MEMBERS lines are the linked_files
# paths: ARCHIVE(MEMBER) is not kept by linked_inputs, so the maps are read
# again here.
linked_sources() {
  local key=$1 map archive member tmp name
  tmp=$(mktemp -d)
  for map in "${maps[@]}"; do
    sed -n 's|^\(/[^ (]*\.a\)(\([^)]*\))$|\1\t\2|p; s|^\(/[^ (]*\.a\)(\([^)]*\)) .*|\1\t\2|p' "$map"
  done | sort -u | while IFS=$'\t' read -r archive member; do
    grep -qxF "$(realpath -m "$archive")" <<<"${members[$key]}" || continue
    if [ -n "${source_tree[$key]:-}" ]; then
      name=${member%.obj}
      name=${name%.o}
      case $name in *.*) ;; *) name=$name.c ;; esac
      (cd "${source_tree[$key]}" && find . -path ./debian -prune -o -name "$name" -type f -print) |
        sed 's|^\./||'
    else
      mkdir -p "$tmp/$(basename "$archive")"
      (cd "$tmp/$(basename "$archive")" && ar x "$archive" "$member" 2>/dev/null) || true
    fi
  done
  # Objects given to the linker directly (crt2.o) and the members taken
  # out above: the first compilation unit's name in each.
  while IFS= read -r path; do
    case $path in *.o) cp "$path" "$tmp/" ;; esac
  done <<<"${members[$key]}"
  find "$tmp" -type f -print0 | xargs -0 -r x86_64-w64-mingw32-objdump --dwarf=info 2>/dev/null |
    awk '/DW_TAG_compile_unit/ { cu = 1; next } cu && /DW_AT_name/ { print $NF; cu = 0 }' |
    sed 's|^\./||'
  rm -rf "$tmp"
}

# Prints the stanzas of copyright file $1 that cover the source files named
# in file $2 and the general one, then the licences they name; the names of
# the common licences it points to are written to file $3.
dep5_notice() {
  awk -v sources="$2" -v common="$3" '
    function flush() {
      if (nf == 0) return
      if ("Files" in f) {
        n++; files[n] = f["Files"]; copy[n] = f["Copyright"]; lic[n] = f["License"]
        body[n] = b["License"]
      } else if ("License" in f && !("Format" in f)) {
        standalone[f["License"]] = b["License"]
      }
      delete f; delete b; nf = 0; field = ""
    }
    # A Files pattern as an anchored regular expression: * is any text, ? any
    # one character.
    function pattern_re(p,   r, i, c) {
      r = "^"
      for (i = 1; i <= length(p); i++) {
        c = substr(p, i, 1)
        if (c == "*") r = r ".*"
        else if (c == "?") r = r "."
        else if (c ~ /[A-Za-z0-9\/_-]/) r = r c
        else r = r "[" c "]"
      }
      return r "$"
    }
    # A licence body as text: the leading space off, " ." lines blank; a
    # paragraph that points to /usr/share/common-licenses is left out and
    # the licence it names is noted, to be written out in full.
    function print_body(t,   lines, k, m, para, out, name, rest) {
      m = split(t, lines, "\n"); para = ""
      for (k = 1; k <= m + 1; k++) {
        if (k > m || lines[k] ~ /^[ \t]+\.[ \t]*$/) {
          if (para != "") {
            if (para ~ /\/usr\/share\/common-licenses\//) {
              rest = para
              while (match(rest, /\/usr\/share\/common-licenses\/[A-Za-z0-9.+-]*[A-Za-z0-9+]/)) {
                name = substr(rest, RSTART + 27, RLENGTH - 27)
                print name > common
                rest = substr(rest, RSTART + RLENGTH)
              }
            } else {
              printf "%s%s", out, para
              out = "\n"
            }
          }
          para = ""
          continue
        }
        sub(/^[ \t]/, "", lines[k])
        para = para lines[k] "\n"
      }
    }
    FILENAME == sources { if ($0 != "") wanted[++nw] = $0; next }
    /^[ \t]*$/ { flush(); next }
    /^[A-Za-z][A-Za-z0-9-]*:/ {
      field = $0; sub(/:.*/, "", field)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      f[field] = value; b[field] = ""; nf++
      next
    }
    /^[ \t]/ && field != "" {
      if (field == "Files" || field == "Copyright") f[field] = f[field] "\n" $0
      else b[field] = b[field] (b[field] == "" ? "" : "\n") $0
      next
    }
    END {
      flush()
      for (i = 1; i <= n; i++) {
        np = split(files[i], pats, /[ \t\n]+/)
        for (j = 1; j <= np; j++) {
          if (pats[j] == "") continue
          if (pats[j] == "*") keep[i] = 1
          re[i, j] = pattern_re(pats[j])
        }
        npat[i] = np
      }
      for (w = 1; w <= nw; w++) {
        last = 0
        for (i = 1; i <= n; i++)
          for (j = 1; j <= npat[i]; j++)
            if (((i, j) in re) && wanted[w] ~ re[i, j]) last = i
        if (last) {
          keep[last] = 1
          covered[last] = covered[last] (covered[last] == "" ? "" : " ") wanted[w]
        }
      }
      for (i = 1; i <= n; i++) {
        if (!(i in keep)) continue
        c = copy[i]; gsub(/\n[ \t]+/, "\n  ", c)
        # The files named are those linked; the general stanza covers the
        # rest.
        if (files[i] ~ /^[ \t]*\*[ \t]*$/) print "Files: all that no stanza below names"
        else {
          # Wrapped at 78 columns, the further lines indented.
          nw2 = split(covered[i], words, " "); line = "Files:"
          for (k = 1; k <= nw2; k++) {
            if (length(line) + 1 + length(words[k]) > 78 && line != "Files:") { print line; line = " " }
            line = line " " words[k]
          }
          print line
        }
        print "Copyright: " c
        print "License: " lic[i]
        if (body[i] != "") { print ""; print_body(body[i]) }
        else if (!(lic[i] in named)) { named[lic[i]] = 1; order[++nn] = lic[i] }
        print ""
      }
      for (o = 1; o <= nn; o++) {
        name = order[o]
        if (name in standalone) text = standalone[name]
        else {
          # An expression (A and B, A or B): each licence it names.
          text = ""
          m = split(name, parts, / (and|or) /)
          for (k = 1; k <= m; k++) if (parts[k] in standalone) {
            if (!(parts[k] in done)) { done[parts[k]] = 1; extra[++ne] = parts[k] }
          }
          continue
        }
        if (name in done) continue
        done[name] = 1
        print "License: " name; print ""
        if (text != "") { print_body(text); print "" }
      }
      for (o = 1; o <= ne; o++) {
        name = extra[o]
        print "License: " name; print ""
        print_body(standalone[name]); print ""
      }
    }' "$2" "$1"
}

# The GCC copyright file covers the whole compiler: kept are the compiler's
# copyright, its licence, the list of runtime libraries under the runtime
# exception and the exception itself; left out are libbacktrace's licence
# and the documentation's (neither is linked).
gcc_notice() {
  sed -n '/^GCC is Copyright/,/^requirements of the license of GCC\.$/p' "$1" |
    sed '/^The libbacktrace library is licensed/,/common-licenses\/GFDL/d' |
    awk -v common="$2" '
      BEGIN { RS = ""; ORS = "\n\n" }
      /\/usr\/share\/common-licenses\// {
        rest = $0
        while (match(rest, /\/usr\/share\/common-licenses\/[A-Za-z0-9.+-]*[A-Za-z0-9+]/)) {
          printf "%s\n", substr(rest, RSTART + 27, RLENGTH - 27) > common
          rest = substr(rest, RSTART + RLENGTH)
        }
        next
      }
      { print }'
}

licence_text() {
  local key=$1 sources common name file seen=""
  sources=$(mktemp) common=$(mktemp)
  case ${text_part[$key]} in
    dep5)
      if grep -q '^Files:' "${text_file[$key]}"; then
        linked_sources "$key" | sort -u >"$sources"
        dep5_notice "${text_file[$key]}" "$sources" "$common"
      else
        # Not in the machine-readable format (an upstream licence header).
        cat "${text_file[$key]}"
      fi
      ;;
    gcc) gcc_notice "${text_file[$key]}" "$common" ;;
  esac
  # The common licences pointed to, in full, once each (GPL is GPL-3).
  while IFS= read -r name; do
    file=$(realpath -e "/usr/share/common-licenses/$name" 2>/dev/null) && [ -f "$file" ] || {
      say "no /usr/share/common-licenses/$name on this machine"
      exit 1
    }
    case " $seen " in *" $file "*) continue ;; esac
    seen="$seen $file"
    echo "The full text of $(basename "$file"), referred to above:"
    echo
    cat "$file"
    echo
  done < <(sort -u "$common")
  rm -f "$sources" "$common"
}

rule=$(printf '=%.0s' {1..78})
{
  echo "THIRD-PARTY NOTICES"
  echo
  echo "The programs in this package are Quorrin's own code (see LICENSE) linked"
  echo "statically with the third-party code below. Each section names the"
  echo "library, the archives it was linked from, the programs that hold it, and"
  echo "the copyright and licence terms of the parts of it that are linked, from"
  echo "the Debian packages it was built from, with each licence in full."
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
