#!/usr/bin/python3
"""The scene text that `zelk --text` should print, computed independently:
glyphs and positions from HarfBuzz's own hb-shape, outlines from fontTools
(composites flattened), single precision emulated by rounding every result
to float32.

usage: text_scene.py FONT INDEX STRING_AS_HEX CHAR_OFFSET FEATURES
"""
import json
import subprocess
import sys

from fontTools.ttLib import TTFont

from scene_text import block, f32


def main(path, index, text, char_offset, features):
    font = TTFont(path, fontNumber=index)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    units = float(font["head"].unitsPerEm)
    shaped = [] if not text else json.loads(subprocess.run(
        ["hb-shape", "--output-format=json", "--no-glyph-names", "--utf8-clusters",
         "--face-index=%d" % index, "--features=" + features, path, text.decode("utf-8")],
        check=True, capture_output=True, text=True).stdout)
    starts = sorted(set(g["cl"] for g in shaped))

    def cluster_text(cl):
        later = [s for s in starts if s > cl]
        return text[cl:later[0] if later else len(text)].decode("utf-8")

    out = ["// Font: '%s'\n" % path]
    outer = len(text.decode("utf-8")) > 1
    if outer:
        out.append("object {\n")
    # The pen in whole font units and the clusters passed: each place is
    # converted to em once.
    pen = 0
    clusters = 0
    written = False
    for i, g in enumerate(shaped):
        glyph = glyf[order[g["g"]]]
        coords, ends, flags = glyph.getCoordinates(glyf)
        if len(ends) > 0:
            if written:
                out.append("+\n")
            origin = f32((pen + g["dx"]) / units + clusters * char_offset)
            out.append(block(cluster_text(g["cl"]), coords, ends, flags, units, origin, f32(g["dy"] / units)))
            written = True
        pen += g["ax"]
        if i + 1 == len(shaped) or shaped[i + 1]["cl"] != g["cl"]:
            clusters += 1
    if outer:
        out.append("   }\n")
    sys.stdout.buffer.write("".join(out).encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3]), f32(float(sys.argv[4])), sys.argv[5])
