#!/bin/sh
# The layers point one way: every #include "..." of a folder names its own
# folder or one below it.
#   cli/ -> text/ -> contours/, curves/, output/, font/ -> base/      preview/ stands alone
# and so do text mode's rooms:
#   text/ (the run) -> layout/ -> shaping/ -> paragraph/ -> faces/ -> input/
# with markup/ (rich text, read) under the run, layout/ and shaping/, over input/
# usage: layers_test.sh SOURCE_DIR
set -eu
cd "$1"
status=0
check() {
    folder=$1
    allowed=$2
    for file in $(find "$folder" -name '*.h' -o -name '*.cpp'); do
        [ -e "$file" ] || continue
        grep -o '^#include "[^"/]*/' "$file" | sed 's/^#include "//; s,/$,,' | sort -u | while read -r target; do
            case " $allowed " in
                *" $target "*) ;;
                *) echo "$file includes $target/: $folder/ may include only $allowed" >&2; echo x ;;
            esac
        done
    done
}
out=$(
    check base "base"
    check font "font base"
    check output "output base"
    check text "text contours curves output font base"
    check contours "contours output"
    check curves "curves"
    check cli "cli text contours curves output font base"
    check preview "preview"
)
[ -z "$out" ] || status=1
# Within text/: each room includes only its own and those after it.
check_rooms() {
    room=$1
    allowed=$2
    for file in "text/$room"/*.h "text/$room"/*.cpp; do
        [ -e "$file" ] || continue
        grep -o '^#include "text/[^"]*' "$file" | sed 's,^#include "text/,,' | while read -r target; do
            case "$target" in */*) target=${target%%/*} ;; *) target=. ;; esac
            case " $allowed " in
                *" $target "*) ;;
                *) echo "$file includes text/$target/: text/$room may include only $allowed" >&2; echo x ;;
            esac
        done
    done
}
rooms=$(
    check_rooms . ". layout shaping markup paragraph faces input"
    check_rooms layout "layout shaping markup paragraph faces input"
    check_rooms shaping "shaping markup paragraph faces input"
    check_rooms markup "markup input"
    check_rooms paragraph "paragraph"
    check_rooms faces "faces input"
    check_rooms input "input"
)
[ -z "$rooms" ] || status=1
# The default mode's program never reaches text mode's code.
if grep -q '^#include "text/' cli/main.cpp cli/character_layout.cpp cli/command_line.cpp cli/options.cpp cli/help.cpp; then
    echo "the default mode includes text/" >&2
    status=1
fi
[ $status -eq 0 ] && echo "every include points down a layer"
exit $status
