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


def seed(name, text, font_bytes, offset_choice=1):
    data = bytes([len(text)]) + text + bytes([offset_choice]) + font_bytes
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


if __name__ == "__main__":
    main()
