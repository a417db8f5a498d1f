#include "contours/overlap_merger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "clipper.hpp"

namespace {

// The grid the geometry is done on: a 65536th of an em (a thirtieth of a
// unit of a 2048-unit font), and the flattening tolerance, a 2048th of an
// em: a crossing found on the flattened edges is this close to the curves'
// own, and two curves that cross less deeply than twice this (under a
// thousandth of an em, the precision the scene is drawn to) may go
// unseen.
constexpr double kGrid = 65536.0;
constexpr double kFlatness = 1.0 / 2048.0;
// Coordinates within this many em: differences of grid coordinates then
// hold in 31 bits, and their cross products in int64 (and Clipper takes
// them on its fast path).
constexpr double kMaxCoordinate = 8192.0;
// The most pieces a curve is flattened into, however large.
constexpr int kMaxPieces = 256;
// Beyond this many contours, the quick test's nesting check (a test per pair
// of contours) is not tried: Clipper decides.
constexpr std::size_t kMaxNestingRings = 2000;

using ClipperLib::cInt;
using ClipperLib::IntPoint;

// A piece of a contour: a line, or a quadratic curve through control point
// (cx, cy), from (x0, y0) to (x1, y1), in em, as the font's points give
// them (an implied on-curve point as the midpoint TrueType makes it).
struct Segment {
    float x0, y0, cx, cy, x1, y1;
    bool curve;
    bool ends_implied;  // (x1, y1) is implied by two control points in a row
    bool starts_implied = false;  // (x0, y0) is
};

struct Vertex {
    int64_t x, y;      // grid
    uint32_t ring;
    uint32_t segment;  // global index
    double t;          // where on the segment
};

struct Ring {
    uint32_t first = 0;  // vertex
    uint32_t count = 0;
    uint32_t first_segment = 0;
    uint32_t segment_count = 0;
};

struct Edge {
    uint32_t a, b;  // vertices, in the contour's order
    int64_t min_x, min_y, max_x, max_y;
};

// Where Clipper's crossing came from: the two edges (their end vertices'
// ids, Z values) that cross there.
struct Crossing {
    cInt e1_bot, e1_top, e2_bot, e2_top;
};

// Clipper calls a bare function for each crossing it makes: the crossings
// of the merge under way on this thread.
thread_local std::vector<Crossing>* crossings_now = nullptr;

void note_crossing(IntPoint& e1_bot, IntPoint& e1_top, IntPoint& e2_bot, IntPoint& e2_top, IntPoint& at) {
    crossings_now->push_back({e1_bot.Z, e1_top.Z, e2_bot.Z, e2_top.Z});
    at.Z = -static_cast<cInt>(crossings_now->size());
}

float midpoint(float a, float b) { return static_cast<float>((static_cast<double>(a) + b) * 0.5); }

// To the nearest grid point, halves away from zero; |v| is within
// kMaxCoordinate em, so the product fits.
int64_t to_grid(double v) {
    const double scaled = v * kGrid;
    return static_cast<int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

int sign(int64_t v) { return (v > 0) - (v < 0); }

// How two edges meet: not at all; touching (an end on the other edge, or
// along a stretch of the same line), which may leave the fill as it is; or
// crossing.
enum class Meet { kApart, kTouch, kCross };

// How closed segments pq and rs meet.
Meet segments_meet(const Vertex& p, const Vertex& q, const Vertex& r, const Vertex& s) {
    const int d1 = sign(cross(q.x - p.x, q.y - p.y, r.x - p.x, r.y - p.y));
    const int d2 = sign(cross(q.x - p.x, q.y - p.y, s.x - p.x, s.y - p.y));
    const int d3 = sign(cross(s.x - r.x, s.y - r.y, p.x - r.x, p.y - r.y));
    const int d4 = sign(cross(s.x - r.x, s.y - r.y, q.x - r.x, q.y - r.y));
    if (d1 * d2 < 0 && d3 * d4 < 0) return Meet::kCross;
    auto within = [](const Vertex& a, const Vertex& b, const Vertex& c) {
        return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
               c.y <= std::max(a.y, b.y);
    };
    const bool touch = (d1 == 0 && within(p, q, r)) || (d2 == 0 && within(p, q, s)) || (d3 == 0 && within(r, s, p)) ||
                       (d4 == 0 && within(r, s, q));
    return touch ? Meet::kTouch : Meet::kApart;
}

// Twice the area the union's contours enclose, holes taken away.
__int128 twice_area(const ClipperLib::Paths& paths) {
    __int128 sum = 0;
    for (const ClipperLib::Path& path : paths) {
        for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
            sum += static_cast<__int128>(path[j].X) * path[i].Y - static_cast<__int128>(path[i].X) * path[j].Y;
        }
    }
    return sum;
}

double point_on(const Segment& s, double t, bool y) {
    const double p0 = y ? s.y0 : s.x0;
    const double p1 = y ? s.y1 : s.x1;
    if (!s.curve) return p0 + (p1 - p0) * t;
    const double c = y ? s.cy : s.cx;
    const double u = 1 - t;
    return u * u * p0 + 2 * t * u * c + t * t * p1;
}

}  // namespace

