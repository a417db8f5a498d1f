#!/usr/bin/python3
"""Writes a PostScript-outline font whose glyph 'a' is N curves long: they go
out and back, every other one through control points tens of thousands of
units away, for the tests of text mode's bounded work.

usage: hostile_cff.py OUT.otf N
"""
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
n = int(sys.argv[2])
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder([".notdef", "a"])
fb.setupCharacterMap({ord("a"): "a"})
prog = [0, 0, "rmoveto"]
# n curves that go out and back, with huge control points
for i in range(n):
    prog += [30000, -30000, -30000, 30000, 1, 0, "rrcurveto"] if i % 2 else [1, 1, 0, 0, -1, -1, "rrcurveto"]
prog += ["endchar"]
fb.setupCFF("Hostile", {}, {".notdef": T2CharString(program=[0, 0, "rmoveto", "endchar"]), "a": T2CharString(program=prog)}, {})
fb.setupHorizontalMetrics({".notdef": (500, 0), "a": (500, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupOS2()
fb.setupPost()
fb.font.recalcBBoxes = False
fb.save(sys.argv[1])
