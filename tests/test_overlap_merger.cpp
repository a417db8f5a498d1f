// The merge of overlapping contours (contours/overlap_merger.h), judged by
// what it must keep: the area the font's contours fill under the nonzero
// rule, filled by the merged contours under the even-odd rule, tested at a
// grid of points by a point-in-polygon test of this file's own; clean
// contours given back untouched; outer contours clockwise; curves kept; and
// hostile glyphs bounded in time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "contours/overlap_merger.h"

namespace {

struct P {
    float x, y;
    bool on = true;
};
using Contour = std::vector<P>;

// A glyph's points as the merge takes them.
struct Glyph {
    std::vector<float> x, y;
    std::vector<uint8_t> flags;
    std::vector<uint16_t> ends;

    explicit Glyph(const std::vector<Contour>& contours) {
        for (const Contour& c : contours) {
            for (const P& p : c) {
                x.push_back(p.x);
                y.push_back(p.y);
                flags.push_back(p.on ? kOnCurve : 0);
            }
            ends.push_back(static_cast<uint16_t>(x.size()));
        }
    }
    OutlineView view() const { return {x.data(), y.data(), flags.data(), ends.data(), ends.size()}; }
};

// The outline as polygons: TrueType's splines, each quadratic piece cut in
// 64, implied on-curve points midway between control points.
std::vector<std::vector<P>> polygons(const OutlineView& v) {
    std::vector<std::vector<P>> out;
    std::size_t begin = 0;
    for (std::size_t c = 0; c < v.contour_count; ++c) {
        const std::size_t end = v.contour_end[c], n = end - begin;
        std::vector<P> points;
        for (std::size_t i = begin; i < end; ++i) points.push_back({v.x[i], v.y[i], (v.flags[i] & kOnCurve) != 0});
        std::size_t first_on = 0;
        while (first_on < n && !points[first_on].on) ++first_on;
        P start;
        std::vector<P> after;  // the points after the start, then the start again
        if (first_on < n) {
            start = points[first_on];
            for (std::size_t k = 1; k < n; ++k) after.push_back(points[(first_on + k) % n]);
        } else {
            start = {(points[n - 1].x + points[0].x) / 2, (points[n - 1].y + points[0].y) / 2, true};
            after = points;
        }
        after.push_back(start);
        std::vector<P> poly;
        P from = start, control{};
        bool has_control = false;
        auto curve = [&](const P& c0, const P& to) {
            for (int k = 0; k < 64; ++k) {
                const float t = k / 64.0f, u = 1 - t;
                poly.push_back({u * u * from.x + 2 * t * u * c0.x + t * t * to.x,
                                u * u * from.y + 2 * t * u * c0.y + t * t * to.y});
            }
        };
        for (const P& q : after) {
            if (q.on) {
                if (has_control) {
                    curve(control, q);
                } else {
                    poly.push_back(from);
                }
                from = q;
                has_control = false;
            } else if (has_control) {
                const P mid{(control.x + q.x) / 2, (control.y + q.y) / 2, true};
                curve(control, mid);
                from = mid;
                control = q;
            } else {
                control = q;
                has_control = true;
            }
        }
        out.push_back(poly);
        begin = end;
    }
    return out;
}

int winding(const std::vector<std::vector<P>>& rings, double x, double y) {
    int w = 0;
    for (const auto& r : rings) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const P& a = r[i];
            const P& b = r[(i + 1) % r.size()];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y && y < b.y && side > 0) ++w;
            if (b.y <= y && y < a.y && side < 0) --w;
        }
    }
    return w;
}

double signed_area(const std::vector<P>& r) {
    double a = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P& p = r[i];
        const P& q = r[(i + 1) % r.size()];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return a / 2;
}

// Points of a 97 x 89 grid over [-1, 2] x [-1, 2] em where the font's
// outline filled nonzero and `merged` filled even-odd (and nonzero) differ.
int points_that_differ(const OutlineView& font, const OutlineView& merged) {
    const auto a = polygons(font), b = polygons(merged);
    int differ = 0;
    for (int i = 0; i < 97; ++i) {
        for (int j = 0; j < 89; ++j) {
            const double x = -1 + 3.0 * (i + 0.37) / 97, y = -1 + 3.0 * (j + 0.61) / 89;
            const bool font_fills = winding(a, x, y) != 0;
            const int w = winding(b, x, y);
            if (font_fills != (w % 2 != 0) || font_fills != (w != 0)) ++differ;
        }
    }
    return differ;
}