struct OverlapMerger::Work {
    std::vector<Segment> segments;
    std::vector<Vertex> vertices;
    std::vector<Ring> rings;
    std::vector<Edge> edges;
    std::vector<int> pieces;  // per segment, flattened into
    std::vector<uint32_t> segment_first;  // per segment, the vertex it starts at
    // A piece of the font's outline as flattened: its edges (from vertex
    // `first`, `count` of them, in a contour whose vertices run from
    // ring_first to ring_end) and their box.
    // Grid coordinates hold in 31 bits (kMaxCoordinate).
    struct Span {
        int32_t lo_x, hi_x, lo_y, hi_y;
        uint32_t first, count, ring_first, ring_end;
    };
    std::vector<Span> spans;
    // The spans' boxes alone, in the order swept: the sweep reads them
    // many times, and little else.
    struct SpanBox {
        int32_t lo_x, hi_x, lo_y, hi_y;
    };
    std::vector<SpanBox> span_boxes;
    struct Box {
        int64_t lo_x, lo_y, hi_x, hi_y;
        __int128 area2;  // twice the signed area
        uint32_t ring;
    };
    std::vector<Box> boxes;
    std::vector<Crossing> crossings;
    std::vector<std::pair<std::pair<int64_t, int64_t>, uint32_t>> by_place;  // vertices by grid point

    // One merged contour as it is made: points and whether each is on the curve.
    std::vector<float> px, py;
    std::vector<uint8_t> pon;
    std::vector<uint8_t> pimplied;  // an on-curve point the font implied

    bool split_into_segments(const OutlineView& outline);
    bool flatten(std::size_t& total);
    uint32_t next(uint32_t v) const {
        const Ring& r = rings[vertices[v].ring];
        return v + 1 == r.first + r.count ? r.first : v + 1;
    }
    uint32_t previous(uint32_t v) const {
        const Ring& r = rings[vertices[v].ring];
        return v == r.first ? r.first + r.count - 1 : v - 1;
    }
    // Clean; contours that touch (whose fill Clipper must say); contours
    // that cross, fold back or nest the wrong way; beyond the bounds.
    enum class Quick { kClean, kTouching, kUnclean, kBeyond };
    Quick quick_test();
    Meet spans_meet(const Span& e, const Span& f) const;
    void make_edges();
    bool nesting_alternates();
    bool sweep_within_bounds() const;
    bool same_rings(const ClipperLib::Paths& paths) const;
    bool rebuild(ClipperLib::Paths& paths, std::vector<float>& x, std::vector<float>& y, std::vector<uint8_t>& flags,
                 std::vector<uint16_t>& contour_end);
    void add_edges_of(cInt z, std::vector<std::pair<uint32_t, uint32_t>>& candidates) const;
    void emit(float x, float y, bool on, bool implied = false) {
        px.push_back(x);
        py.push_back(y);
        pon.push_back(on);
        pimplied.push_back(implied);
    }
};

OverlapMerger::OverlapMerger() : work_(std::make_unique<Work>()) {}
OverlapMerger::~OverlapMerger() = default;

OutlineView OverlapMerger::view() const {
    return {x_.data(), y_.data(), flags_.data(), contour_end_.data(), contour_end_.size()};
}

