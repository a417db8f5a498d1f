# Fish completion for zelk and zelk-svg.
#
# zelk [OPTIONS] FONT [STRING] [CHAR_OFFSET] (or --text-file FILE FONT
# [CHAR_OFFSET]): options before the font path, then a TrueType font (.ttf,
# .ttc, any case); nothing is offered for the string and the char offset.

# Whether the font path has not been given yet: every word after the
# command so far is an option or an option's value.
function __zelk_before_font
    set -l words (commandline -opc)
    set -e words[1]
    set -l i 1
    while test $i -le (count $words)
        switch $words[$i]
            case --
                return 1
            case --index --features --variations --text-file --direction --script --language --font-name --width --wrap --align --line-spacing
                set i (math $i + 2)
            case '--*'
                set i (math $i + 1)
            case '*'
                return 1
        end
    end
    return 0
end

# Directories to walk into, and fonts whatever the case of their names.
function __zelk_fonts
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -qri '\.tt[fc]$' -- $f
            echo $f
        end
    end
end

complete -c zelk -f
complete -c zelk -n '__zelk_before_font; and not __fish_seen_argument -l font-name' -a '(__zelk_fonts)'
complete -c zelk -n __zelk_before_font -l font-name -x -a '(fc-list : family 2>/dev/null | string split , | sort -u)' -d 'a font by name, for --text'
complete -c zelk -n __zelk_before_font -l text -d 'UTF-8 text shaped by HarfBuzz'
complete -c zelk -n __zelk_before_font -l width -x -d 'paragraphs wrapped at this width, in em, for --text'
complete -c zelk -n __zelk_before_font -l wrap -x -a 'word char word-char' -d 'where lines are broken, with --width'
complete -c zelk -n __zelk_before_font -l align -x -a 'left center right' -d 'where lines stand in --width'
complete -c zelk -n __zelk_before_font -l justify -d 'lines stretched to --width'
complete -c zelk -n __zelk_before_font -l line-spacing -x -d 'lines this many times as far apart, for --text'
complete -c zelk -n __zelk_before_font -l keep-overlaps -d 'contours as the font has them, overlaps not merged, for --text'
complete -c zelk -n __zelk_before_font -l markup -d 'the text is Pango markup, for --text'
complete -c zelk -n __zelk_before_font -l font-size -x -a '10 12 16 24 72' -d 'the points the em stands for, for --markup'
complete -c zelk -n __zelk_before_font -l fallback -d 'characters the font lacks from installed fonts, for --text'
complete -c zelk -n __zelk_before_font -l no-fallback -d 'every character from the font itself, for --text'
complete -c zelk -n __zelk_before_font -l text-file -r -F -d 'the string from a file (- for standard input)'
complete -c zelk -n __zelk_before_font -l direction -x -a 'ltr rtl ttb btt' -d 'the direction of every line'
complete -c zelk -n __zelk_before_font -l script -x -a 'Latn Cyrl Grek Arab Hebr Deva Thai Hani Hira Kana Hang Mong' -d 'the ISO 15924 script'
complete -c zelk -n __zelk_before_font -l language -x -a 'en de fr sr tr ur fa ar he ja zh ko ru mn' -d 'the BCP 47 language'
complete -c zelk -n __zelk_before_font -l features -x -a '-kern -liga -kern,-liga +smcp +dlig +onum +tnum +frac' -d 'HarfBuzz feature settings'
complete -c zelk -n __zelk_before_font -l variations -x -a 'wght=100 wght=400 wght=700 wght=900 wdth=75 wdth=100 slnt=-10 ital=1 opsz=12' -d 'the instance of a variable font'
complete -c zelk -n __zelk_before_font -l index -x -a '0 1 2 3 4 5 6 7 8 9' -d 'the font of a collection'
complete -c zelk -n __zelk_before_font -l help -d 'every option'
complete -c zelk -n __zelk_before_font -l version -d 'the version'

complete -c zelk-svg -f
complete -c zelk-svg -l points -d 'mark on-curve and off-curve points'
complete -c zelk-svg -l margin -x -d 'the space around the outlines, in em'
complete -c zelk-svg -l fill-rule -x -a 'nonzero evenodd' -d 'how contours fill: nonzero (as fonts) or evenodd'
complete -c zelk-svg -l help -d 'the options'
