#!/usr/bin/python3
"""Checks text mode's merged contours against the font's own, without zelk's
geometry: shapely over the flattened contours, and rsvg-convert's pixels.

usage: clean_contours.py ZELK FONT TEXT [ZELK_OPTION...]

Runs `zelk --text` on TEXT twice, merged (the default) and with
--keep-overlaps, and for every block of the merged scene checks:
- clean: no contour crosses itself, no two contours cross or overlap
  (they may touch at points), every contour runs against the one that most
  closely holds it, and a merged block's outer contours run clockwise;
- the same area: the font's contours filled nonzero and the merged ones
  filled even-odd, drawn by rsvg-convert from an SVG written here (400
  pixels to the em), differ in no pixel but at the outline's edge
  (antialiasing), counted over the blocks the merge changed;
- the same outline: every point of the merged contours lies within a
  thousandth of an em of the font's outline (a merge keeps the font's
  pieces, split where they cross), and the merged block has at most twice
  the font's points and two more;
- untouched where clean: a block whose font contours pass the first check
  is byte for byte the font's.
Prints one line of figures ("blocks N merged M unchanged U pixels P") and
exits 0, or prints what failed and exits 1.
"""
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from shapely.geometry import LineString, MultiLineString, Point, Polygon
from shapely.ops import polygonize, unary_union

TOLERANCE = 1e-3  # em
STEPS = 16  # pieces a quadratic curve is flattened into
SCALE = 400  # pixels to the em in the pictures


def blocks_of(scene):
    """Each block's text, and its contours as lists of (x, y, on_curve)."""
    blocks = []
    for text in re.findall(r"object \{ // Char: .*?\n   \}\n", scene, re.S):
        contours = []
        for body in re.findall(r"contour \d+, (.*?)(?=\n      contour|\n   \})", text, re.S):
            points = re.findall(r"<(-?[\d.]+), (-?[\d.]+), ([01])>", body)
            contours.append([(float(x), float(y), flag == "0") for x, y, flag in points])
        blocks.append((text, contours))
    return blocks


def pieces(contour):
    """A contour as TrueType draws it: lines (p0, p1) and quadratic curves
    (p0, control, p1), with the on-curve point implied between two control
    points."""
    n = len(contour)
    if n == 0:
        return []
    start = next((i for i, p in enumerate(contour) if p[2]), None)
    if start is None:
        first = ((contour[-1][0] + contour[0][0]) / 2, (contour[-1][1] + contour[0][1]) / 2)
        order = contour
    else:
        first = contour[start][:2]
        order = contour[start + 1:] + contour[:start]
    out, at, control = [], first, None
    for x, y, on in order + [(first[0], first[1], True)]:
        if on:
            out.append((at, control, (x, y)) if control else (at, (x, y)))
            at, control = (x, y), None
        elif control:
            mid = ((control[0] + x) / 2, (control[1] + y) / 2)
            out.append((at, control, mid))
            at, control = mid, (x, y)
        else:
            control = (x, y)
    return out


def flattened(contour):
    points = []
    for piece in pieces(contour):
        if len(piece) == 2:
            points.append(piece[0])
            continue
        (x0, y0), (cx, cy), (x1, y1) = piece
        for k in range(STEPS):
            t = k / STEPS
            u = 1 - t
            points.append((u * u * x0 + 2 * t * u * cx + t * t * x1, u * u * y0 + 2 * t * u * cy + t * t * y1))
    cleaned = [p for i, p in enumerate(points) if p != points[i - 1]] if len(points) > 1 else points
    return cleaned


def signed_area(points):
    return sum(points[i - 1][0] * p[1] - p[0] * points[i - 1][1] for i, p in enumerate(points)) / 2


def winding(ring, point):
    """How many times `ring` winds around `point`, counter-clockwise positive."""
    x, y = point
    w = 0
    for i, (x1, y1) in enumerate(ring):
        x0, y0 = ring[i - 1]
        if y0 <= y < y1 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) > 0:
            w += 1
        elif y1 <= y < y0 and (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0) < 0:
            w -= 1
    return w


SLIVER = 1e-6  # em²: faces and overlaps smaller than this are flattening's, not the glyph's


def clean_problem(contours, outer_clockwise):
    """Why the contours are not clean, or None. Outer contours must run
    clockwise when `outer_clockwise` (a merged glyph's, as TrueType's run); a
    glyph left as the font has it may run either way (PostScript outlines run
    counter-clockwise), but nested contours alternate. Contours may touch,
    at points or along a stretch."""
    rings = [flattened(c) for c in contours]
    rings = [r for r in rings if len(r) >= 3 and abs(signed_area(r)) > 1e-12]
    polygons = []
    for i, ring in enumerate(rings):
        # A contour crosses itself where it winds the other way round some
        # part of what it encloses (a figure eight), or twice round it.
        sign = 1 if signed_area(ring) > 0 else -1
        for face in polygonize(unary_union(LineString(ring + ring[:1]))):
            if face.area > SLIVER and winding(ring, face.representative_point().coords[0]) not in (0, sign):
                return "contour %d crosses itself" % i
        polygons.append(Polygon(ring).buffer(0))
    for i, a in enumerate(polygons):
        for j in range(i + 1, len(polygons)):
            b = polygons[j]
            shared = a.intersection(b).area
            if shared > SLIVER and shared < min(a.area, b.area) - SLIVER:
                return "contours %d and %d cross" % (i, j)
    # Everywhere at most once round: contours drawn twice, or nested the
    # same way round, wind twice round what they share.
    for face in polygonize(unary_union([LineString(r + r[:1]) for r in rings])):
        if face.area > SLIVER:
            w = sum(winding(r, face.representative_point().coords[0]) for r in rings)
            if abs(w) > 1:
                return "contours wind %d times round a part of the glyph (they overlap)" % abs(w)
    areas = [signed_area(r) for r in rings]
    for i, ring in enumerate(rings):
        inside = polygons[i].representative_point()
        holders = [(abs(areas[j]), areas[j]) for j in range(len(rings))
                   if j != i and abs(areas[j]) > abs(areas[i]) and polygons[j].contains(inside)]
        if holders:
            if (min(holders)[1] > 0) == (areas[i] > 0):
                return "contour %d runs as the contour that holds it (their fills overlap)" % i
        elif areas[i] > 0 and outer_clockwise:
            return "outer contour %d runs counter-clockwise" % i
    return None