// TrueType's spline, piece by piece: between two on-curve points a line;
// a control point between them a curve; two control points in a row imply
// the on-curve point midway between them; a contour of control points alone
// starts at the one implied between its last and first.
bool OverlapMerger::Work::split_into_segments(const OutlineView& outline) {
    segments.clear();
    rings.clear();
    std::size_t begin = 0;
    for (std::size_t c = 0; c < outline.contour_count; ++c) {
        const std::size_t end = outline.contour_end[c];
        Ring ring;
        ring.first_segment = static_cast<uint32_t>(segments.size());
        const std::size_t n = end - begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (!std::isfinite(outline.x[i]) || !std::isfinite(outline.y[i]) ||
                std::fabs(outline.x[i]) > kMaxCoordinate || std::fabs(outline.y[i]) > kMaxCoordinate) {
                return false;
            }
        }
        if (n >= 2) {
            std::size_t first_on = n;
            for (std::size_t i = 0; i < n; ++i) {
                if (outline.flags[begin + i] & kOnCurve) {
                    first_on = i;
                    break;
                }
            }
            float sx, sy;
            std::size_t from;  // the first point after the start
            if (first_on < n) {
                sx = outline.x[begin + first_on];
                sy = outline.y[begin + first_on];
                from = first_on + 1;
            } else {
                sx = midpoint(outline.x[end - 1], outline.x[begin]);
                sy = midpoint(outline.y[end - 1], outline.y[begin]);
                from = 0;
            }
            // The points after the start, then the start again.
            const std::size_t after_start = first_on < n ? n - 1 : n;
            float cx = sx, cy = sy;
            bool control = false;
            float qx = sx, qy = sy;
            for (std::size_t k = 0; k <= after_start; ++k) {
                const bool closing = k == after_start;
                const std::size_t i = begin + (from + k) % n;
                const float x = closing ? sx : outline.x[i];
                const float y = closing ? sy : outline.y[i];
                const bool on = closing || (outline.flags[i] & kOnCurve) != 0;
                if (on) {
                    const bool implied = closing && first_on == n;
                    segments.push_back({qx, qy, control ? cx : qx, control ? cy : qy, x, y, control, implied});
                    qx = x;
                    qy = y;
                    control = false;
                } else if (control) {
                    const float mx = midpoint(cx, x), my = midpoint(cy, y);
                    segments.push_back({qx, qy, cx, cy, mx, my, true, true});
                    qx = mx;
                    qy = my;
                    cx = x;
                    cy = y;
                } else {
                    cx = x;
                    cy = y;
                    control = true;
                }
            }
        }
        ring.segment_count = static_cast<uint32_t>(segments.size()) - ring.first_segment;
        for (uint32_t s = 0; s < ring.segment_count; ++s) {
            const uint32_t before = ring.first_segment + (s + ring.segment_count - 1) % ring.segment_count;
            segments[ring.first_segment + s].starts_implied = segments[before].ends_implied;
        }
        rings.push_back(ring);
        begin = end;
    }
    return true;
}

// Each contour's pieces flattened onto the grid: a curve into as many
// pieces as keep it within the flatness, the points in a row that fall on
// one grid point once. False beyond kMaxMergeVertices.
bool OverlapMerger::Work::flatten(std::size_t& total) {
    pieces.resize(segments.size());
    total = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const Segment& g = segments[s];
        int m = 1;
        if (g.curve) {
            const double bend = std::max(std::fabs(static_cast<double>(g.x0) - 2.0 * g.cx + g.x1),
                                         std::fabs(static_cast<double>(g.y0) - 2.0 * g.cy + g.y1)) / 4;
            m = static_cast<int>(std::min<double>(kMaxPieces, std::ceil(std::sqrt(bend / kFlatness))));
            m = std::max(m, 1);
        }
        pieces[s] = m;
        total += static_cast<std::size_t>(m);
        if (total > kMaxMergeVertices) return false;
    }
    vertices.clear();
    vertices.reserve(total);
    segment_first.resize(segments.size());
    for (uint32_t r = 0; r < rings.size(); ++r) {
        Ring& ring = rings[r];
        ring.first = static_cast<uint32_t>(vertices.size());
        for (uint32_t s = ring.first_segment; s < ring.first_segment + ring.segment_count; ++s) {
            const Segment& g = segments[s];
            segment_first[s] = static_cast<uint32_t>(vertices.size());
            for (int k = 0; k < pieces[s]; ++k) {
                const double t = static_cast<double>(k) / pieces[s];
                const double x = k == 0 ? g.x0 : point_on(g, t, false);
                const double y = k == 0 ? g.y0 : point_on(g, t, true);
                const Vertex v{to_grid(x), to_grid(y), r, s, t};
                if (vertices.size() > ring.first && vertices.back().x == v.x && vertices.back().y == v.y) {
                    // The piece starts where the last one ended, on the vertex kept there.
                    if (k == 0) --segment_first[s];
                    continue;
                }
                vertices.push_back(v);
            }
        }
        while (vertices.size() > ring.first + 1 && vertices.back().x == vertices[ring.first].x &&
               vertices.back().y == vertices[ring.first].y) {
            vertices.pop_back();
        }
        ring.count = static_cast<uint32_t>(vertices.size()) - ring.first;
        if (ring.count < 3) {
            // A point or a line there and back: nothing to fill, under
            // either rule.
            vertices.resize(ring.first);
            ring.count = 0;
        }
    }
    return true;
}

