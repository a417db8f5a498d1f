# Bash completion for zelk and zelk-svg.
#
# zelk [OPTIONS] FONT [STRING] [CHAR_OFFSET] (or --text-file FILE FONT
# [CHAR_OFFSET]): options before the font path,
# then a TrueType font (.ttf, .ttc, any case); nothing is offered for the
# string and the char offset. --font-name offers the families fontconfig
# knows, and takes the font path's place.

_zelk_fonts() {
    local IFS=$'\n'
    # Directories to walk into, and fonts whatever the case of their names.
    COMPREPLY=($(compgen -d -- "$1"))
    local f
    while IFS= read -r f; do
        case "${f,,}" in
        *.ttf | *.ttc) COMPREPLY+=("$f") ;;
        esac
    done < <(compgen -f -- "$1")
    compopt -o filenames 2> /dev/null
}

_zelk() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
    --index)
        COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur"))
        return
        ;;
    --features)
        COMPREPLY=($(compgen -W "-kern -liga -kern,-liga +smcp +dlig +onum +tnum +frac" -- "$cur"))
        return
        ;;
    --variations)
        COMPREPLY=($(compgen -W "wght=100 wght=400 wght=700 wght=900 wdth=75 wdth=100 slnt=-10 ital=1 opsz=12" -- "$cur"))
        return
        ;;
    --direction)
        COMPREPLY=($(compgen -W "ltr rtl ttb btt" -- "$cur"))
        return
        ;;
    --wrap)
        COMPREPLY=($(compgen -W "word char word-char" -- "$cur"))
        return
        ;;
    --align)
        COMPREPLY=($(compgen -W "left center right" -- "$cur"))
        return
        ;;
    --width | --line-spacing | --font-size)
        return
        ;;
    --script)
        COMPREPLY=($(compgen -W "Latn Cyrl Grek Arab Hebr Deva Thai Hani Hira Kana Hang Mong" -- "$cur"))
        return
        ;;
    --language)
        COMPREPLY=($(compgen -W "en de fr sr tr ur fa ar he ja zh ko ru mn" -- "$cur"))
        return
        ;;
    --font-name)
        # Every family fontconfig knows, one name a line.
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(fc-list : family 2> /dev/null | tr , '\n' | sort -u)" -- "$cur"))
        return
        ;;
    --text-file)
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2> /dev/null
        return
        ;;
    esac
    # Options come first; once the font path is there, only the string and
    # the char offset follow, and nothing is offered for them.
    local i=1 word named=0
    while ((i < COMP_CWORD)); do
        word=${COMP_WORDS[i]}
        case $word in
        --)
            ((i + 1 == COMP_CWORD && !named)) && _zelk_fonts "$cur"
            return
            ;;
        --font-name)
            named=1
            ((i += 2))
            ;;
        --index | --features | --variations | --text-file | --direction | --script | --language | --width | --wrap | --align | --line-spacing | --font-size) ((i += 2)) ;;
        --*) ((i += 1)) ;;
        *) return ;;
        esac
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--text --text-file --font-name --fallback --no-fallback --width --wrap --align --justify --line-spacing --keep-overlaps --markup --font-size --direction --script --language --features --variations --index --help --version --" -- "$cur"))
        return
    fi
    # A font by name takes the font path's place: the string follows.
    ((named)) || _zelk_fonts "$cur"
}

_zelk_svg() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    [[ $prev == --margin ]] && return
    if [[ $prev == --fill-rule ]]; then
        COMPREPLY=($(compgen -W "nonzero evenodd" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -W "--points --margin --fill-rule --help" -- "$cur"))
}

complete -F _zelk zelk
complete -F _zelk_svg zelk-svg
