#!/usr/bin/python3
"""Writes a font whose substitutions multiply the text: each "a" becomes
TIMES glyphs "b", and each "b" TIMES glyphs "c" (a small square), so that
three letters become 3 * TIMES * TIMES glyphs.

usage: multiplying_font.py OUT.ttf TIMES
"""
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 100))
    pen.lineTo((100, 100))
    pen.lineTo((100, 0))
    pen.closePath()
    return pen.glyph()


def main(out, times):
    names = [".notdef", "a", "b", "c"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({ord("a"): "a"})
    builder.setupGlyf({name: square() for name in names})
    builder.setupHorizontalMetrics({name: (120, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Multiplying", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    features = ("lookup grow_a { sub a by %s; } grow_a;\n" % " ".join(["b"] * times) +
                "lookup grow_b { sub b by %s; } grow_b;\n" % " ".join(["c"] * times) +
                "feature ccmp { lookup grow_a; lookup grow_b; } ccmp;\n")
    addOpenTypeFeaturesFromString(builder.font, features)
    builder.save(out)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