// Whether the flattened contours are clean as they are: no two edges meet
// but two in a row at their shared vertex (and those not folding back on
// each other), and nested contours alternate in direction. The font's
// pieces, as flattened, are swept by their boxes: a pair whose boxes meet
// has its edges tested. Most pieces of a glyph meet only their neighbours.
OverlapMerger::Work::Quick OverlapMerger::Work::quick_test() {
    spans.clear();
    bool clean = true;
    bool touching = false;
    for (const Ring& ring : rings) {
        if (ring.count == 0) continue;
        const uint32_t last = ring.first + ring.count - 1;
        for (uint32_t v = ring.first; v <= last; ++v) {
            const Vertex& p = vertices[v];
            const Vertex& q = vertices[v == last ? ring.first : v + 1];
            const Vertex& o = vertices[v == ring.first ? last : v - 1];
            // A contour that turns straight back on itself.
            if (cross(o.x - p.x, o.y - p.y, q.x - p.x, q.y - p.y) == 0 &&
                (o.x - p.x) * (q.x - p.x) + (o.y - p.y) * (q.y - p.y) > 0) {
                clean = false;
            }
        }
        const uint32_t end = ring.first + ring.count;
        for (uint32_t s = ring.first_segment; s < ring.first_segment + ring.segment_count; ++s) {
            const uint32_t from = std::min(segment_first[s], end);
            const uint32_t to =
                s + 1 == ring.first_segment + ring.segment_count ? end : std::min(segment_first[s + 1], end);
            if (to <= from) continue;
            int64_t lo_x = INT64_MAX, hi_x = INT64_MIN, lo_y = INT64_MAX, hi_y = INT64_MIN;
            for (uint32_t v = from; v <= to; ++v) {
                const Vertex& p = vertices[v == end ? ring.first : v];
                lo_x = std::min(lo_x, p.x);
                lo_y = std::min(lo_y, p.y);
                hi_x = std::max(hi_x, p.x);
                hi_y = std::max(hi_y, p.y);
            }
            spans.push_back({static_cast<int32_t>(lo_x), static_cast<int32_t>(hi_x), static_cast<int32_t>(lo_y),
                             static_cast<int32_t>(hi_y), from, to - from, ring.first, end});
        }
    }
    if (spans.empty()) return Quick::kClean;

    // Swept from left to right: each piece against those that start
    // before it ends.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo_x < b.lo_x; });
    span_boxes.clear();
    for (const Span& e : spans) span_boxes.push_back({e.lo_x, e.hi_x, e.lo_y, e.hi_y});
    std::size_t work = 0;
    const std::size_t n = span_boxes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SpanBox e = span_boxes[i];
        std::size_t j = i + 1;
        for (; j < n && span_boxes[j].lo_x <= e.hi_x; ++j) {
            const SpanBox& f = span_boxes[j];
            if (e.hi_y < f.lo_y || f.hi_y < e.lo_y) continue;
            work += std::size_t{spans[i].count} * spans[j].count;
            if (work > kMaxMergePairs) return Quick::kBeyond;
            if (clean) {
                const Meet meet = spans_meet(spans[i], spans[j]);
                if (meet == Meet::kCross) clean = false;
                if (meet == Meet::kTouch) touching = true;
            }
        }
        // The pairs whose boxes were looked at count toward the bound too.
        work += j - i - 1;
        if (work > kMaxMergePairs) return Quick::kBeyond;
    }
    if (!clean) return Quick::kUnclean;
    // A contour's point on another contour's edge leaves nesting unclear:
    // Clipper says.
    if (touching) return Quick::kTouching;
    return nesting_alternates() ? Quick::kClean : Quick::kUnclean;
}

