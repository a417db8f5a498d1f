#!/bin/sh
# Builds the Debian package from this build, lists it, unpacks it into a
# temporary directory and runs the unpacked programs on the demo font.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
package=$(ls "$work"/zelk_*_amd64.deb)
dpkg-deb -c "$package" > "$work/contents"
for f in usr/bin/zelk usr/bin/zelk-svg usr/share/man/man1/zelk.1.gz usr/share/man/man1/zelk-svg.1.gz \
         usr/share/doc/zelk/copyright usr/share/doc/zelk/README.md usr/share/doc/zelk/changelog.gz \
         usr/share/bash-completion/completions/zelk usr/share/bash-completion/completions/zelk-svg \
         usr/share/fish/vendor_completions.d/zelk.fish usr/share/fish/vendor_completions.d/zelk-svg.fish \
         usr/share/zsh/vendor-completions/_zelk; do
    grep -q " \./$f\$" "$work/contents" || { echo "not in the package: $f" >&2; exit 1; }
done
dpkg-deb -f "$package" Depends | grep -q "libc6" || { echo "no Depends computed from the binaries" >&2; exit 1; }
# zelk-text is linked with HarfBuzz and FriBiDi: the package depends on them.
if grep -q " \./usr/libexec/zelk/zelk-text\$" "$work/contents"; then
    dpkg-deb -f "$package" Depends | grep -q "libharfbuzz0b" || { echo "no Depends on libharfbuzz0b" >&2; exit 1; }
    for loaded in libwoff1 libfontconfig1 libicu72; do
        dpkg-deb -f "$package" Depends | grep -q "$loaded" || { echo "no Depends on $loaded" >&2; exit 1; }
    done
    dpkg-deb -f "$package" Depends | grep -q "libfribidi0" || { echo "no Depends on libfribidi0" >&2; exit 1; }
fi

dpkg-deb -x "$package" "$work/root"
zelk="$work/root/usr/bin/zelk"
out=$("$zelk" "$source/demo/Go-Regular.ttf" Hi)
[ "$(printf '%s\n' "$out" | head -n 1)" = "// Font: '$source/demo/Go-Regular.ttf'" ] || {
    echo "the unpacked zelk printed: $(printf '%s\n' "$out" | head -n 1)" >&2
    exit 1
}
printf '%s\n' "$out" | "$work/root/usr/bin/zelk-svg" | grep -q '<path fill="black"' || {
    echo "the unpacked zelk-svg drew nothing" >&2
    exit 1
}
if grep -q " \./usr/libexec/zelk/zelk-text\$" "$work/contents"; then
    "$zelk" --text "$source/demo/Go-Regular.ttf" "Hi" | grep -q "object { // Char: 'H'" || {
        echo "the unpacked zelk has no text mode" >&2
        exit 1
    }
fi
echo "built $(basename "$package"), listed it, unpacked it and ran zelk and zelk-svg from it"
