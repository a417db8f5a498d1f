#!/usr/bin/python3
"""The scene text that zelk should print for a real font, computed from what
fontTools reads, as the reference for end-to-end tests.

usage: scene_text.py FONT STRING_AS_HEX [CHAR_OFFSET]

Single-precision arithmetic is emulated by rounding every result to the
nearest float32; for +, - and / of float32 operands, rounding the double
result once gives the correctly rounded float32 result.
"""
import re
import struct
import sys

from fontTools.ttLib import TTFont


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def atof(text):
    """C's atof for decimal text: the longest leading number, else 0.0."""
    match = re.match(r"\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text)
    return float(match.group(0)) if match else 0.0


def block(label, coords, ends, flags, units, x_offset, y_offset=0.0):
    """One object block: every point's x moved by x_offset and y by
    y_offset (em units), in single precision; shared with text_scene.py."""
    out = ["object { // Char: '", label, "'\n", "   glyph %u\n" % len(ends)]
    start = 0
    for end in ends:
        points = list(range(start, end + 1))
        out.append("      contour %d, " % len(points))
        for j, p in enumerate(points):
            x = f32(f32(coords[p][0] / units) + x_offset)
            y = f32(f32(coords[p][1] / units) + y_offset)
            out.append("<%f, %f, %s>" % (x, y, "0" if flags[p] & 1 else "1"))
            if j == len(points) - 1:
                out.append("\n")
            else:
                out.append(", ")
                if j >= 1 and j % 5 == 0:
                    out.append("\n")
        start = end + 1
    out.append("   }\n")
    return "".join(out)


def main(path, text, char_offset):
    font = TTFont(path)
    glyf = font["glyf"]
    units = float(font["head"].unitsPerEm)
    first = font["cmap"].tables[0]
    out = ["// Font: '%s'\n" % path]
    if len(text) > 1:
        out.append("object {\n")
    # Each character's glyph, or None when it writes no block; a "+" follows
    # a block when a later character writes one too, ahead of the messages
    # of the characters in between.
    glyphs = []
    for char in text:
        glyph = glyf[first.cmap.get(char, font.getGlyphOrder()[0])]
        glyphs.append(glyph if glyph.numberOfContours > 0 else None)
    last_block = max((i for i, g in enumerate(glyphs) if g is not None), default=-1)
    pen = 0.0
    for i, char in enumerate(text):
        glyph = glyphs[i]
        if glyph is None:
            name = first.cmap.get(char, font.getGlyphOrder()[0])
            if glyf[name].numberOfContours < 0:
                out.append("Can't handle multiple component glyphs\n")
            pen = f32(pen + char_offset)
            continue
        shift = f32(glyph.xMin / units)
        pen = f32(pen - shift)
        out.append(block(chr(char), glyph.getCoordinates(glyf)[0], glyph.endPtsOfContours, glyph.flags, units, pen))
        if i < last_block:
            out.append("+\n")
        width_units = (glyph.xMax - glyph.xMin + 32768) % 65536 - 32768
        advance = f32(f32(width_units / units) + char_offset)
        pen = f32(pen + advance)
    if len(text) > 1:
        out.append("   }\n")
    sys.stdout.buffer.write("".join(out).encode("latin-1"))


if __name__ == "__main__":
    main(sys.argv[1], bytes.fromhex(sys.argv[2]), f32(atof(sys.argv[3])) if len(sys.argv) > 3 else 0.0)
