// A glyph's contours made clean: the area the font's contours fill under
// the nonzero rule (the rule of every font rasterizer), described by
// contours that neither cross themselves nor overlap one another, nested
// contours alternating in direction, outer ones clockwise as TrueType's.
// Such contours fill the same under nonzero and even-odd, and an extruder or
// a triangulator that needs simple polygons can take them as they are.
//
// Fonts overlap contours freely: a composite's mark meets its base, a
// variable font keeps its strokes as separate contours that cross, a
// contour may be drawn twice. The merge keeps curves curves: where contours
// cross, the font's own quadratic pieces are split at the crossing and
// kept; nothing becomes a polyline.
//
// How: each contour is flattened, finely (a 2048th of an em), onto an
// integer grid (a 65536th of an em). A quick test then finds most glyphs
// clean as they are (no two edges meet but neighbours at their shared
// point, and nested contours alternate in direction): those are given back
// untouched. Any other goes to Clipper (third_party/clipper, Angus
// Johnson's polygon clipper, Vatti's algorithm on integers, robust on
// coincident edges, touching points, zero-area and doubled contours), which
// unites the polygons under the nonzero rule into strictly simple ones.
// Every flattened vertex carries where it came from (contour, curve piece,
// parameter) through Clipper's Z, a crossing gets the two edges that made
// it, so each edge of the union is found again on a piece of the font's
// outline, and runs of edges become that piece's curve between the
// parameters where the run starts and ends. A glyph whose union gives back
// exactly its own contours is clean too, and given back untouched.
//
// Bounds: the quick test takes a glyph of up to kMaxMergeVertices
// flattened vertices and kMaxMergePairs pairs of edges whose boxes meet,
// with coordinates within 8192 em; Clipper takes one of up to
// kMaxUnionVertices vertices whose sweep meets up to kMaxMergeSweep edges,
// height after height (Clipper's work grows with it, and faster). Real
// glyphs stay far within (the most tangled CJK glyphs: some 400 edges and a
// sweep of 4,000). A glyph beyond them is given back as the font draws it,
// and told apart (`Result::kBeyondBounds`): at most some 30 ms of work a
// glyph, once.
#ifndef ZELK_CONTOURS_OVERLAP_MERGER_H
#define ZELK_CONTOURS_OVERLAP_MERGER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "output/outline_view.h"

// The bounds above. Measured on hostile glyphs at their edge (coils of
// 300 to 20,000 points crossing their neighbours, 2,000 overlapping
// squares, a 20,000-point star): at most 25 ms a glyph.
constexpr std::size_t kMaxMergeVertices = 200000;
constexpr std::size_t kMaxMergePairs = 4000000;
constexpr std::size_t kMaxUnionVertices = 5000;
constexpr std::size_t kMaxMergeSweep = 100000;

class OverlapMerger {
public:
    enum class Result {
        kClean,         // the glyph's own contours are clean: given back as they are
        kMerged,        // merged: view() holds the clean contours
        kBeyondBounds,  // too large or too tangled to merge within the bounds: given back as they are
    };

    OverlapMerger();
    ~OverlapMerger();
    OverlapMerger(const OverlapMerger&) = delete;
    OverlapMerger& operator=(const OverlapMerger&) = delete;

    // Looks at `outline` (em units, TrueType's splines) and, where it needs
    // it, merges it.
    Result merge(const OutlineView& outline);

    // The merged outline, after merge() answered kMerged; valid until the
    // next merge().
    OutlineView view() const;

private:
    struct Work;
    std::unique_ptr<Work> work_;
    std::vector<float> x_;
    std::vector<float> y_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> contour_end_;
};

#endif