// Whether an edge of one flattened piece meets an edge of the other, but
// for two edges in a row at their shared vertex.
Meet OverlapMerger::Work::spans_meet(const Span& e, const Span& f) const {
    Meet meet = Meet::kApart;
    for (uint32_t a = e.first; a < e.first + e.count; ++a) {
        const uint32_t a1 = a + 1 == e.ring_end ? e.ring_first : a + 1;
        const Vertex& p = vertices[a];
        const Vertex& q = vertices[a1];
        if (std::max(p.x, q.x) < f.lo_x || f.hi_x < std::min(p.x, q.x) || std::max(p.y, q.y) < f.lo_y ||
            f.hi_y < std::min(p.y, q.y)) {
            continue;  // this edge is clear of the other piece
        }
        for (uint32_t b = f.first; b < f.first + f.count; ++b) {
            const uint32_t b1 = b + 1 == f.ring_end ? f.ring_first : b + 1;
            if (a1 == b || b1 == a) continue;
            const Vertex& r = vertices[b];
            const Vertex& t = vertices[b1];
            if (std::max(p.x, q.x) < std::min(r.x, t.x) || std::max(r.x, t.x) < std::min(p.x, q.x) ||
                std::max(p.y, q.y) < std::min(r.y, t.y) || std::max(r.y, t.y) < std::min(p.y, q.y)) {
                continue;
            }
            const Meet here = segments_meet(p, q, r, t);
            if (here == Meet::kCross) return here;
            if (here == Meet::kTouch) meet = here;
        }
    }
    return meet;
}

// For contours that neither cross nor touch: each must run against the
// contour that most closely holds it, so that the winding is 0 or ±1
// everywhere and nonzero fills what even-odd fills.
bool OverlapMerger::Work::nesting_alternates() {
    boxes.clear();
    for (uint32_t r = 0; r < rings.size(); ++r) {
        const Ring& ring = rings[r];
        if (ring.count == 0) continue;
        Box b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN, 0, r};
        for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) {
            const Vertex& p = vertices[v];
            const Vertex& q = vertices[next(v)];
            b.lo_x = std::min(b.lo_x, p.x);
            b.lo_y = std::min(b.lo_y, p.y);
            b.hi_x = std::max(b.hi_x, p.x);
            b.hi_y = std::max(b.hi_y, p.y);
            b.area2 += static_cast<__int128>(p.x) * q.y - static_cast<__int128>(q.x) * p.y;
        }
        if (b.area2 == 0) return false;  // no area: Clipper drops it
        boxes.push_back(b);
    }
    if (boxes.size() > kMaxNestingRings) return false;
    std::size_t work = 0;
    for (const Box& inner : boxes) {
        const Vertex& probe = vertices[rings[inner.ring].first];
        const Box* parent = nullptr;
        for (const Box& outer : boxes) {
            if (&outer == &inner || outer.lo_x > inner.lo_x || outer.lo_y > inner.lo_y || outer.hi_x < inner.hi_x ||
                outer.hi_y < inner.hi_y) {
                continue;
            }
            const Ring& ring = rings[outer.ring];
            work += ring.count;
            if (work > kMaxMergePairs) return false;
            bool inside = false;
            for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) {
                const Vertex& a = vertices[v];
                const Vertex& b = vertices[next(v)];
                if ((a.y > probe.y) != (b.y > probe.y)) {
                    // Where the edge crosses the probe's line, left or right of it.
                    const __int128 lhs = static_cast<__int128>(probe.x - a.x) * (b.y - a.y);
                    const __int128 rhs = static_cast<__int128>(b.x - a.x) * (probe.y - a.y);
                    if ((b.y > a.y) ? lhs < rhs : lhs > rhs) inside = !inside;
                }
            }
            if (inside) {
                const __int128 size = outer.area2 < 0 ? -outer.area2 : outer.area2;
                const __int128 best = parent == nullptr ? 0 : parent->area2 < 0 ? -parent->area2 : parent->area2;
                if (parent == nullptr || size < best) parent = &outer;
            }
        }
        if (parent != nullptr && (parent->area2 > 0) == (inner.area2 > 0)) return false;
    }
    return true;
}

// Clipper's sweep meets, at each distinct height where a vertex stands,
// every edge that spans it: the sum of those is its work between crossings.
void OverlapMerger::Work::make_edges() {
    edges.clear();
    for (const Ring& ring : rings) {
        for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) {
            const Vertex& p = vertices[v];
            const Vertex& q = vertices[next(v)];
            edges.push_back({v, next(v), std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                             std::max(p.y, q.y)});
        }
    }
}