def apart(contours):
    """Whether the contours keep clear of one another by more than the
    tolerance: zelk flattens to a 2048th of an em, so contours closer than
    about a thousandth of an em may be seen to touch or overlap by a hair,
    and merged (within the tolerance)."""
    rings = [LineString(r + r[:1]) for r in map(flattened, contours) if len(r) >= 3]
    return all(a.distance(b) > TOLERANCE for i, a in enumerate(rings) for b in rings[i + 1:])


def svg(blocks, rule, box):
    lo_x, lo_y, hi_x, hi_y = box
    paths = []
    for _, contours in blocks:
        d = []
        for contour in contours:
            ps = pieces(contour)
            if not ps:
                continue
            d.append("M%r %r" % (ps[0][0][0], -ps[0][0][1]))
            for piece in ps:
                if len(piece) == 2:
                    d.append("L%r %r" % (piece[1][0], -piece[1][1]))
                else:
                    d.append("Q%r %r %r %r" % (piece[1][0], -piece[1][1], piece[2][0], -piece[2][1]))
            d.append("Z")
        if d:
            paths.append('<path fill="black" fill-rule="%s" d="%s"/>' % (rule, " ".join(d)))
    w, h = hi_x - lo_x, hi_y - lo_y
    return ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="%r %r %r %r" width="%d" height="%d">'
            '<rect x="%r" y="%r" width="%r" height="%r" fill="white"/>%s</svg>' %
            (lo_x, -hi_y, w, h, round(w * SCALE), round(h * SCALE), lo_x, -hi_y, w, h, "".join(paths)))


def grey_pixels(png):
    """The first channel of each pixel of an 8-bit RGB(A) PNG."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, data = 8, b""
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            data += body
        at += 12 + length
    raw = zlib.decompress(data)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[0::channels]))
        previous = line
    return b"".join(rows)


def picture(blocks, rule, box, work):
    path = work + "/" + rule
    with open(path + ".svg", "w") as out:
        out.write(svg(blocks, rule, box))
    subprocess.run(["rsvg-convert", "-o", path + ".png", path + ".svg"], check=True)
    with open(path + ".png", "rb") as png:
        return grey_pixels(png.read())


def main(zelk, font, text, options):
    def run(extra):
        r = subprocess.run([zelk, "--text"] + extra + options + [font, text], capture_output=True)
        if r.returncode != 0:
            sys.exit("FAIL zelk exited %d: %s" % (r.returncode, r.stderr.decode()))
        return blocks_of(r.stdout.decode())

    merged, kept = run([]), run(["--keep-overlaps"])
    if len(merged) != len(kept):
        sys.exit("FAIL %d blocks merged, %d as the font has them" % (len(merged), len(kept)))
    failures, changed, differ = [], 0, 0
    for (text_m, contours_m), (text_k, contours_k) in zip(merged, kept):
        label = text_m.split("\n", 1)[0]
        same = text_m == text_k
        problem = clean_problem(contours_m, not same)
        if problem:
            failures.append("%s: %s" % (label, problem))
        if same:
            continue
        changed += 1
        if clean_problem(contours_k, False) is None and apart(contours_k):
            failures.append("%s: clean in the font, yet changed" % label)
        points_m = sum(len(c) for c in contours_m)
        points_k = sum(len(c) for c in contours_k)
        if points_m > 2 * points_k + 2:
            failures.append("%s: %d points where the font has %d" % (label, points_m, points_k))
        outline = MultiLineString([LineString(r + r[:1]) for r in map(flattened, contours_k) if len(r) >= 2])
        far = max((outline.distance(Point(p)) for c in contours_m for p in flattened(c)), default=0)
        # The font's outline, flattened here too: its own flattening error
        # (at most a 512th of a curve's bend) comes on top of the tolerance.
        if far > 2 * TOLERANCE:
            failures.append("%s: %.5f em from the font's outline" % (label, far))
        # The block drawn as the font's contours filled nonzero and as
        # zelk's filled even-odd (a block left as it was is clean, which the
        # check above has shown: its two fills agree).
        xs = [p[0] for c in contours_k for p in c]
        ys = [p[1] for c in contours_k for p in c]
        box = (min(xs) - 0.05, min(ys) - 0.05, max(xs) + 0.05, max(ys) + 0.05)
        with tempfile.TemporaryDirectory() as work:
            nonzero = picture([(text_k, contours_k)], "nonzero", box, work)
            evenodd = picture([(text_m, contours_m)], "evenodd", box, work)
        # A pixel differs when one picture has it more black than white and
        # the other more white than black.
        here = sum(1 for a, b in zip(nonzero, evenodd) if (a < 128) != (b < 128) and abs(a - b) > 64)
        differ += here
        if here > len(nonzero) // 2000 + 4:
            failures.append("%s: %d of %d pixels differ between the font filled nonzero and zelk even-odd" %
                            (label, here, len(nonzero)))
    for failure in failures:
        print("FAIL " + failure)
    print("blocks %d merged %d unchanged %d pixels %d" % (len(merged), changed, len(merged) - changed, differ))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
