#!/usr/bin/python3
"""Writes a font that holds two kinds of outlines: "a" is a square in its
CFF table and a triangle in its glyf table. SFNT_VERSION ("OTTO" or
"00010000") says which kind the font is.

usage: two_kinds_font.py OUT SFNT_VERSION
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._g_l_y_f import Glyph


def draw(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def main(out, version):
    names = [".notdef", "a"]
    square = [(100, 0), (100, 600), (700, 600), (700, 0)]
    triangle = [(0, 0), (400, 700), (800, 0)]
    builder = FontBuilder(1000, isTTF=False)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({ord("a"): "a"})
    charstrings = {}
    for name in names:
        pen = T2CharStringPen(800, None)
        if name == "a":
            draw(pen, square)
        charstrings[name] = pen.getCharString()
    builder.setupCFF("TwoKinds", {"FullName": "Two Kinds"}, charstrings, {})
    builder.setupHorizontalMetrics({name: (800, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Two Kinds", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    font = builder.font
    glyf = newTable("glyf")
    glyf.glyphs = {".notdef": Glyph()}
    pen = TTGlyphPen(None)
    draw(pen, triangle)
    glyf.glyphs["a"] = pen.glyph()
    glyf.glyphOrder = names
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    font["head"].indexToLocFormat = 0
    font.sfntVersion = "OTTO" if version == "OTTO" else "\0\1\0\0"
    font.save(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
