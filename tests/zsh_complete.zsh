# Drives an interactive zsh in a pseudo-terminal, as a user at a prompt:
# for each line given, types it and a Tab, and prints what zsh lists, one
# line "LINE|CHOICE CHOICE ..." with the choices sorted.
# usage: zsh -f zsh_complete.zsh COMPLETIONS_DIRECTORY LINE...
zmodload zsh/zpty
zpty z zsh -f -i
# The prompt is written in two pieces, so that the echo of this line does
# not hold it: each read below lasts until zsh has drawn a fresh prompt,
# however long the machine takes, and no longer.
zpty -w z "PS1='READY''>'; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D; LISTMAX=10000; setopt no_beep; unsetopt prompt_sp prompt_cr"
zpty -r z ignored '*READY>'
shift
# A line typed, Tab, then the line cleared (^U) and an empty line entered:
# zsh's line editor takes the keys in turn, so all it lists for the Tab
# comes before the prompt it draws for the next line. (^C would not do:
# the terminal turns it into a signal at once, and the keys before it are
# lost.)
ask() {
    zpty -w -n z "$1"$'\t\025\r'
    zpty -r z said '*READY>'
}
# A first completion loads the completion system's functions.
ask 'zelk --'
for line in "$@"; do
    ask "$line"
    # What zsh listed: the lines below the typed one, up to the prompt it
    # draws again; a line with a description ("--index  -- ...") holds one
    # choice, its first word.
    said=$(print -r -- "${said%READY>}" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g')
    choices=()
    [[ $said == *$'\n'* ]] || said=""
    for listed in ${(f)${said#*$'\n'}}; do
        listed=${listed%%$'\r'*}
        [[ $listed == *READY'>'* ]] && continue
        if [[ $listed == *" -- "* ]]; then
            choices+=(${${=listed}[1]})
        else
            choices+=(${=listed})
        fi
    done
    # Redrawing the line may leave bare control characters behind.
    choices=(${(M)choices:#[[:graph:]]*})
    print -r -- "$line|${(j: :)${(ou)choices}}"
done
zpty -d z
