#include "curves/quadratic.h"

#include <cmath>

namespace {

CurvePoint operator+(CurvePoint a, CurvePoint b) { return {a.x + b.x, a.y + b.y}; }
CurvePoint operator-(CurvePoint a, CurvePoint b) { return {a.x - b.x, a.y - b.y}; }
CurvePoint operator*(double k, CurvePoint a) { return {k * a.x, k * a.y}; }
double cross(CurvePoint a, CurvePoint b) { return a.x * b.y - a.y * b.x; }
double dot(CurvePoint a, CurvePoint b) { return a.x * b.x + a.y * b.y; }
double length(CurvePoint a) { return std::hypot(a.x, a.y); }

struct Cubic {
    CurvePoint p0, c1, c2, p3;
};

// The distance from p to the segment from a to b.
double distance_to_segment(CurvePoint p, CurvePoint a, CurvePoint b) {
    const CurvePoint ab = b - a;
    const double squared = dot(ab, ab);
    double t = squared > 0 ? dot(p - a, ab) / squared : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return length(p - (a + t * ab));
}

// Piece [t0, t1] of the cubic (de Casteljau's construction at both ends).
Cubic piece(const Cubic& c, double t0, double t1) {
    const auto point = [&](double t) {
        const double s = 1 - t;
        return (s * s * s) * c.p0 + (3 * s * s * t) * c.c1 + (3 * s * t * t) * c.c2 + (t * t * t) * c.p3;
    };
    // The derivative, for the control points: they lie a third of the
    // parameter span along the tangents.
    const auto derivative = [&](double t) {
        const double s = 1 - t;
        return (3 * s * s) * (c.c1 - c.p0) + (6 * s * t) * (c.c2 - c.c1) + (3 * t * t) * (c.p3 - c.c2);
    };
    const double span = (t1 - t0) / 3;
    const CurvePoint a = point(t0);
    const CurvePoint b = point(t1);
    return {a, a + span * derivative(t0), b - span * derivative(t1), b};
}

// Whether a cubic (here the difference of two curves) stays within
// `tolerance` of the origin: its inner control points do (so its hull
// does, its ends being checked by the caller), or its middle does and
// neither half strays.
bool stays_near(CurvePoint d0, CurvePoint d1, CurvePoint d2, CurvePoint d3, double tolerance, int depth) {
    if (length(d1) <= tolerance && length(d2) <= tolerance) return true;
    const CurvePoint middle = 0.125 * (d0 + 3 * d1 + 3 * d2 + d3);
    if (length(middle) > tolerance || depth == 0) return false;
    const CurvePoint l1 = 0.5 * (d0 + d1);
    const CurvePoint m = 0.5 * (d1 + d2);
    const CurvePoint r2 = 0.5 * (d2 + d3);
    const CurvePoint l2 = 0.5 * (l1 + m);
    const CurvePoint r1 = 0.5 * (m + r2);
    return stays_near(d0, l1, l2, middle, tolerance, depth - 1) &&
           stays_near(middle, r1, r2, d3, tolerance, depth - 1);
}

// Whether the quadratic from a through q to b stays within `tolerance` of
// the cubic at every parameter: the quadratic raised to a cubic, less the
// cubic, stays near zero.
bool quadratic_fits(const Cubic& c, CurvePoint a, CurvePoint q, CurvePoint b, double tolerance) {
    const CurvePoint d0 = a - c.p0;
    const CurvePoint d3 = b - c.p3;
    if (length(d0) > tolerance || length(d3) > tolerance) return false;
    const CurvePoint e1 = a + (2.0 / 3) * (q - a);
    const CurvePoint e2 = b + (2.0 / 3) * (q - b);
    return stays_near(d0, e1 - c.c1, e2 - c.c2, d3, tolerance, 16);
}

bool same(CurvePoint a, CurvePoint b) { return a.x == b.x && a.y == b.y; }

// The directions in which the cubic leaves p0 and reaches p3. A control
// point on its end point (a handle of no length, which fonts have) leaves
// the direction to the other control point.
CurvePoint start_direction(const Cubic& c) {
    return !same(c.c1, c.p0) ? c.c1 - c.p0 : !same(c.c2, c.p0) ? c.c2 - c.p0 : c.p3 - c.p0;
}
CurvePoint end_direction(const Cubic& c) {
    return !same(c.c2, c.p3) ? c.p3 - c.c2 : !same(c.c1, c.p3) ? c.p3 - c.c1 : c.p3 - c.p0;
}

// Where the tangents at the ends of the cubic meet, if they do.
bool tangents_meet(const Cubic& c, CurvePoint& at) {
    const CurvePoint start = start_direction(c);
    const CurvePoint end = end_direction(c);
    const double denominator = cross(start, end);
    if (denominator == 0 || !std::isfinite(denominator)) return false;
    const double t = cross(c.p3 - c.p0, end) / denominator;
    at = c.p0 + t * start;
    return std::isfinite(at.x) && std::isfinite(at.y);
}

// The control point of a piece, `t` of the way from the point its start
// tangent gives to the point its end tangent gives (each half as far again
// along the tangent as the cubic's own control point). The first piece
// takes the first (t = 0), the last the second (t = 1): the spline leaves
// and reaches the cubic's ends along the cubic's own tangents, so that
// where the font's curves meet smoothly, the spline does too.
//
// A handle of no length gives no point: the first (last) piece's control
// point then goes where the middle one of the two would fall, moved onto
// the cubic's own start (end) tangent.
CurvePoint control_of(const Cubic& c, double t) {
    const CurvePoint from_start = c.p0 + 1.5 * (c.c1 - c.p0);
    const CurvePoint from_end = c.p3 + 1.5 * (c.c2 - c.p3);
    const auto onto = [](CurvePoint p, CurvePoint origin, CurvePoint direction) {
        const double squared = dot(direction, direction);
        return squared > 0 ? origin + (dot(p - origin, direction) / squared) * direction : p;
    };
    const CurvePoint middle = 0.5 * (from_start + from_end);
    if (t == 0 && same(c.c1, c.p0)) return onto(middle, c.p0, start_direction(c));
    if (t == 1 && same(c.c2, c.p3)) return onto(middle, c.p3, end_direction(c));
    return from_start + t * (from_end - from_start);
}

// The spline of n pieces, or false when a piece strays beyond the tolerance.
// One piece has one control point, where the end tangents meet.
bool spline_of(const Cubic& c, int n, double tolerance, std::vector<CurvePoint>& controls) {
    controls.clear();
    if (n == 1) {
        CurvePoint q;
        if (!tangents_meet(c, q) || !quadratic_fits(c, c.p0, q, c.p3, tolerance)) return false;
        controls.push_back(q);
        return true;
    }
    std::vector<Cubic> pieces;
    pieces.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        pieces.push_back(piece(c, static_cast<double>(i) / n, static_cast<double>(i + 1) / n));
        controls.push_back(control_of(pieces.back(), static_cast<double>(i) / (n - 1)));
    }
    for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const CurvePoint a = i == 0 ? c.p0 : 0.5 * (controls[k - 1] + controls[k]);
        const CurvePoint b = i == n - 1 ? c.p3 : 0.5 * (controls[k] + controls[k + 1]);
        if (!quadratic_fits(pieces[k], a, controls[k], b, tolerance)) return false;
    }
    return true;
}

