// Cubic Bézier curves (PostScript outlines: CFF and CFF2) turned into the
// quadratic splines of the scene text, which knows only on-curve points and
// quadratic control points, with TrueType's implied on-curve point midway
// between two control points.
//
// The method is the usual one for this conversion (the one fontTools' cu2qu
// popularised): cut the cubic into n pieces of equal parameter length, give
// each piece one quadratic control point, and let the spline's joins be
// implied, midway between neighbouring control points. The first piece's
// control point lies on the cubic's start tangent and the last one's on its
// end tangent (one piece: where the two tangents meet), so the spline leaves
// and reaches each end in the cubic's own direction: where two of the
// font's curves meet smoothly the spline is smooth, and a corner stays a
// corner. n is tried from 1 up and the first whose spline stays within the
// tolerance of the cubic wins, so a cubic costs n control points and its
// end point. The error of a piece is the distance between the cubic and the
// quadratic at the same parameter, bounded from above by subdividing their
// difference until its control points (whose hull holds the curve) lie
// within the tolerance: every point of the spline is then within the
// tolerance of a point of the cubic.
#ifndef ZELK_CURVES_QUADRATIC_H
#define ZELK_CURVES_QUADRATIC_H

#include <vector>

struct CurvePoint {
    double x;
    double y;
};

// A point of the spline: an on-curve point, or a quadratic control point.
struct SplinePoint {
    CurvePoint at;
    bool on_curve;
};

// The most pieces a cubic is cut into. A cubic that needs more (one of
// tens of thousands of units with a sharp turn, which no real glyph has)
// gets this many: the work of one cubic stays bounded whatever its
// coordinates.
constexpr int kMaxQuadraticPieces = 32;

// Appends the spline from p0 (already on the outline, not appended)
// through c1 and c2 to p3: its control points, then p3 on the curve. A
// straight cubic (its control points on the segment from p0 to p3) is a
// line, p3 alone; one that goes nowhere (every point within the tolerance
// of p0, p0 equal to p3) appends nothing.
void append_cubic_as_quadratic(CurvePoint p0, CurvePoint c1, CurvePoint c2, CurvePoint p3, double tolerance,
                               std::vector<SplinePoint>& out);

#endif
