# Drives an interactive zsh in a pseudo-terminal, as a user at a prompt:
# for each line given, types it and a Tab, and prints what zsh lists, one
# line "LINE|CHOICE CHOICE ..." with the choices sorted.
# usage: zsh -f zsh_complete.zsh COMPLETIONS_DIRECTORY LINE...
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1='READY>'; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; LISTMAX=10000; setopt no_beep"
sleep 1
zpty -r z ignored
shift
# What the shell says until it has been still for half a second (at most
# ten seconds).
listen() {
    said=""
    local chunk="" still=0 waited=0
    while (( still < 5 && waited < 100 )); do
        if zpty -r -t z chunk; then
            said+=$chunk
            still=0
        else
            sleep 0.1
            (( still++, waited++ ))
        fi
    done
}
# A first completion loads the completion system's functions.
zpty -w -n z $'zelk --\t'
listen
zpty -w -n z $'\025\003'
listen
for line in "$@"; do
    zpty -w -n z "$line"$'\t'
    listen
    # Clear the line, and anything a completion left behind.
    local listed_said=$said
    zpty -w -n z $'\025\003'
    listen
    said=$listed_said
    # What zsh listed: the lines below the typed one, up to where it
    # redraws the line; a line with a description ("--index  -- ...")
    # holds one choice, its first word.
    said=$(print -r -- "$said" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g')
    choices=()
    [[ $said == *$'\n'* ]] || said=""
    for listed in ${(f)${said#*$'\n'}}; do
        listed=${listed%%$'\r'*}
        if [[ $listed == *" -- "* ]]; then
            choices+=(${${=listed}[1]})
        else
            choices+=(${=listed})
        fi
    done
    print -r -- "$line|${(j: :)${(ou)choices}}"
done
zpty -d z
