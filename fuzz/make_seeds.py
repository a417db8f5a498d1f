#!/usr/bin/python3
"""Writes the seed corpus of the fuzz target: small real fonts (subsets of the
demo font and of DejaVu Sans) and crafted ones, each behind a string prefix
(byte 0: string length, then the string, then the char offset selector).

The corpus also holds `campaign-*` files: the inputs of a fuzzing campaign
merged down to those that each add coverage (libFuzzer's -merge=1), so that
the short fuzz run of the checks starts where the campaign ended."""
import io
import os
import struct
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
HERE = os.path.dirname(os.path.abspath(__file__))


TEXT_MODE = 0x80   # byte 0's high bits: text mode
COLLECTION = 0x60  # and, in either mode, a collection's font


def seed(name, text, font_bytes, offset_choice=1, mode=0):
    data = bytes([len(text) | mode]) + text + bytes([offset_choice]) + font_bytes
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def subset_font(path, text, **options):
    font = TTFont(path)
    opts = subset.Options()
    opts.layout_features = []
    opts.name_IDs = []
    opts.notdef_outline = True
    opts.drop_tables += ["GPOS", "GSUB", "GDEF", "kern", "fpgm", "prep", "cvt ", "hdmx", "gasp",
                         "name", "post", "FFTM", "MATH", "OS/2"]
    opts.hinting = False
    for k, v in options.items():
        setattr(opts, k, v)
    sub = subset.Subsetter(opts)
    sub.populate(text=text)
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    return buf.getvalue()


def table_font(tables):
    """A font from (tag, bytes) pairs, in the order given."""
    head = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    offset = 12 + 16 * len(tables)
    directory = b""
    body = b""
    for tag, data in tables:
        directory += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * ((4 - len(data) % 4) % 4)
    return head + directory + body


def collection(fonts):
    """A TrueType collection of whole fonts: each font's table offsets are
    moved to where the font lands."""
    header = struct.pack(">4sHHI", b"ttcf", 1, 0, len(fonts))
    offsets = []
    body = b""
    start = len(header) + 4 * len(fonts)
    for font in fonts:
        base = start + len(body)
        offsets.append(base)
        num_tables = struct.unpack(">H", font[4:6])[0]
        moved = bytearray(font)
        for i in range(num_tables):
            at = 12 + 16 * i + 8
            struct.pack_into(">I", moved, at, struct.unpack(">I", font[at:at + 4])[0] + base)
        body += bytes(moved) + b"\0" * ((4 - len(moved) % 4) % 4)
    return header + b"".join(struct.pack(">I", o) for o in offsets) + body


def head_table(units, loca_format):
    return struct.pack(">IIIIHH16s8sHHhhh", 0x10000, 0, 0, 0x5F0F3CF5, 0, units, b"", b"", 0, 0, 2,
                       loca_format, 0)


