"""Fonts of one character each, cut from one font with fontTools' subsetter:
a text of N characters each in a font of its own, for the tests of a run
that needs many fonts.

usage: make_single_character_fonts.py FONT DIRECTORY CODEPOINT...
writes DIRECTORY/cXXXX.ttf for each hexadecimal CODEPOINT, and
DIRECTORY/first.ttf with 'A' alone.
"""
import os
import sys

import logging

from fontTools import subset
from fontTools.ttLib import TTFont


def cut(source, path, unicodes):
    font = TTFont(source)
    options = subset.Options()
    options.notdef_outline = True
    options.layout_features = []
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    font.save(path)


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    source, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    cut(source, os.path.join(directory, "first.ttf"), [ord("A")])
    for code in sys.argv[3:]:
        cut(source, os.path.join(directory, "c%s.ttf" % code.upper()), [int(code, 16)])


if __name__ == "__main__":
    main()
