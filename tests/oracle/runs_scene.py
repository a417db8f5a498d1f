#!/usr/bin/python3
"""The scene text that `zelk --text` should print for text in lines and
runs, computed independently: each run shaped by HarfBuzz's own hb-shape
(with its direction, script and language, and the rest of its line as
context), lines placed by the font's own metrics as fontTools reads them
(hhea, or OS/2's typographic values where the font asks for them; vhea for
vertical lines), outlines from fontTools, every place converted to em once
from whole font units and rounded to float32.

usage: runs_scene.py FONT CHAR_OFFSET SPEC_JSON

SPEC_JSON: {"text": the whole text, "vertical": "", "ttb" or "btt",
"lines": [[run, ...], ...]} where each line lists its runs in visual order,
each {"text", "direction", "script", "language", "before", "after"}
("script" and "language" may be empty: HarfBuzz's guess).
"""
import json
import subprocess
import sys

from fontTools.ttLib import TTFont

from scene_text import block, f32


def shape(path, run):
    args = ["hb-shape", "--output-format=json", "--no-glyph-names", "--utf8-clusters",
            "--direction=" + run["direction"]]
    for option in ("script", "language"):
        if run.get(option):
            args.append("--%s=%s" % (option, run[option]))
    if run.get("before"):
        args.append("--text-before=" + run["before"])
    if run.get("after"):
        args.append("--text-after=" + run["after"])
    args += [path, run["text"]]
    return json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)


def line_advance(font, vertical):
    """Ascender - descender + line gap; one em where they give nothing."""
    if vertical:
        vhea = font["vhea"]
        advance = vhea.ascent - vhea.descent + vhea.lineGap
    else:
        os2 = font["OS/2"] if "OS/2" in font else None
        if os2 is not None and os2.fsSelection & (1 << 7):
            advance = os2.sTypoAscender - os2.sTypoDescender + os2.sTypoLineGap
        else:
            hhea = font["hhea"]
            advance = hhea.ascent - hhea.descent + hhea.lineGap
    return abs(advance) if advance != 0 else font["head"].unitsPerEm


def main(path, char_offset, spec):
    font = TTFont(path)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    units = float(font["head"].unitsPerEm)
    vertical = spec["vertical"]
    advance = line_advance(font, bool(vertical))

    out = ["// Font: '%s'\n" % path]
    outer = len(spec["text"]) > 1
    if outer:
        out.append("object {\n")
    written = False
    line_x = line_y = 0
    for line in spec["lines"]:
        pen_x = pen_y = clusters = 0
        for run in line:
            text = run["text"].encode("utf-8")
            shaped = shape(path, run) if text else []
            starts = sorted(set(g["cl"] for g in shaped))

            def cluster_text(cl):
                later = [s for s in starts if s > cl]
                return text[cl:later[0] if later else len(text)].decode("utf-8")

            for i, g in enumerate(shaped):
                glyph = glyf[order[g["g"]]]
                coords, ends, flags = glyph.getCoordinates(glyf)
                if len(ends) > 0:
                    if written:
                        out.append("+\n")
                    along = clusters * char_offset
                    x = f32((line_x + pen_x + g["dx"]) / units + (0 if vertical else along))
                    y = (line_y + pen_y + g["dy"]) / units
                    y = f32(y + (along if vertical == "btt" else -along if vertical == "ttb" else 0))
                    out.append(block(cluster_text(g["cl"]), coords, ends, flags, units, x, y))
                    written = True
                pen_x += g.get("ax", 0)
                pen_y += g.get("ay", 0)
                if i + 1 == len(shaped) or shaped[i + 1]["cl"] != g["cl"]:
                    clusters += 1
        if vertical:
            line_x -= advance
        else:
            line_y -= advance
    if outer:
        out.append("   }\n")
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1], f32(float(sys.argv[2])), json.loads(sys.argv[3]))
