#compdef quorrin-cli
# zsh completion for quorrin-cli
# "follow" comes first and takes add, remove or list; remove offers the
# anchors followed now.
if (( CURRENT > 2 )) && [[ $words[2] == follow ]]; then
  if (( CURRENT == 3 )); then
    _values 'follow command' add remove list check
  elif [[ $words[3] == check ]]; then
    _arguments '(-o --download)'{-o,--download}'[into this folder]:folder:_files -/' \
      '--jobs[videos at once]:number:(1 2 3 4 5 6 7 8)'
  elif [[ $words[3] == list ]]; then
    _arguments '--json[one JSON array of the followed anchors]'
  elif [[ $words[3] == remove ]]; then
    local -a followed
    followed=(${(f)"$(_call_program followed quorrin-cli follow list 2>/dev/null | cut -f1)"})
    compadd -a followed
  fi
  return
fi
_arguments -s \
  '(-o --download)'{-o,--download=}'[download every row into DIR]:folder:_directories' \
  '--only-new[skip the works the folder already holds]' \
  '--jobs=[videos downloaded at once]:number:(1 2 3 4 5 6 7 8)' \
  '--retries=[further tries of a failed transfer]:number:(0 1 2 3 4 5 6 7 8 9 10)' \
  '--limit-rate=[bytes a second in all (500K, 2M)]:rate:' \
  '--name=[file name template]:template:({title} {id} {number})' \
  '--json[one JSON object per row]' \
  '(-q --quiet)'{-q,--quiet}'[no download progress]' \
  '--site=[take both platform sites from HOST]:host:_hosts' \
  '--proxy=[send every request through this proxy]:proxy:' \
  '(- *)'{-h,--help}'[show the help]' \
  '(- *)--version[show the version]' \
  '1:source:(home daily monthly anchor get follow)' \
  '*::operand:_default'
