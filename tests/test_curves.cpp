// Cubic curves made quadratic: within the tolerance everywhere, with few
// points, and nothing wasted on degenerate cubics.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <random>

#include "curves/quadratic.h"

namespace {

CurvePoint cubic_at(const CurvePoint c[4], double t) {
    const double s = 1 - t;
    return {s * s * s * c[0].x + 3 * s * s * t * c[1].x + 3 * s * t * t * c[2].x + t * t * t * c[3].x,
            s * s * s * c[0].y + 3 * s * s * t * c[1].y + 3 * s * t * t * c[2].y + t * t * t * c[3].y};
}

// The farthest that any sampled point of the spline (p0, then `spline`)
// lies from the cubic, itself sampled densely.
double farthest(const CurvePoint c[4], const std::vector<SplinePoint>& spline) {
    constexpr int kSamples = 2000;
    std::vector<CurvePoint> cubic;
    for (int i = 0; i <= kSamples; ++i) cubic.push_back(cubic_at(c, static_cast<double>(i) / kSamples));
    // The nearest sample, then the nearest point around it, by golden
    // section (the distance is unimodal that close to its minimum).
    const auto distance = [&](CurvePoint p) {
        const auto from = [&](double t) {
            const CurvePoint q = cubic_at(c, t);
            return std::hypot(p.x - q.x, p.y - q.y);
        };
        int nearest = 0;
        for (int i = 1; i <= kSamples; ++i) {
            if (std::hypot(p.x - cubic[i].x, p.y - cubic[i].y) <
                std::hypot(p.x - cubic[nearest].x, p.y - cubic[nearest].y)) {
                nearest = i;
            }
        }
        double lo = std::max(0, nearest - 1) / static_cast<double>(kSamples);
        double hi = std::min(kSamples, nearest + 1) / static_cast<double>(kSamples);
        for (int step = 0; step < 60; ++step) {
            const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
            if (from(m1) < from(m2)) hi = m2; else lo = m1;
        }
        return from((lo + hi) / 2);
    };
    // The spline's quadratic pieces, implied on-curve points made explicit.
    std::vector<SplinePoint> points{{c[0], true}};
    for (const SplinePoint& p : spline) {
        if (!p.on_curve && !points.back().on_curve) {
            const CurvePoint a = points.back().at;
            points.push_back({{(a.x + p.at.x) / 2, (a.y + p.at.y) / 2}, true});
        }
        points.push_back(p);
    }
    double worst = 0;
    for (std::size_t i = 0; i + 1 < points.size();) {
        const CurvePoint a = points[i].at;
        if (points[i + 1].on_curve) {
            const CurvePoint b = points[i + 1].at;
            for (int k = 0; k <= 50; ++k) {
                const double t = k / 50.0;
                worst = std::max(worst, distance({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
            }
            i += 1;
        } else {
            const CurvePoint q = points[i + 1].at;
            const CurvePoint b = points[i + 2].at;
            for (int k = 0; k <= 50; ++k) {
                const double t = k / 50.0, s = 1 - t;
                worst = std::max(worst, distance({s * s * a.x + 2 * s * t * q.x + t * t * b.x,
                                                  s * s * a.y + 2 * s * t * q.y + t * t * b.y}));
            }
            i += 2;
        }
    }
    return worst;
}

std::vector<SplinePoint> converted(const CurvePoint c[4], double tolerance) {
    std::vector<SplinePoint> out;
    append_cubic_as_quadratic(c[0], c[1], c[2], c[3], tolerance, out);
    return out;
}

TEST(Curves, DegenerateCubicsCostNoPoints) {
    const struct {
        const char* what;
        CurvePoint c[4];
        std::size_t points;  // all on the curve
    } cases[] = {
        {"all four points equal", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0},
        {"collinear control points", {{0, 0}, {100, 100}, {200, 200}, {300, 300}}, 1},
        {"control points on the end points", {{0, 0}, {0, 0}, {300, 40}, {300, 40}}, 1},
    };
    for (const auto& c : cases) {
        const std::vector<SplinePoint> out = converted(c.c, 1.0);
        EXPECT_EQ(out.size(), c.points) << c.what;
        for (const SplinePoint& p : out) EXPECT_TRUE(p.on_curve) << c.what;
        if (!out.empty()) {
            EXPECT_TRUE(out.back().at.x == c.c[3].x && out.back().at.y == c.c[3].y) << c.what;
        }
    }
}

TEST(Curves, EverySplineStaysWithinTheToleranceAndEndsOnTheEndPoint) {
    // A quarter circle of radius 1000 (a thousandth of an em at 1000 units
    // per em is one unit) takes a few control points; random cubics of a
    // glyph's size, any shape, stay within the tolerance too.
    const double k = 0.5523 * 1000;
    const CurvePoint arc[4] = {{1000, 0}, {1000, k}, {k, 1000}, {0, 1000}};
    const std::vector<SplinePoint> quarter = converted(arc, 1.0);
    EXPECT_LE(quarter.size(), 6u) << "five control points, as cu2qu takes";
    EXPECT_LE(farthest(arc, quarter), 1.0);

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-1000, 1000);
    for (int i = 0; i < 150; ++i) {
        CurvePoint c[4];
        for (CurvePoint& p : c) p = {coordinate(random), coordinate(random)};
        const std::vector<SplinePoint> out = converted(c, 1.0);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(out.back().on_curve && out.back().at.x == c[3].x && out.back().at.y == c[3].y);
        for (std::size_t j = 0; j + 1 < out.size(); ++j) EXPECT_FALSE(out[j].on_curve) << i;
        EXPECT_LE(farthest(c, out), 1.0 + 1e-6) << "cubic " << i;
        EXPECT_LE(out.size(), static_cast<std::size_t>(kMaxQuadraticPieces) + 1);
    }
}

// The spline leaves the cubic's start along the cubic's start tangent and
// reaches its end along its end tangent, whatever the cubic: where two of
// the font's curves meet smoothly, their splines do too. A cubic whose
// control points lie within the tolerance of its chord but off it is
// curved, and keeps its tangents too.
TEST(Curves, TheSplineKeepsTheCubicsEndTangents) {
    std::vector<std::array<CurvePoint, 4>> cubics = {
        {{{0, 0}, {100, 0.5}, {200, -0.5}, {300, 0}}},
        {{{0, 0}, {0, 552.3}, {447.7, 1000}, {1000, 1000}}},
        {{{0, 0}, {400, 300}, {-100, 300}, {300, 0}}},  // a loop
        // Handles of no length, as STIX Italic's "t" has: the tangent is
        // then toward the other control point.
        {{{244, 531}, {245, 533}, {245, 538}, {245, 538}}},
        {{{56, 402}, {56, 402}, {56, 399}, {57, 396}}},
        {{{0, 0}, {0, 0}, {300, 600}, {600, 0}}},
    };
    std::mt19937 random(777);
    std::uniform_real_distribution<double> coordinate(-1000, 1000);
    for (int i = 0; i < 200; ++i) {
        std::array<CurvePoint, 4> c;
        for (CurvePoint& p : c) p = {coordinate(random), coordinate(random)};
        cubics.push_back(c);
    }
    const auto degrees_between = [](CurvePoint a, CurvePoint b) {
        return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 180 / std::acos(-1.0);
    };
    for (const auto& c : cubics) {
        const std::vector<SplinePoint> out = converted(c.data(), 1.0);
        ASSERT_GE(out.size(), 2u) << "a curved cubic has a control point";
        const CurvePoint first = out.front().at;
        const CurvePoint last = out[out.size() - 2].at;
        const bool start_handle = c[1].x != c[0].x || c[1].y != c[0].y;
        const bool end_handle = c[3].x != c[2].x || c[3].y != c[2].y;
        const CurvePoint start_tangent = start_handle ? CurvePoint{c[1].x - c[0].x, c[1].y - c[0].y}
                                                      : CurvePoint{c[2].x - c[0].x, c[2].y - c[0].y};
        const CurvePoint end_tangent = end_handle ? CurvePoint{c[3].x - c[2].x, c[3].y - c[2].y}
                                                  : CurvePoint{c[3].x - c[1].x, c[3].y - c[1].y};
        EXPECT_FALSE(first.x == c[0].x && first.y == c[0].y) << "a control point on the start gives no direction";
        EXPECT_FALSE(last.x == c[3].x && last.y == c[3].y) << "a control point on the end gives no direction";
        EXPECT_NEAR(degrees_between(start_tangent, {first.x - c[0].x, first.y - c[0].y}), 0, 1e-6);
        EXPECT_NEAR(degrees_between(end_tangent, {c[3].x - last.x, c[3].y - last.y}), 0, 1e-6);
    }
}

TEST(Curves, HugeAndNonFiniteCubicsStayBounded) {
    const CurvePoint huge[4] = {{-1e9, 0}, {1e9, 1e9}, {-1e9, 1e9}, {1e9, 0}};
    EXPECT_LE(converted(huge, 1.0).size(), static_cast<std::size_t>(kMaxQuadraticPieces) + 1);
    const CurvePoint nan[4] = {{0, 0}, {NAN, 1}, {2, NAN}, {3, 0}};
    EXPECT_LE(converted(nan, 1.0).size(), static_cast<std::size_t>(kMaxQuadraticPieces) + 1);
}

}  // namespace