// Whether the cubic is a straight segment from p0 to p3: its control
// points lie on the segment (as far as rounding tells), so its tangents
// are the segment's own direction.
bool straight(const Cubic& c, double tolerance) {
    const CurvePoint chord = c.p3 - c.p0;
    const double span = length(chord);
    if (span == 0) return false;
    const double off_line = tolerance * 1e-6;
    return std::fabs(cross(chord, c.c1 - c.p0)) / span <= off_line &&
           std::fabs(cross(chord, c.c2 - c.p0)) / span <= off_line &&
           distance_to_segment(c.c1, c.p0, c.p3) <= tolerance && distance_to_segment(c.c2, c.p0, c.p3) <= tolerance;
}

}  // namespace

void append_cubic_as_quadratic(CurvePoint p0, CurvePoint c1, CurvePoint c2, CurvePoint p3, double tolerance,
                               std::vector<SplinePoint>& out) {
    const Cubic cubic{p0, c1, c2, p3};
    // A cubic that goes nowhere (every point within the tolerance of p0,
    // which is p3) draws nothing; a straight one is its chord.
    if (p3.x == p0.x && p3.y == p0.y && length(c1 - p0) <= tolerance && length(c2 - p0) <= tolerance) return;
    if (straight(cubic, tolerance)) {
        out.push_back({p3, true});
        return;
    }
    // The fewest pieces whose spline fits, tried from one up: a cubic of a
    // glyph takes one to four.
    std::vector<CurvePoint> controls;
    int n = 1;
    while (n < kMaxQuadraticPieces && !spline_of(cubic, n, tolerance, controls)) ++n;
    // Nothing fits before the most pieces (coordinates far beyond a
    // glyph's, or not numbers): the most pieces, as they come.
    if (n == kMaxQuadraticPieces) spline_of(cubic, n, tolerance, controls);
    for (const CurvePoint& q : controls) out.push_back({q, false});
    out.push_back({p3, true});
}