def main():
    os.makedirs(OUT, exist_ok=True)
    demo = os.path.join(HERE, "..", "demo", "Go-Regular.ttf")
    dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    seed("demo-subset", b"Hi!", subset_font(demo, "Hi!"))
    seed("dejavu-composite", b"e\xe9 a", subset_font(dejavu, "e\u00e9 a"))
    seed("dejavu-long-loca", b"Ox", subset_font(dejavu, "Ox"), 2)

    square = struct.pack(">hhhhhHH", 1, 0, 0, 100, 100, 3, 0) + bytes([1, 1, 1, 1]) + \
        struct.pack(">hhhhhhhh", 0, 100, 0, -100, 0, 0, 100, 0)
    repeat = struct.pack(">hhhhhHH", 1, 0, 0, 50, 50, 3, 0) + bytes([0x37, 3])
    glyf = square + repeat + b"\0" * (len(repeat) % 2)
    loca = struct.pack(">HHH", 0, len(square) // 2, len(glyf) // 2)
    fmt0 = struct.pack(">HHH", 0, 262, 0) + bytes([0] * 65 + [1, 0]) + bytes(189)
    fmt6 = struct.pack(">HHHHH", 6, 14, 0, 65, 2) + struct.pack(">HH", 0, 1)
    fmt4 = struct.pack(">HHHHHHH", 4, 32, 0, 4, 0, 0, 0) + struct.pack(">HH", 66, 0xFFFF) + b"\0\0" + \
        struct.pack(">HH", 65, 0xFFFF) + struct.pack(">HH", 0, 1) + struct.pack(">HH", 4, 0) + \
        struct.pack(">HH", 1, 0)
    for name, sub in (("crafted-format0", fmt0), ("crafted-format6", fmt6), ("crafted-format4", fmt4)):
        cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
        font = table_font([(b"head", head_table(100, 0)), (b"maxp", struct.pack(">IH", 0x5000, 2)),
                           (b"cmap", cmap), (b"loca", loca), (b"glyf", glyf)])
        seed(name, b"ABA", font, 3)
    text_mode_seeds(dejavu)


def text_mode_seeds(dejavu):
    """Seeds for text mode: fonts that keep their layout tables, composites
    built by hand, a collection."""
    shaping = dict(layout_features=["*"], drop_tables=["fpgm", "prep", "cvt ", "hdmx", "gasp", "name", "post",
                                                         "FFTM", "MATH", "OS/2"])
    seed("text-kern-ligature", "AVfi\u00e9".encode(), subset_font(dejavu, "AVfi\u00e9", **shaping), 1, TEXT_MODE)
    seed("text-arabic", "\u0633\u0644\u0627\u0645".encode(),
         subset_font(dejavu, "\u0633\u0644\u0627\u0645", **shaping), 0, TEXT_MODE)
    seed("text-mark", "q\u0303".encode(), subset_font(dejavu, "q\u0303", **shaping), 5, TEXT_MODE)
    # Lines, and runs of both directions in two scripts; vertical (choice
    # 0x41: ttb) and Serbian (0x21).
    mixed = "ok \u05e9\u05dc\r\n\u0633\u0644 ab\u2028x"
    seed("text-lines-bidi", mixed.encode(), subset_font(dejavu, mixed, **shaping), 0x01, TEXT_MODE)
    seed("text-lines-vertical", "ab\nc".encode(), subset_font(dejavu, "abc", **shaping), 0x41, TEXT_MODE)
    seed("text-serbian", "\u0431\u0433".encode(), subset_font(dejavu, "\u0431\u0433", **shaping), 0x21, TEXT_MODE)

    # Glyph 1 a triangle; glyph 2 a composite of it moved, scaled and placed
    # by anchor points; glyph 3 a composite of glyph 2 with a 2x2 matrix.
    triangle = struct.pack(">hhhhhHH", 1, 0, 0, 100, 50, 2, 0) + bytes([1, 1, 0]) + \
        struct.pack(">hhhhhh", 0, 100, -100, 0, 0, 50)
    composite = struct.pack(">hhhhh", -1, 0, 0, 0, 0) + \
        struct.pack(">HHhhh", 0x0001 | 0x0002 | 0x0008 | 0x0020, 1, 10, 20, 0x2000) + \
        struct.pack(">HHHH", 0x0001 | 0x0040 | 0x0020, 1, 2, 0) + struct.pack(">hh", 0x4000, -0x4000) + \
        struct.pack(">HHhh", 0x0001 | 0x0002, 1, -5, 5)
    nested = struct.pack(">hhhhh", -1, 0, 0, 0, 0) + \
        struct.pack(">HHhhhhhh", 0x0001 | 0x0002 | 0x0080, 2, 0, 0, 0, 0x4000, -0x4000, 0)
    glyphs = [b"", triangle, composite, nested]
    glyf = b""
    offsets = []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g + b"\0" * (len(g) % 2)
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">H", o // 2) for o in offsets)
    # A Windows Unicode subtable, as shaping looks for: A-C to glyphs 1-3.
    fmt4 = struct.pack(">HHHHHHH", 4, 32, 0, 4, 0, 0, 0) + struct.pack(">HH", 67, 0xFFFF) + b"\0\0" + \
        struct.pack(">HH", 65, 0xFFFF) + struct.pack(">hh", -64, 1) + struct.pack(">HH", 0, 0)
    font = table_font([(b"head", head_table(100, 0)), (b"maxp", struct.pack(">IH", 0x5000, 4)),
                       (b"cmap", struct.pack(">HHHHI", 0, 1, 3, 1, 12) + fmt4), (b"loca", loca), (b"glyf", glyf)])
    seed("text-composites", b"ABC", font, 2, TEXT_MODE)
    seed("collection-default", b"AB", collection([font, font]), 0x11, COLLECTION)
    seed("collection-text", b"CB", collection([font, font]), 0x13, TEXT_MODE | COLLECTION)
    outline_seeds(shaping)


def outline_seeds(shaping):
    """Seeds for the outlines text mode draws through HarfBuzz: CFF, CFF2,
    and glyf with variations (the choice byte's high bits pick an instance:
    1 wght=700, 2 wght=100,slnt=-10)."""
    cantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
    inter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
    plain = dict(drop_tables=shaping["drop_tables"])
    cff = subset_font(cantarell, "ab", **plain)
    seed("text-cff", b"ab", cff, 0x01, TEXT_MODE)
    cff2 = TTFont(io.BytesIO(cff), lazy=False, recalcBBoxes=False)
    cff2.getGlyphOrder()  # read before the conversion, which needs it
    from fontTools.varLib.cff import convertCFFtoCFF2
    convertCFFtoCFF2(cff2)
    buf = io.BytesIO()
    cff2.save(buf)
    seed("text-cff2", b"ba", buf.getvalue(), 0x02, TEXT_MODE)
    seed("text-variable-glyf", b"a", subset_font(inter, "a", **plain), 0x11, TEXT_MODE)
    seed("text-variable-glyf-slanted", b"a", subset_font(inter, "a", **plain), 0x21, TEXT_MODE)
    # Web fonts, which text mode decodes in memory.
    dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    for flavor in ("woff", "woff2"):
        web = TTFont(io.BytesIO(subset_font(dejavu, "ab", **plain)))
        web.flavor = flavor
        buf = io.BytesIO()
        web.save(buf)
        seed("text-" + flavor, b"ab", buf.getvalue(), 0x01, TEXT_MODE)


if __name__ == "__main__":
    main()