bool OverlapMerger::Work::sweep_within_bounds() const {
    std::vector<int64_t> heights;
    heights.reserve(vertices.size());
    for (const Ring& ring : rings) {
        for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) heights.push_back(vertices[v].y);
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::size_t work = 0;
    for (const Edge& e : edges) {
        const auto lo = std::lower_bound(heights.begin(), heights.end(), e.min_y);
        const auto hi = std::upper_bound(heights.begin(), heights.end(), e.max_y);
        work += static_cast<std::size_t>(hi - lo);
        if (work > kMaxMergeSweep) return false;
    }
    return true;
}

// Whether Clipper's union is the font's own contours, each whole, in either
// direction: the contours were clean (they only touched).
bool OverlapMerger::Work::same_rings(const ClipperLib::Paths& paths) const {
    std::size_t live = 0;
    for (const Ring& ring : rings) live += ring.count > 0;
    if (paths.size() != live) return false;
    std::vector<bool> used(rings.size());
    for (const ClipperLib::Path& path : paths) {
        if (path.empty() || path[0].Z <= 0) return false;
        const uint32_t first = static_cast<uint32_t>(path[0].Z - 1);
        const uint32_t r = vertices[first].ring;
        if (used[r] || path.size() != rings[r].count) return false;
        used[r] = true;
        const bool forward = path.size() > 1 && path[1].Z > 0 && static_cast<uint32_t>(path[1].Z - 1) == next(first);
        uint32_t v = first;
        for (const IntPoint& p : path) {
            if (p.Z <= 0 || static_cast<uint32_t>(p.Z - 1) != v) return false;
            v = forward ? next(v) : previous(v);
        }
    }
    return true;
}

// The edges, as pairs of vertices in contour order, that a point of the
// union may lie on: a vertex's two edges and those of the vertices at the
// same grid point; a crossing's two edges.
void OverlapMerger::Work::add_edges_of(cInt z, std::vector<std::pair<uint32_t, uint32_t>>& candidates) const {
    auto edge_of = [&](cInt a, cInt b) {
        if (a <= 0 || b <= 0) return;
        const auto va = static_cast<uint32_t>(a - 1), vb = static_cast<uint32_t>(b - 1);
        if (next(va) == vb) candidates.push_back({va, vb});
        else if (next(vb) == va) candidates.push_back({vb, va});
    };
    if (z > 0) {
        const Vertex& p = vertices[static_cast<std::size_t>(z - 1)];
        auto at = std::lower_bound(by_place.begin(), by_place.end(),
                                   std::make_pair(std::make_pair(p.x, p.y), uint32_t{0}));
        for (; at != by_place.end() && at->first.first == p.x && at->first.second == p.y; ++at) {
            candidates.push_back({previous(at->second), at->second});
            candidates.push_back({at->second, next(at->second)});
        }
    } else if (z < 0 && static_cast<std::size_t>(-z) <= crossings.size()) {
        const Crossing& c = crossings[static_cast<std::size_t>(-z - 1)];
        edge_of(c.e1_bot, c.e1_top);
        edge_of(c.e2_bot, c.e2_top);
    }
}