Contour square(float x, float y, float side, bool clockwise = true) {
    if (clockwise) return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}};
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// A circle of four quadratic pieces through its control points alone.
Contour circle(float cx, float cy, float r) {
    return {{cx - r, cy - r, false}, {cx - r, cy + r, false}, {cx + r, cy + r, false}, {cx + r, cy - r, false}};
}

struct MergeCase {
    const char* name;
    std::vector<Contour> contours;
    OverlapMerger::Result expected;
    std::size_t contours_after;  // merged: how many contours (0: not checked)
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merging : public testing::TestWithParam<MergeCase> {};

TEST_P(Merging, FillsTheFontsAreaUnderEitherRule) {
    const MergeCase& c = GetParam();
    const Glyph glyph(c.contours);
    OverlapMerger merger;
    const OverlapMerger::Result result = merger.merge(glyph.view());
    ASSERT_EQ(result, c.expected);
    if (result != OverlapMerger::Result::kMerged) return;  // given back as the font has it
    const OutlineView merged = merger.view();
    if (c.contours_after != 0) {
        EXPECT_EQ(merged.contour_count, c.contours_after);
    }
    EXPECT_EQ(points_that_differ(glyph.view(), merged), 0);
    // Outer contours clockwise: what is filled winds once clockwise.
    const auto rings = polygons(merged);
    double area = 0;
    for (const auto& r : rings) area += signed_area(r);
    EXPECT_LT(area, 0);
    EXPECT_LE(merged.contour_end[merged.contour_count - 1], 2 * glyph.x.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Contours, Merging,
    testing::Values(
        MergeCase{"OneSquare", {square(0, 0, 0.5f)}, OverlapMerger::Result::kClean, 0},
        MergeCase{"SquareWithAHoleRunningBack", {square(0, 0, 0.6f), square(0.2f, 0.2f, 0.2f, false)},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"PostScriptWaySquareWithAHole", {square(0, 0, 0.6f, false), square(0.2f, 0.2f, 0.2f)},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"SquaresSharingAnEdge", {square(0, 0, 0.5f), square(0.5f, 0, 0.5f)}, OverlapMerger::Result::kClean, 0},
        MergeCase{"SquaresMeetingAtACorner", {square(0, 0, 0.5f), square(0.5f, 0.5f, 0.5f)},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"ATwoPointContourBesideASquare", {square(0, 0, 0.5f), {{0.7f, 0}, {0.9f, 0}}},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"TwoOverlappingSquares", {square(0, 0, 0.5f), square(0.25f, 0.25f, 0.5f)},
                  OverlapMerger::Result::kMerged, 1},
        MergeCase{"ASquareDrawnTwice", {square(0, 0, 0.5f), square(0, 0, 0.5f)}, OverlapMerger::Result::kMerged, 1},
        MergeCase{"AHoleRunningTheSameWay", {square(0, 0, 0.6f), square(0.2f, 0.2f, 0.2f)},
                  OverlapMerger::Result::kMerged, 1},
        MergeCase{"ASquareInsideOneSharingAnEdge", {square(0, 0, 0.6f), square(0, 0, 0.3f)},
                  OverlapMerger::Result::kMerged, 1},
        MergeCase{"AFigureEight", {{{0, 0}, {0, 0.5f}, {0.5f, 0}, {0.5f, 0.5f}}}, OverlapMerger::Result::kMerged, 2},
        MergeCase{"ALineThereAndBackBesideASquare", {square(0, 0, 0.5f), {{0.7f, 0}, {0.9f, 0}, {0.8f, 0}}},
                  OverlapMerger::Result::kMerged, 1},
        // A curve tangent to a square's edge, at its lowest point.
        MergeCase{"ACircleTangentToASquare", {square(0, 0, 0.5f), circle(0.25f, 0.8f, 0.3f)},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"AMarkMeetingItsBaseAtAPoint", {square(0, 0, 0.5f), {{0.5f, 0.5f}, {0.6f, 0.7f}, {0.7f, 0.5f}}},
                  OverlapMerger::Result::kClean, 0},
        MergeCase{"ACircleAcrossASquare", {square(0, 0, 0.5f), circle(0.5f, 0.5f, 0.3f)},
                  OverlapMerger::Result::kMerged, 1},
        MergeCase{"TwoCirclesCrossing", {circle(0.3f, 0.3f, 0.25f), circle(0.6f, 0.3f, 0.25f)},
                  OverlapMerger::Result::kMerged, 1},
        MergeCase{"ARingAndABarAcrossIt",
                  {circle(0.5f, 0.5f, 0.4f), [] {
                       Contour hole = circle(0.5f, 0.5f, 0.25f);
                       return Contour(hole.rbegin(), hole.rend());
                   }(),
                   square(0.45f, 0, 1)},
                  OverlapMerger::Result::kMerged, 0}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Where pieces cross, the font's curves are split there and kept: the merged
// outline has control points, each on-curve point lies on the font's
// outline, and pieces away from the crossing keep the font's own points.
TEST(Merging, KeepsTheFontsCurves) {
    const Glyph glyph({square(0, 0, 0.5f), circle(0.5f, 0.5f, 0.3f)});
    OverlapMerger merger;
    ASSERT_EQ(merger.merge(glyph.view()), OverlapMerger::Result::kMerged);
    const OutlineView merged = merger.view();
    const auto font = polygons(glyph.view());
    std::size_t controls = 0, kept = 0;
    for (std::size_t i = 0; i < merged.contour_end[merged.contour_count - 1]; ++i) {
        if (!(merged.flags[i] & kOnCurve)) {
            ++controls;
            for (std::size_t j = 0; j < glyph.x.size(); ++j) kept += merged.x[i] == glyph.x[j] && merged.y[i] == glyph.y[j];
            continue;
        }
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& ring : font) {
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const P& a = ring[k];
                const P& b = ring[(k + 1) % ring.size()];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double t = std::clamp(((merged.x[i] - a.x) * dx + (merged.y[i] - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(a.x + t * dx - merged.x[i], a.y + t * dy - merged.y[i]));
            }
        }
        EXPECT_LT(nearest, 1e-3) << "point " << i;
    }
    EXPECT_GE(controls, 3u);  // three quarters of the circle stand outside the square
    EXPECT_GE(kept, 2u);      // two of them whole, their control points the font's
}

// Hostile glyphs cost a bounded time: beyond what the merge takes, the
// glyph is given back as the font has it.
TEST(Merging, HostileGlyphsAreBounded) {
    struct Hostile {
        const char* name;
        std::vector<Contour> contours;
        OverlapMerger::Result expected;
    };
    std::vector<Contour> squares;
    for (int i = 0; i < 2000; ++i) squares.push_back(square(0.0001f * i, 0.0001f * i, 0.5f));
    // A star of 20,000 points, each edge crossing thousands of others.
    Contour star;
    for (int i = 0; i < 20000; ++i) {
        const double a = 2 * M_PI * (i * 9973 % 20000) / 20000.0;
        star.push_back({static_cast<float>(0.5 + 0.4 * std::cos(a)), static_cast<float>(0.5 + 0.4 * std::sin(a))});
    }
    // A coil whose every segment crosses its neighbours': merged at 1,000
    // points, beyond the bounds at 20,000.
    auto coil = [](int points) {
        Contour c;
        for (int i = 0; i < points; ++i) {
            c.push_back({static_cast<float>(0.05 + i * 0.0004 + 0.02 * std::cos(i * 2.5)),
                         static_cast<float>(0.5 + 0.02 * std::sin(i * 2.5))});
        }
        return c;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Hostile> cases = {
        {"2,000 overlapping squares", squares, OverlapMerger::Result::kBeyondBounds},
        {"a 20,000-point star", {star}, OverlapMerger::Result::kBeyondBounds},
        {"a 1,000-point coil", {coil(1000)}, OverlapMerger::Result::kMerged},
        {"a 20,000-point coil", {coil(20000)}, OverlapMerger::Result::kBeyondBounds},
        {"a point that is not a number", {{{0, 0}, {0, nan}, {0.5f, 0.5f}}}, OverlapMerger::Result::kBeyondBounds},
        {"a point 10,000 em away", {{{0, 0}, {0, 10000}, {0.5f, 0.5f}}}, OverlapMerger::Result::kBeyondBounds},
    };
    OverlapMerger merger;
    for (const Hostile& h : cases) {
        const Glyph glyph(h.contours);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(merger.merge(glyph.view()), h.expected) << h.name;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << h.name;
    }
}

}  // namespace
