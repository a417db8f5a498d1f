"""Small fonts cut from one font with fontTools' subsetter, each with the
characters a test names: a text whose characters each need a font of
their own, or a font that lacks a hyphen.

usage: make_small_fonts.py FONT DIRECTORY NAME=HEX[,HEX...]...
writes DIRECTORY/NAME.ttf with the hexadecimal code points after its name.
"""
import logging
import os
import sys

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
    for spec in sys.argv[3:]:
        name, codes = spec.split("=")
        cut(source, os.path.join(directory, name + ".ttf"), [int(c, 16) for c in codes.split(",")])


if __name__ == "__main__":
    main()
