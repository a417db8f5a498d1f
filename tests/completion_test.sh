#!/bin/bash
# The bash, fish and zsh completions as the shells load them from an installed prefix:
# options after "zelk --", fonts of any case for the font argument, nothing
# after the font, zelk-svg's options.
# usage: completion_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
mkdir "$work/fonts" "$work/fonts/sub"
touch "$work/fonts/a.ttf" "$work/fonts/B.TTC" "$work/fonts/c.Ttf" "$work/fonts/notes.txt"
cd "$work/fonts"

# A fresh bash, as a new shell starts; bash-completion finds completions
# in share/bash-completion/completions of every XDG data directory.
XDG_DATA_DIRS="$work/prefix/share" bash --norc --noprofile -i > "$work/out" 2> "$work/err" <<'SCRIPT'
source /usr/share/bash-completion/bash_completion
t() {
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _completion_loader "$1"
    local spec; spec=$(builtin complete -p "$1")
    local function=${spec#*-F }; function=${function%% *}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s|' "$*"; printf '%s ' $(printf '%s\n' "${COMPREPLY[@]}" | sort); echo
}
t zelk --
t zelk ''
t zelk --text ''
t zelk a.ttf ''
t zelk --index ''
t zelk --text --direction ''
t zelk --text --text-file notes.txt ''
t zelk --text --font-name ''
t zelk --text --font-name x ''
t zelk-svg --
SCRIPT
expect() {  # words|completions
    grep -qxF -- "$1" "$work/out" || {
        echo "expected the line: $1" >&2
        echo "bash printed:" >&2
        cat "$work/out" "$work/err" >&2
        exit 1
    }
}
expect "zelk --|-- --align --direction --fallback --features --font-name --font-size --help --index --justify --keep-overlaps --language --line-spacing --markup --no-fallback --script --text --text-file --variations --version --width --wrap "
expect "zelk |B.TTC a.ttf c.Ttf sub "
expect "zelk --text |B.TTC a.ttf c.Ttf sub "
expect "zelk a.ttf | "  # nothing: the string follows the font
expect "zelk --index |0 1 2 3 4 5 6 7 8 9 "
expect "zelk --text --direction |btt ltr rtl ttb "
expect "zelk --text --text-file notes.txt |B.TTC a.ttf c.Ttf sub "  # the font follows the file
expect "zelk --text --font-name x | "  # the string follows a font by name
grep -q "^zelk --text --font-name |.*DejaVu" "$work/out" || { echo "no family names for --font-name" >&2; cat "$work/out" >&2; exit 1; }
expect "zelk-svg --|--fill-rule --help --margin --points "
echo "bash completes zelk and zelk-svg as installed"

# fish, where it is there: it finds completions in fish/vendor_completions.d
# of every XDG data directory, for a command on the PATH; a home of its own
# keeps the user's configuration out.
if command -v fish > /dev/null; then
    for words in "zelk --" "zelk " "zelk --text " "zelk a.ttf " "zelk --index " "zelk --text --direction " \
        "zelk --text --text-file notes.txt " "zelk-svg --" "zelk --text --font-name " "zelk --text --font-name x "; do
        printf '%s|' "$words"
        PATH="$work/prefix/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
            XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$work/prefix/share" \
            fish -c "complete -C '$words'" | cut -f1 | sort | tr '\n' ' '
        echo
    done > "$work/out" 2> "$work/err"
    expect "zelk --|--align --direction --fallback --features --font-name --font-size --help --index --justify --keep-overlaps --language --line-spacing --markup --no-fallback --script --text --text-file --variations --version --width --wrap "
    expect "zelk |B.TTC a.ttf c.Ttf sub/ "
    expect "zelk --text |B.TTC a.ttf c.Ttf sub/ "
    expect "zelk a.ttf |"
    expect "zelk --index |0 1 2 3 4 5 6 7 8 9 "
    expect "zelk --text --direction |btt ltr rtl ttb "
    expect "zelk --text --text-file notes.txt |B.TTC a.ttf c.Ttf sub/ "
    expect "zelk-svg --|--fill-rule --help --margin --points "
    expect "zelk --text --font-name x |"
    grep -q "^zelk --text --font-name |.*DejaVu Sans" "$work/out" || { echo "fish offers no family names" >&2; exit 1; }
    echo "fish completes zelk and zelk-svg as installed"
fi

# zsh, where it is there: a user at its prompt types each line and a Tab,
# with the installed completions on zsh's function path.
if command -v zsh > /dev/null; then
    zsh -f "$(dirname "$0")/zsh_complete.zsh" "$work/prefix/share/zsh/vendor-completions" "zelk --" "zelk " \
        "zelk --text " "zelk a.ttf " "zelk --index " "zelk --text --direction " \
        "zelk --text --text-file notes.txt " "zelk-svg --" "zelk --text --font-name " \
        "zelk --text --font-name x " > "$work/out" 2> "$work/err"
    expect "zelk --|--align --direction --fallback --features --font-name --font-size --help --index --justify --keep-overlaps --language --line-spacing --markup --no-fallback --script --text --text-file --variations --version --width --wrap"
    expect "zelk |B.TTC a.ttf c.Ttf sub/"
    expect "zelk --text |B.TTC a.ttf c.Ttf sub/"
    expect "zelk a.ttf |"
    expect "zelk --index |0 1 2 3 4 5 6 7 8 9"
    expect "zelk --text --direction |btt ltr rtl ttb"
    expect "zelk --text --text-file notes.txt |B.TTC a.ttf c.Ttf sub/"
    expect "zelk-svg --|--fill-rule --help --margin --points"
    expect "zelk --text --font-name x |"
    grep -q "^zelk --text --font-name |.*Cantarell" "$work/out" || { echo "zsh offers no family names" >&2; cat "$work/out" >&2; exit 1; }
    echo "zsh completes zelk and zelk-svg as installed"
fi