// The union's contours with the font's curves found again along them.
bool OverlapMerger::Work::rebuild(ClipperLib::Paths& paths, std::vector<float>& x, std::vector<float>& y,
                                  std::vector<uint8_t>& flags, std::vector<uint16_t>& contour_end) {
    by_place.clear();
    for (const Ring& ring : rings) {
        for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) {
            by_place.push_back({{vertices[v].x, vertices[v].y}, v});
        }
    }
    std::sort(by_place.begin(), by_place.end());

    // A stretch of the union's contour along one of the font's pieces, from
    // parameter t0 to t1 (backwards where t1 < t0), or a line.
    struct Piece {
        uint32_t segment;
        double t0, t1;
        bool on_segment;
        std::size_t end;  // the union's point it ends at
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<uint32_t, uint32_t>> candidates;
    x.clear();
    y.clear();
    flags.clear();
    contour_end.clear();

    for (ClipperLib::Path& path : paths) {
        // Clipper's outer contours run counter-clockwise: TrueType's, clockwise.
        std::reverse(path.begin(), path.end());
        const std::size_t n = path.size();
        std::vector<float> at_x(n), at_y(n);
        for (std::size_t i = 0; i < n; ++i) {
            const cInt z = path[i].Z;
            if (z > 0) {
                const Vertex& v = vertices[static_cast<std::size_t>(z - 1)];
                const Segment& g = segments[v.segment];
                at_x[i] = v.t == 0 ? g.x0 : static_cast<float>(point_on(g, v.t, false));
                at_y[i] = v.t == 0 ? g.y0 : static_cast<float>(point_on(g, v.t, true));
            } else {
                at_x[i] = static_cast<float>(static_cast<double>(path[i].X) / kGrid);
                at_y[i] = static_cast<float>(static_cast<double>(path[i].Y) / kGrid);
            }
        }
        pieces.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const IntPoint& p = path[i];
            const IntPoint& q = path[j];
            candidates.clear();
            add_edges_of(p.Z, candidates);
            add_edges_of(q.Z, candidates);
            Piece piece{0, 0, 0, false, j};
            double best = std::numeric_limits<double>::infinity();
            for (const std::pair<uint32_t, uint32_t>& candidate : candidates) {
                const uint32_t a = candidate.first, b = candidate.second;
                const Vertex& va = vertices[a];
                const Vertex& vb = vertices[b];
                const double dx = static_cast<double>(vb.x - va.x), dy = static_cast<double>(vb.y - va.y);
                const double length2 = dx * dx + dy * dy;
                if (length2 == 0) continue;
                auto along = [&](const IntPoint& w, cInt z, double& u, double& off) {
                    if (z == static_cast<cInt>(a) + 1) {
                        u = 0;
                        off = 0;
                    } else if (z == static_cast<cInt>(b) + 1) {
                        u = 1;
                        off = 0;
                    } else {
                        const double wx = static_cast<double>(w.X - va.x), wy = static_cast<double>(w.Y - va.y);
                        u = (wx * dx + wy * dy) / length2;
                        off = std::fabs(wx * dy - wy * dx) / std::sqrt(length2);
                    }
                };
                double u0, u1, off0, off1;
                along(p, p.Z, u0, off0);
                along(q, q.Z, u1, off1);
                const double slack = 2 / std::sqrt(length2);
                if (off0 > 2 || off1 > 2 || u0 < -slack || u0 > 1 + slack || u1 < -slack || u1 > 1 + slack) continue;
                const double miss = off0 + off1;
                if (miss >= best) continue;
                u0 = std::clamp(u0, 0.0, 1.0);
                u1 = std::clamp(u1, 0.0, 1.0);
                // The edge's two ends on the font's piece: one piece, or the
                // next one's start.
                const uint32_t s = va.segment;
                double ta = va.t, tb;
                if (vb.segment == s && vb.t > va.t) {
                    tb = vb.t;
                } else {
                    const Ring& ring = rings[va.ring];
                    const uint32_t following =
                        s + 1 == ring.first_segment + ring.segment_count ? ring.first_segment : s + 1;
                    if (vb.segment != following || vb.t != 0) continue;  // the edge skips a piece too small to see
                    tb = 1;
                }
                best = miss;
                piece = {s, ta + u0 * (tb - ta), ta + u1 * (tb - ta), true, j};
                if (u0 == 0) piece.t0 = ta;
                if (u1 == 0) piece.t1 = ta;
                if (u0 == 1) piece.t0 = tb;
                if (u1 == 1) piece.t1 = tb;
            }
            if (piece.on_segment && piece.t0 == piece.t1) continue;  // goes nowhere
            if (!pieces.empty() && piece.on_segment && pieces.back().on_segment &&
                pieces.back().segment == piece.segment && pieces.back().t1 == piece.t0 &&
                (pieces.back().t1 > pieces.back().t0) == (piece.t1 > piece.t0)) {
                pieces.back().t1 = piece.t1;
                pieces.back().end = piece.end;
                continue;
            }
            pieces.push_back(piece);
        }
        if (pieces.size() < 2) continue;
        // The first and the last piece may be one stretch, cut where the
        // union's contour happens to start.
        Piece& last = pieces.back();
        if (last.on_segment && pieces[0].on_segment && last.segment == pieces[0].segment &&
            last.t1 == pieces[0].t0 && (last.t1 > last.t0) == (pieces[0].t1 > pieces[0].t0)) {
            pieces[0].t0 = last.t0;
            pieces.pop_back();
            if (pieces.size() < 2) continue;
        }
        // The contour starts where the last piece ends.
        px.clear();
        py.clear();
        pon.clear();
        pimplied.clear();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const Piece& piece = pieces[k];
            if (piece.on_segment && segments[piece.segment].curve) {
                const Segment& g = segments[piece.segment];
                const double a = piece.t0, b = piece.t1;
                const double w0 = (1 - a) * (1 - b), w1 = a * (1 - b) + b * (1 - a), w2 = a * b;
                emit(static_cast<float>(w0 * g.x0 + w1 * g.cx + w2 * g.x1),
                     static_cast<float>(w0 * g.y0 + w1 * g.cy + w2 * g.y1), false);
            }
            // Where a piece ends at a join the font implied, and the next
            // piece goes on from it, the join stays implied.
            const Piece& following = pieces[(k + 1) % pieces.size()];
            const Segment& g = segments[piece.segment];
            const bool forward = piece.t0 < piece.t1 && following.t0 < following.t1 && piece.t1 == 1 &&
                                 following.t0 == 0 && g.ends_implied;
            const bool backward = piece.t0 > piece.t1 && following.t0 > following.t1 && piece.t1 == 0 &&
                                  following.t0 == 1 && g.starts_implied;
            const bool implied = piece.on_segment && following.on_segment && (forward || backward);
            emit(at_x[piece.end], at_y[piece.end], true, implied);
        }
        // The joins the font implied stay implied: midway between two
        // control points, as TrueType makes them.
        const std::size_t m = px.size();
        std::vector<bool> implied(m, false);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t before = (i + m - 1) % m, after = (i + 1) % m;
            implied[i] = pimplied[i] && !pon[before] && !pon[after] && midpoint(px[before], px[after]) == px[i] &&
                         midpoint(py[before], py[after]) == py[i];
        }
        // Start at an on-curve point the contour keeps, as the font's do.
        std::size_t start = 0;
        while (start < m && !(pon[start] && !implied[start])) ++start;
        if (start == m) start = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t i = (start + k) % m;
            if (implied[i]) continue;
            x.push_back(px[i]);
            y.push_back(py[i]);
            flags.push_back(pon[i] ? kOnCurve : 0);
        }
        if (x.size() > UINT16_MAX) return false;
        contour_end.push_back(static_cast<uint16_t>(x.size()));
    }
    return true;
}

