# bash completion for quorrin-cli
_quorrin_cli() {
  local cur prev option="" value="" prefix=""
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "follow" comes first; then add, remove, list or check, and for remove
  # the anchors followed now.
  if [[ ${COMP_WORDS[1]-} == follow ]] && ((COMP_CWORD >= 2)); then
    local follow_words=""
    case $COMP_CWORD:${COMP_WORDS[2]} in
      2:*) follow_words='add remove list check' ;;
      *:check) follow_words='-o --download --jobs --retries --limit-rate --proxy --quiet --json' ;;
      *:list) follow_words='--json' ;;
      *:remove) follow_words=$("${COMP_WORDS[0]}" follow list 2>/dev/null | cut -f1) ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$follow_words" -- "$cur")
    return 0
  fi
  # "--option=value": bash splits it at "=" (COMP_WORDBREAKS) into
  # "--option", "=" and the value; without that split the value follows the
  # "=" in one word, and each completion keeps the "--option=" in front.
  if [[ $cur == = ]]; then
    option=$prev
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
    value=$cur
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
    prefix="$option="
  elif [[ $prev == -* ]]; then
    option=$prev
    value=$cur
  fi
  local words=""
  case $option in
    --download | -o)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$value")
      ;;
    --jobs) words='1 2 3 4 5 6 7 8' ;;
    --retries) words='0 1 2 3 4 5 6 7 8 9 10' ;;
    --name) words='{title} {id} {number}' ;;
    --site | --proxy | --limit-rate) ;;
    *) option="" ;;
  esac
  if [ -n "$option" ]; then
    [ -n "$words" ] && mapfile -t COMPREPLY < <(compgen -W "$words" -- "$value")
    [ -n "$prefix" ] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    return 0
  fi
  case $prev in
    anchor | get) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--download -o --only-new --jobs --retries --limit-rate --name --json --quiet -q --site --proxy --help -h --version' -- "$cur")
    return
  fi
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in home | daily | monthly | anchor | get) return ;; esac
  done
  local sources='home daily monthly anchor get'
  ((COMP_CWORD == 1)) && sources+=' follow'
  mapfile -t COMPREPLY < <(compgen -W "$sources" -- "$cur")
}
complete -F _quorrin_cli quorrin-cli
