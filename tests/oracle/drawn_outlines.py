#!/usr/bin/python3
"""Checks zelk's drawn outlines (text mode: PostScript charstrings, glyf at a
variable font's instance) against fontTools, which draws the same glyphs
through its pens, and against fontTools' cu2qu for the number of points.

usage: drawn_outlines.py ZELK FONT INDEX VARIATIONS STRING

For every character of STRING, one run of `zelk --text` gives its block.
Each contour must start at the font's first point of that contour, turn the
way the font's does, not repeat its start at its end, and every
point of zelk's quadratic spline must lie within a thousandth of an em of
fontTools' outline and every point of that outline near zelk's spline. A
glyph may take no more points than cu2qu's conversion at the same
tolerance. Then the whole STRING in one run: each block must stand where
hb-shape (at the same instance) places its glyph.

Prints one line per glyph, and exits 1 on the first glyph that fails.
"""
import json
import math
import re
import subprocess
import sys

import numpy
from fontTools.cu2qu import curve_to_quadratic
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont
from scipy.spatial import cKDTree

STEP = 0.05  # font units between the samples of a curve
SMOOTH = 0.05  # degrees: a join of the font's this straight is smooth
KEPT = 0.2  # degrees: how far zelk's spline may turn at a smooth join


def fail(message):
    print("FAIL " + message)
    sys.exit(1)


def parse_blocks(scene):
    """[(label, [[(x, y, on_curve), ...], ...]), ...] in em units."""
    blocks = []
    for match in re.finditer(r"object \{ // Char: '(.*?)'\n   glyph \d+\n(.*?)   \}\n", scene, re.S):
        contours = []
        for contour in re.split(r"      contour \d+, ", match.group(2))[1:]:
            points = re.findall(r"<(-?[\d.]+), (-?[\d.]+), ([01])>", contour)
            contours.append([(float(x), float(y), f == "0") for x, y, f in points])
        blocks.append((match.group(1), contours))
    return blocks