OverlapMerger::Result OverlapMerger::merge(const OutlineView& outline) {
    Work& w = *work_;
    if (!w.split_into_segments(outline)) return Result::kBeyondBounds;
    std::size_t total = 0;
    if (!w.flatten(total)) return Result::kBeyondBounds;
    const Work::Quick quick = w.quick_test();
    if (quick == Work::Quick::kClean) return Result::kClean;
    if (quick == Work::Quick::kBeyond || w.vertices.size() > kMaxUnionVertices) return Result::kBeyondBounds;
    w.make_edges();
    if (!w.sweep_within_bounds()) return Result::kBeyondBounds;

    ClipperLib::Paths paths;
    for (const Ring& ring : w.rings) {
        if (ring.count == 0) continue;
        ClipperLib::Path path;
        path.reserve(ring.count);
        for (uint32_t v = ring.first; v < ring.first + ring.count; ++v) {
            path.emplace_back(w.vertices[v].x, w.vertices[v].y, static_cast<cInt>(v) + 1);
        }
        paths.push_back(std::move(path));
    }
    ClipperLib::Paths merged;
    w.crossings.clear();
    struct Noting {
        explicit Noting(std::vector<Crossing>& crossings) { crossings_now = &crossings; }
        ~Noting() { crossings_now = nullptr; }
        Noting(const Noting&) = delete;
        Noting& operator=(const Noting&) = delete;
    } noting(w.crossings);
    try {
        ClipperLib::Clipper clipper;
        clipper.StrictlySimple(true);
        clipper.PreserveCollinear(true);
        clipper.ZFillFunction(note_crossing);
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    } catch (const ClipperLib::clipperException&) {
        return Result::kBeyondBounds;  // coordinates out of its range, which the bounds above rule out
    }
    if (w.same_rings(merged)) return Result::kClean;
    if (quick == Work::Quick::kTouching) {
        // Contours that only touch (at points, or along a stretch) are
        // clean where they fill the same under both rules: abutting strokes,
        // a mark set on its base. Drawn twice, or one inside another the
        // same way round, they are not.
        ClipperLib::Paths even_odd;
        try {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(paths, ClipperLib::ptSubject, true);
            clipper.Execute(ClipperLib::ctUnion, even_odd, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        } catch (const ClipperLib::clipperException&) {
            return Result::kBeyondBounds;
        }
        if (twice_area(even_odd) == twice_area(merged)) return Result::kClean;
    }
    if (!w.rebuild(merged, x_, y_, flags_, contour_end_)) return Result::kBeyondBounds;
    return Result::kMerged;
}
