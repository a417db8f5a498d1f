#!/usr/bin/python3
"""Checks text mode on fonts whose only character map is a Macintosh one,
against Python's codecs of the same encodings.

usage: macintosh_cmaps.py ZELK DIRECTORY

For each encoding (a script ID, and for Roman a language field) and each
subtable format (0, 4, 6), a font is written whose map sends every byte
from 0x20 up to the glyph of the same number, each glyph a bar as high as
its number plus one (the missing glyph: 1000 units). zelk draws every
character the codec decodes from those bytes, and a few the encoding
lacks; each block must be the bar of the byte the codec encodes the
character to, or the missing glyph. A font with a Unicode map, or a symbol
map, beside its Macintosh one is drawn through that one.
"""
import os
import re
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

# codec, script ID, language field (a Macintosh language code plus one)
ENCODINGS = [
    ("mac_roman", 0, 0),
    ("mac_turkish", 0, 18),
    ("mac_iceland", 0, 16),
    ("mac_croatian", 0, 19),
    ("mac_romanian", 0, 38),
    ("mac_latin2", 29, 0),
    ("mac_cyrillic", 7, 0),
    ("mac_greek", 6, 0),
]
MISSING = "\u65e5\u0101\u20b9\u0416"  # a CJK ideograph, a-macron, the rupee sign, Zhe: some not in each


def lacks(codec, ch):
    try:
        ch.encode(codec)
        return False
    except UnicodeEncodeError:
        return True


def bar(height):
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, height))
    pen.lineTo((10, height))
    pen.lineTo((10, 0))
    pen.closePath()
    return pen.glyph()


def write_font(path, script, language, format, with_unicode, with_symbol=False):
    names = ["g%d" % b for b in range(256)]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupGlyf({name: bar(1000 if b == 0 else b + 1) for b, name in enumerate(names)})
    builder.setupHorizontalMetrics({name: (20, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Macintosh", "styleName": "Regular"})
    tables = []
    mac = CmapSubtable.newSubtable(format)
    mac.platformID, mac.platEncID, mac.language = 1, script, language
    mac.cmap = {b: names[b] for b in range(0x20, 256)}
    tables.append(mac)
    if with_symbol:
        symbol = CmapSubtable.newSubtable(4)
        symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
        symbol.cmap = {0xF041: names[150]}
        tables.append(symbol)
    if with_unicode:
        unicode = CmapSubtable.newSubtable(4)
        unicode.platformID, unicode.platEncID, unicode.language = 3, 1, 0
        unicode.cmap = {ord("A"): names[200]}
        tables.append(unicode)
    cmap = builder.font["cmap"] = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = tables
    builder.setupOS2()
    builder.setupPost()
    builder.save(path)


def drawn_bars(zelk, font, text):
    r = subprocess.run([zelk, "--text", "--keep-overlaps", font, text], capture_output=True)
    if r.returncode != 0:
        sys.exit("FAIL zelk exited %d: %s" % (r.returncode, r.stderr.decode()))
    bars = []
    for block in re.findall(r"glyph 1\n      contour 4, (.*)\n", r.stdout.decode()):
        heights = [float(y) for y in re.findall(r"<-?[\d.]+, (-?[\d.]+), [01]>", block)]
        bars.append(round(max(heights) * 1000))
    return bars


def main(zelk, directory):
    for codec, script, language in ENCODINGS:
        characters = "".join(ch for b in range(0x21, 256)
                             for ch in [bytes([b]).decode(codec)] if not ch.isspace() and ch.isprintable())
        missing = "".join(ch for ch in MISSING if lacks(codec, ch))
        expected = [ch.encode(codec)[0] + 1 for ch in characters] + [1000] * len(missing)
        for format in (0, 4, 6):
            font = os.path.join(directory, "%s-%d.ttf" % (codec, format))
            write_font(font, script, language, format, False)
            bars = drawn_bars(zelk, font, characters + missing)
            if bars != expected:
                wrong = [(ch, e, g) for ch, e, g in zip(characters + missing, expected, bars) if e != g]
                sys.exit("FAIL %s format %d: %d blocks for %d characters; first wrong %s"
                         % (codec, format, len(bars), len(expected), wrong[:3]))
            os.remove(font)
        print("ok %s: %d characters, %d it lacks" % (codec, len(characters), len(missing)))
    font = os.path.join(directory, "with-unicode.ttf")
    write_font(font, 0, 0, 0, True)
    if drawn_bars(zelk, font, "A\u00e9") != [201, 1000]:
        sys.exit("FAIL a font with a Unicode map is not drawn through it")
    os.remove(font)
    print("ok a Unicode map beside a Macintosh one")
    # A symbol font keeps its map, as HarfBuzz reads it ("A" through U+F041).
    font = os.path.join(directory, "with-symbol.ttf")
    write_font(font, 0, 0, 0, False, True)
    if drawn_bars(zelk, font, "A") != [151]:
        sys.exit("FAIL a font with a symbol map is not drawn through it")
    os.remove(font)
    print("ok a symbol map beside a Macintosh one")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
