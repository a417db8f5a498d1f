#!/bin/sh
# Installs zelk into a temporary prefix and runs the installed programs.
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/zelk bin/zelk-svg share/man/man1/zelk.1.gz share/man/man1/zelk-svg.1.gz \
         share/bash-completion/completions/zelk share/bash-completion/completions/zelk-svg \
         share/fish/vendor_completions.d/zelk.fish share/fish/vendor_completions.d/zelk-svg.fish \
         share/zsh/vendor-completions/_zelk \
         share/doc/zelk/copyright share/doc/zelk/README.md; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

out=$("$prefix/bin/zelk" "$source/demo/Go-Regular.ttf" Hi)
first=$(printf '%s\n' "$out" | head -n 1)
[ "$first" = "// Font: '$source/demo/Go-Regular.ttf'" ] || { echo "unexpected header: $first" >&2; exit 1; }
printf '%s\n' "$out" | "$prefix/bin/zelk-svg" | grep -q '<path fill="black"' || {
    echo "the installed zelk-svg drew nothing" >&2
    exit 1
}
# The installed zelk finds its text mode, where it was built.
[ ! -e "$build/zelk-text" ] || "$prefix/bin/zelk" --text "$source/demo/Go-Regular.ttf" "Hi" | grep -q "object { // Char: 'H'" || {
    echo "the installed zelk has no text mode" >&2
    exit 1
}
if command -v man > /dev/null; then
    MANPATH="$prefix/share/man" man -w zelk > /dev/null
fi
echo "installed and ran zelk and zelk-svg from a temporary prefix"
