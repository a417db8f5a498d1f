#!/usr/bin/python3
"""Pango as the oracle for fonts that fill in characters.

usage: pango_fallback.py ZELK FONT_NAME TEXT [LANGUAGE [OPTION...]]

OPTIONs set paragraphs in a box, for both: width=EM, wrap=MODE,
align=left|center|right, justify, line-spacing=FACTOR; markup: TEXT is
Pango markup (zelk's em stands for the 2048 points Pango's font is at 72
to the inch, and each glyph's colour is compared too). One is the
oracle's own: pixel-lines lets the Nth line of Pango's layout stand up to
N * 2/2048 em further down than zelk's, beside the 1/1000 em, for fonts
whose ascent and descent are no whole number of pixels at 2048 pixels to
the em: Pango rounds both up to whole pixels, line by line, where zelk's
scene has no pixels.

Lays TEXT out with pango-view in FONT_NAME at 2048 pixels to the em (so
that a pixel is 1/2048 em), and with `zelk --text --font-name FONT_NAME`.
For every glyph with an outline, in the order both draw them:
- the font file: zelk's block names the face it comes from (or none: the
  first font); Pango's serialized layout gives the SHA-256 of its font's
  data, which must be that file's;
- the place: the first point of zelk's first contour, where it is on the
  curve, must be the first point of Pango's path for the glyph, within
  1/1000 em (Pango's lines stand on whole pixels).
- with markup, the underlines and strikethroughs: each rectangle of zelk's
  line blocks ("Line: 'underline'") must be one of Pango's (its filled
  rectangles, cairo's paths of four lines), every corner within 1/1000 em
  (an error underline aside: Pango draws it as a squiggle).
Prints one line per glyph and exits 1 on the first that differs.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

EM = 2048.0
TOLERANCE = 1.0 / 1000


def fail(message):
    print("FAIL " + message)
    sys.exit(1)


def sha256(path, cache={}):
    if path not in cache:
        with open(path, "rb") as f:
            cache[path] = hashlib.sha256(f.read()).hexdigest()
    return cache[path]


def zelk_options(options):
    args = []
    for option in options:
        key, _, value = option.partition("=")
        args += ["--" + key] + ([value] if value else [])
        if key == "markup":
            args += ["--font-size", "%g" % EM]
    return args


def pango_options(options):
    args = []
    for option in options:
        key, _, value = option.partition("=")
        if key == "width":
            # pango-view multiplies the width by Pango's units and by 72 in
            # an int: past 2^31 it wraps round and the text is set on one
            # line, which no comparison would notice.
            if float(value) * EM * 1024 * 72 > 2**31 - 1:
                fail("width=%s: pango-view cannot wrap text wider than %.4f em at %g pixels to the em"
                     % (value, (2**31 - 1) / (1024 * 72) / EM, EM))
            value = "%g" % (float(value) * EM)
        args.append("--" + key + ("=" + value if value else ""))
    return args


def zelk_blocks(zelk, name, text, language, options):
    # The font's contours as they are: the first point of each is compared.
    args = [zelk, "--text", "--keep-overlaps", "--font-name", name] + zelk_options(options)
    if language:
        args += ["--language", language]
    out = subprocess.run(args + [text], capture_output=True, check=True).stdout.decode()
    first_font = re.match(r"// Font: '(.*)'\n", out).group(1)
    rectangles = []
    for m in re.finditer(r"object \{ // Char: '.*?' Line: '([a-z ]+)'.*\n   glyph \d+\n((?:\s*contour 4, .*\n)+)", out):
        if m.group(1) == "error underline":
            continue  # Pango draws a squiggle, zelk a line through its box
        for contour in re.finditer(r"contour 4, (.*)", m.group(2)):
            points = [(float(x), float(y)) for x, y in re.findall(r"<([-\d.]+), ([-\d.]+), 0>", contour.group(1))]
            xs = [p[0] for p in points]
            ys = [p[1] for p in points]
            rectangles.append((min(xs), min(ys), max(xs), max(ys)))
    blocks = []
    for m in re.finditer(r"object \{ // Char: '(.*?)'(?: Face (\d+) of '(.*?)')?(?: Colour: '(#[0-9a-f]+)')?\n"
                         r"   glyph \d+\n\s*contour \d+, <([-\d.]+), ([-\d.]+), (\d)>", out):
        if "' Line: '" in m.group(1):
            continue  # an underline's or a strikethrough's, compared below
        blocks.append({"label": m.group(1), "file": m.group(3) or first_font, "index": int(m.group(2) or 0),
                       "colour": m.group(4) or "", "x": float(m.group(5)), "y": float(m.group(6)),
                       "on": m.group(7) == "0"})
    return first_font, blocks, rectangles


def pango_glyphs(name, text, language, options, work):
    svg = os.path.join(work, "p.svg")
    layout = os.path.join(work, "p.json")
    args = ["pango-view", "-q", "--dpi=72", "--margin=0", "--hinting=none", "--hint-metrics=off",
            "--subpixel-positions", "--font=%s 2048px" % name, "--serialize-to=" + layout, "-o", svg]
    args += pango_options(options)
    if language:
        args.append("--language=" + language)
    subprocess.run(args + ["--text=" + text], check=True)
    drawing = open(svg).read()
    paths = {}
    for m in re.finditer(r'<symbol overflow="visible" id="(glyph[\d-]+)">\s*<path[^>]* d="([^"]*)"', drawing):
        paths[m.group(1)] = m.group(2)
    # Underlines and strikethroughs: rectangles cairo fills as paths.
    rectangles = []
    for m in re.finditer(r'<path style=" stroke:none;fill-rule:nonzero;[^"]*" d="M ([-\d.]+) ([-\d.]+) '
                         r'L ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+) L ([-\d.]+) ([-\d.]+) Z', drawing):
        xs = [float(m.group(k)) for k in (1, 3, 5, 7)]
        ys = [float(m.group(k)) for k in (2, 4, 6, 8)]
        rectangles.append((min(xs), min(ys), max(xs), max(ys)))
    uses = []
    # cairo fills each group of glyphs in its colour: "fill:rgb(80%,0%,0%)".
    fill = (0.0, 0.0, 0.0)
    for m in re.finditer(r'<g style="fill:rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)|'
                         r'<use xlink:href="#(glyph[\d-]+)" x="([-\d.]+)" y="([-\d.]+)"', drawing):
        if m.group(1) is not None:
            fill = tuple(float(m.group(k)) / 100 for k in (1, 2, 3))
            continue
        d = paths.get(m.group(4), "").strip()
        if not d:
            continue
        start = re.match(r"M\s*([-\d.]+)\s+([-\d.]+)", d)
        uses.append((float(m.group(5)) + float(start.group(1)), float(m.group(6)) + float(start.group(2)),
                     float(m.group(6)), fill))
    fonts = []
    for line in json.load(open(layout))["output"]["lines"]:
        for run in line["runs"]:
            for glyph in run["glyphs"]:
                if glyph["glyph"] == 0x0FFFFFFF:
                    continue  # PANGO_GLYPH_EMPTY: a space at a line's end, drawn as nothing
                if glyph["glyph"] & 0x10000000 != 0:
                    # Pango draws a box of hex digits where no font has the
                    # character; zelk the first font's .notdef.
                    fail("no installed font has U+%04X: compare texts every font can draw"
                         % (glyph["glyph"] & 0xFFFFFFF))
                fonts.append((run["font"]["checksum"], glyph["glyph"], run.get("y-offset", 0)))
    return uses, fonts, rectangles


def inked(path, index, glyph, cache={}):
    if (path, index) not in cache:
        cache[(path, index)] = TTFont(path, fontNumber=index, lazy=True)
    font = cache[(path, index)]
    glyph_set = font.getGlyphSet()
    name = font.getGlyphName(glyph)
    from fontTools.pens.recordingPen import DecomposingRecordingPen
    # A composite of empty glyphs (a no-break space made of the space)
    # draws nothing: its components are followed down to their contours.
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    return len(pen.value) > 0


def main():
    zelk, name, text = sys.argv[1:4]
    language = sys.argv[4] if len(sys.argv) > 4 else ""
    options = sys.argv[5:]
    pixel_lines = "pixel-lines" in options
    options = [option for option in options if option != "pixel-lines"]
    with tempfile.TemporaryDirectory() as work:
        first_font, blocks, own_rectangles = zelk_blocks(zelk, name, text, language, options)
        uses, fonts, pango_rectangles = pango_glyphs(name, text, language, options, work)
    files = {sha256(first_font): (first_font, 0)}
    for block in blocks:
        files.setdefault(sha256(block["file"]), (block["file"], block["index"]))
    drawn = []
    raises = []  # of the runs of the glyphs drawn, in Pango units up
    for checksum, glyph, raise_ in fonts:
        if checksum not in files:
            fail("Pango draws glyph %d from a font zelk does not use (SHA-256 %s...)" % (glyph, checksum[:12]))
        if inked(*files[checksum], glyph):
            drawn.append(files[checksum][0])
            raises.append(raise_)
    if len(drawn) != len(blocks) or len(uses) != len(blocks):
        fail("zelk drew %d glyphs, Pango %d (%d placed)" % (len(blocks), len(drawn), len(uses)))
    # zelk's first line stands on y = 0; Pango's on the y of its first glyph.
    # (the first glyph's raise taken off: a superscript or a rise).
    baseline = uses[0][2] + raises[0] / 1024.0 if uses else 0
    baselines = sorted(set(use[2] for use in uses))
    compared = 0
    for block, file, (px, py, line_y, fill) in zip(blocks, drawn, uses):
        if block["file"] != file:
            fail("%r: zelk draws it from %s, Pango from %s" % (block["label"], block["file"], file))
        colour = block["colour"] or "#000000"
        own = tuple(int(colour[k:k + 2], 16) / 255 for k in (1, 3, 5))
        if any(abs(a - b) > 0.005 for a, b in zip(own, fill)):
            fail("%r: zelk's colour %s, Pango's rgb(%s)" % (block["label"], colour,
                                                             ",".join("%g%%" % (100 * v) for v in fill)))
        if block["on"]:
            dx = abs(block["x"] - px / EM)
            dy = block["y"] - (baseline - py) / EM
            slack = baselines.index(line_y) * 2 / EM if pixel_lines else 0
            dy = abs(dy) if dy < 0 or not pixel_lines else max(0.0, dy - slack)
            if dx > TOLERANCE or dy > TOLERANCE:
                fail("%r: zelk's first point (%f, %f), Pango's (%f, %f)" %
                     (block["label"], block["x"], block["y"], px / EM, (baseline - py) / EM))
            compared += 1
        print("ok %r from %s" % (block["label"], os.path.basename(file)))
    # Pango's rectangles in zelk's em: y up from the first baseline.
    theirs = [(x0 / EM, (baseline - y1) / EM, x1 / EM, (baseline - y0) / EM) for x0, y0, x1, y1 in pango_rectangles]
    if len(theirs) != len(own_rectangles):
        fail("zelk drew %d rectangles of lines, Pango %d" % (len(own_rectangles), len(theirs)))
    # With pixel-lines, a rectangle's line may stand as far off as a glyph's
    # on the last line.
    line_slack = len(baselines) * 2 / EM if pixel_lines else 0
    for rectangle in own_rectangles:
        match = [r for r in theirs
                 if all(abs(a - b) <= TOLERANCE + (line_slack if k % 2 else 0)
                        for k, (a, b) in enumerate(zip(rectangle, r)))]
        if not match:
            fail("zelk's line (%f, %f)-(%f, %f) is none of Pango's: %s" % (rectangle + (theirs,)))
        theirs.remove(match[0])
    print("%d glyphs from the same fonts as Pango's, %d first points within 1/1000 em" % (len(blocks), compared) +
          (", %d rectangles of lines" % len(own_rectangles) if own_rectangles else ""))


main()
