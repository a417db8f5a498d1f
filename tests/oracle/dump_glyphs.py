#!/usr/bin/python3
"""Dumps what fontTools reads from a TrueType font, as the reference that
zelk's reader is compared with.

Output, one record per line:
  units UNITS_PER_EM
  glyph INDEX CONTOURS XMIN YMIN XMAX YMAX END... ; X Y ON X Y ON ...
  composite INDEX
  empty INDEX
  map CODE GLYPH_INDEX      (codes 0-255, through the first encoding record)
"""
import sys

from fontTools.ttLib import TTFont


def main(path):
    font = TTFont(path)
    print("units", font["head"].unitsPerEm)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    for index, name in enumerate(order):
        glyph = glyf[name]
        contours = glyph.numberOfContours
        if contours < 0:
            print("composite", index)
        elif contours == 0:
            print("empty", index)
        else:
            coords = glyph.getCoordinates(glyf)[0]
            points = " ".join(
                "%d %d %d" % (x, y, flag & 1) for (x, y), flag in zip(coords, glyph.flags)
            )
            print("glyph", index, contours, glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax,
                  " ".join(str(e) for e in glyph.endPtsOfContours), ";", points)
    first = font["cmap"].tables[0]
    for code in range(256):
        name = first.cmap.get(code)
        print("map", code, font.getGlyphID(name) if name is not None else 0)


if __name__ == "__main__":
    main(sys.argv[1])