def sample_quadratic(a, q, b):
    n = max(2, int(math.dist(a, q) + math.dist(q, b)) // 1 * int(1 / STEP) + 2)
    t = numpy.linspace(0, 1, n)[:, None]
    return (1 - t) ** 2 * numpy.array(a) + 2 * (1 - t) * t * numpy.array(q) + t ** 2 * numpy.array(b)


def sample_cubic(a, b, c, d):
    n = max(2, int(math.dist(a, b) + math.dist(b, c) + math.dist(c, d)) * int(1 / STEP) + 2)
    t = numpy.linspace(0, 1, n)[:, None]
    return ((1 - t) ** 3 * numpy.array(a) + 3 * (1 - t) ** 2 * t * numpy.array(b)
            + 3 * (1 - t) * t ** 2 * numpy.array(c) + t ** 3 * numpy.array(d))


def spline_samples(points):
    """A closed TrueType contour [(x, y, on), ...], sampled."""
    n = len(points)
    if n == 1:
        return numpy.array([points[0][:2]])
    # Make the implied on-curve points explicit, then walk the pieces.
    full = []
    for i, p in enumerate(points):
        full.append(p)
        nxt = points[(i + 1) % n]
        if not p[2] and not nxt[2]:
            full.append(((p[0] + nxt[0]) / 2, (p[1] + nxt[1]) / 2, True))
    start = next(i for i, p in enumerate(full) if p[2])
    full = full[start:] + full[:start] + [full[start]]
    pieces = []
    i = 0
    while i + 1 < len(full):
        if full[i + 1][2]:
            pieces.append(sample_quadratic(full[i][:2], full[i][:2], full[i + 1][:2]))
            i += 1
        else:
            pieces.append(sample_quadratic(full[i][:2], full[i + 1][:2], full[i + 2][:2]))
            i += 2
    return numpy.concatenate(pieces)


def signed_area(samples):
    """Positive for a contour that turns counter-clockwise."""
    x, y = samples[:, 0], samples[:, 1]
    return 0.5 * float(numpy.sum(x * numpy.roll(y, -1) - numpy.roll(x, -1) * y))


def direction(*vectors):
    """The first of the vectors that has a length, as an angle in degrees."""
    for dx, dy in vectors:
        if dx or dy:
            return math.degrees(math.atan2(dy, dx))
    return None


def turn(a, b):
    """How far direction b turns from direction a, in degrees (0 to 180)."""
    return abs((b - a + 180) % 360 - 180)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def smooth_joins(segments):
    """The points where consecutive segments [(start, leaving, end,
    arriving)] of a closed contour meet with the same tangent."""
    joins = []
    for k, (start, leaving, _, _) in enumerate(segments):
        arriving = segments[k - 1][3]
        if leaving is not None and arriving is not None and turn(arriving, leaving) <= SMOOTH:
            joins.append(start)
    return joins


def source_contours(glyph_set, name, tolerance):
    """fontTools' drawing: per contour its first point, its samples, the
    points cu2qu would give it and its smooth joins."""
    pen = DecomposingRecordingPen(glyph_set)  # composites flattened
    glyph_set[name].draw(pen)
    contours = []
    for op, args in pen.value:
        if op == "moveTo":
            contours.append({"first": args[0], "samples": [], "cu2qu": 1, "current": args[0], "start": args[0],
                             "segments": []})
            continue
        c = contours[-1] if contours else None
        if op == "lineTo":
            if args[0] != c["current"]:
                way = direction(sub(args[0], c["current"]))
                c["segments"].append((c["current"], way, args[0], way))
            c["samples"].append(sample_quadratic(c["current"], c["current"], args[0]))
            c["cu2qu"] += 1
            c["current"] = args[0]
        elif op == "curveTo":
            p0, (c1, c2, p3) = c["current"], args
            c["segments"].append((p0, direction(sub(c1, p0), sub(c2, p0), sub(p3, p0)), p3,
                                  direction(sub(p3, c2), sub(p3, c1), sub(p3, p0))))
            c["samples"].append(sample_cubic(c["current"], *args))
            c["cu2qu"] += len(curve_to_quadratic([c["current"], *args], tolerance)) - 1
            c["current"] = args[-1]
        elif op == "qCurveTo":
            points = list(args)
            if points[-1] is None:  # a contour of control points only
                points = points[:-1]
                contours.append({"first": None, "samples": [], "cu2qu": len(points), "current": None,
                                 "start": None, "quadratic": points})
                continue
            off = points[:-1]
            on = [c["current"]]
            for k in range(len(off) - 1):
                on.append(((off[k][0] + off[k + 1][0]) / 2, (off[k][1] + off[k + 1][1]) / 2))
            on.append(points[-1])
            for k, q in enumerate(off):
                c["samples"].append(sample_quadratic(on[k], q, on[k + 1]))
            c["segments"].append((on[0], direction(sub(off[0], on[0])), on[-1], direction(sub(on[-1], off[-1]))))
            c["cu2qu"] += len(points)
            c["current"] = points[-1]
        elif op in ("closePath", "endPath"):
            if c["current"] != c["start"]:
                way = direction(sub(c["start"], c["current"]))
                c["segments"].append((c["current"], way, c["start"], way))
                c["samples"].append(sample_quadratic(c["current"], c["current"], c["start"]))
            elif c["cu2qu"] > 1:
                c["cu2qu"] -= 1  # the closing point is the start again
    for c in contours:
        c["joins"] = smooth_joins(c.get("segments", []))
        if "quadratic" in c:
            c["samples"] = [spline_samples([(x, y, False) for x, y in c["quadratic"]])]
        c["samples"] = numpy.concatenate(c["samples"]) if c["samples"] else numpy.array([c["first"]])
    return contours


def spline_turn(points, at, slack):
    """How far zelk's contour turns at its on-curve point `at`, in degrees;
    None when no on-curve point stands there."""
    n = len(points)
    for i, p in enumerate(points):
        if p[2] and math.dist(p[:2], at) <= slack:
            before = next((points[(i - k) % n] for k in range(1, n) if points[(i - k) % n][:2] != p[:2]), None)
            after = next((points[(i + k) % n] for k in range(1, n) if points[(i + k) % n][:2] != p[:2]), None)
            if before is None or after is None:
                return None
            return turn(direction(sub(p, before)), direction(sub(after, p)))
    return None


def run(zelk, font, index, variations, text):
    # The font's contours as they are, point near point.
    args = [zelk, "--text", "--keep-overlaps", "--index", str(index)]
    if variations:
        args += ["--variations", variations]
    r = subprocess.run(args + [font, text], capture_output=True)
    if r.returncode != 0:
        fail("zelk exited %d: %s" % (r.returncode, r.stderr.decode()))
    return r.stdout.decode("utf-8")


def main(zelk, path, index, variations, text):
    font = TTFont(path, fontNumber=index)
    units = font["head"].unitsPerEm
    tolerance = units / 1000
    location = {}
    for setting in filter(None, variations.split(",")):
        tag, value = setting.split("=")
        location[tag] = float(value)
    glyph_set = font.getGlyphSet(location=location) if location else font.getGlyphSet()
    cmap = font.getBestCmap()
    first_x = {}
    joins = []
    all_points = [0, 0]
    for ch in text:
        name = cmap[ord(ch)]
        blocks = parse_blocks(run(zelk, path, index, variations, ch))
        source = source_contours(glyph_set, name, tolerance)
        if not source:
            if blocks:
                fail("%r has no outline, but zelk drew one" % ch)
            continue
        if len(blocks) != 1:
            fail("%r: %d blocks" % (ch, len(blocks)))
        ours = [[(x * units, y * units, on) for x, y, on in c] for c in blocks[0][1]]
        if len(ours) != len(source):
            fail("%r: %d contours, fontTools %d" % (ch, len(ours), len(source)))
        points = 0
        expected = 0
        for k, (mine, theirs) in enumerate(zip(ours, source)):
            # Printed with six decimals of an em: a point is exact to half a
            # millionth of an em, plus the sampling step.
            slack = units * 5e-7 + STEP
            if theirs["first"] is not None and math.dist(mine[0][:2], theirs["first"]) > slack:
                fail("%r contour %d starts at %s, not at %s" % (ch, k, mine[0][:2], theirs["first"]))
            if len(mine) > 1 and mine[-1][2] and math.dist(mine[-1][:2], mine[0][:2]) == 0:
                fail("%r contour %d repeats its start at its end" % (ch, k))
            spline = spline_samples(mine)
            if signed_area(spline) * signed_area(theirs["samples"]) < 0:
                fail("%r contour %d turns the other way" % (ch, k))
            away = cKDTree(theirs["samples"]).query(spline)[0].max()
            back = cKDTree(spline).query(theirs["samples"])[0].max()
            if away > tolerance + slack or back > tolerance + slack:
                fail("%r contour %d: %.4f units from fontTools' outline, %.4f back (tolerance %.3f)"
                     % (ch, k, away, back, tolerance))
            points += len(mine)
            expected += theirs["cu2qu"]
            for at in theirs["joins"]:
                bent = spline_turn(mine, at, slack)
                if bent is None:
                    continue  # an implied point between two control points: smooth as drawn
                joins.append(bent)
                if bent > KEPT:
                    fail("%r contour %d: a smooth join at %s turns %.3f degrees" % (ch, k, at, bent))
        if points > expected:
            fail("%r: %d points, cu2qu %d" % (ch, points, expected))
        first_x[ch] = (ours[0][0][0], source[0]["first"][0] if source[0]["first"] else None)
        print("ok %r: %d contours, %d points (cu2qu %d)" % (ch, len(ours), points, expected))
        all_points[0] += points
        all_points[1] += expected
    print("smooth joins %d, the most turned %.4f degrees; points %d, cu2qu %d"
          % (len(joins), max(joins, default=0), all_points[0], all_points[1]))

    # Positions: each block's first point, less the glyph's own, is the pen
    # position hb-shape gives at the same instance.
    shaped = json.loads(subprocess.run(
        ["hb-shape", "--output-format=json", "--no-glyph-names", "--face-index=%d" % index,
         "--variations=" + variations, path, text], check=True, capture_output=True, text=True).stdout)
    blocks = iter(parse_blocks(run(zelk, path, index, variations, text)))
    pen = 0
    for g, ch in zip(shaped, text):
        if ch in first_x and first_x[ch][1] is not None:
            label, contours = next(blocks)
            placed = contours[0][0][0] * units - first_x[ch][1] * 1.0
            if abs(placed - (pen + g["dx"])) > units * 1e-5 + 1e-3:
                fail("%r stands at %.4f units, hb-shape puts it at %d" % (ch, placed, pen + g["dx"]))
        pen += g["ax"]
    print("ok positions of %r" % text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
