# fish completion for quorrin-cli
complete -c quorrin-cli -f
complete -c quorrin-cli -n '__fish_use_subcommand' -a 'home daily monthly anchor get'
complete -c quorrin-cli -s o -l download -r -F -d 'download every row into DIR'
complete -c quorrin-cli -l only-new -d 'skip the works the folder already holds'
complete -c quorrin-cli -l jobs -x -a '1 2 3 4 5 6 7 8' -d 'videos downloaded at once'
complete -c quorrin-cli -l retries -x -a '0 1 2 3 4 5 6 7 8 9 10' -d 'further tries of a failed transfer'
complete -c quorrin-cli -l name -x -a '{title} {id} {number}' -d 'file name template'
complete -c quorrin-cli -l json -d 'one JSON object per row'
complete -c quorrin-cli -s q -l quiet -d 'no download progress'
complete -c quorrin-cli -l site -x -d 'take both platform sites from HOST'
complete -c quorrin-cli -l proxy -x -d 'send every request through this proxy'
complete -c quorrin-cli -s h -l help -d 'show the help'
complete -c quorrin-cli -l version -d 'show the version'
