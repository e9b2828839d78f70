# bash completion for quorrin-cli
_quorrin_cli() {
  local cur prev
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --download | -o)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --site | --proxy | --jobs | anchor | get)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--download -o --only-new --jobs --json --quiet --site --proxy --help --version' -- "$cur")
    return
  fi
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in home | daily | monthly | anchor | get) return ;; esac
  done
  mapfile -t COMPREPLY < <(compgen -W 'home daily monthly anchor get' -- "$cur")
}
complete -F _quorrin_cli quorrin-cli
