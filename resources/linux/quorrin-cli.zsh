#compdef quorrin-cli
# zsh completion for quorrin-cli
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
  '1:source:(home daily monthly anchor get)' \
  '*::operand:_default'
