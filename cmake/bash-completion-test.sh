#!/usr/bin/env bash
# Checks the bash completion of quorrin-cli: each line of words typed (the
# last one being completed) against the completions it must offer.
#   cmake/bash-completion-test.sh resources/linux/quorrin-cli.bash
set -euo pipefail
source "$1"
compopt() { :; }  # only valid inside a real completion
failed=0
check() {
  local expected=$1
  shift
  COMP_WORDS=(quorrin-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _quorrin_cli
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$expected" ]; then
    echo "quorrin-cli $*: got '$got', expected '$expected'" >&2
    failed=1
  fi
}
check '-q' -q
check '-h' -h
check '--jobs' --jo
check '1 2 3 4 5 6 7 8' --jobs ''
check '3' --jobs 3
check '3' --jobs = 3               # bash splits "--jobs=3" at "="
check '1 2 3 4 5 6 7 8' --jobs =
check '--jobs=3' --jobs=3          # where "=" does not split words
check '1 10' --retries 1
check '{title}' --name '{t'
check '--only-new' --only
check '--limit-rate' --lim
check '' --limit-rate ''
check 'home' --quiet ho
check 'daily' -o /tmp da
check '' anchor ''
check '' daily ''
check 'follow' fol
check 'home daily monthly anchor get follow' ''
check 'home daily monthly anchor get' -q ''
check 'add remove list check' follow ''
check '--limit-rate' follow check --l
check 'remove' follow re
check '--json' follow list --
check '' follow add ''
exit $failed
