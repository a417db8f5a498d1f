// What the scene draws of a glyph, whatever read it: its points in em
// units, their flags and where its contours end. The view owns nothing; the
// source keeps the arrays alive while a block is formatted from them.
//
// Sources: a GlyphEntry of the reader in the default mode, an outline
// assembled from composite glyphs in text mode. A new outline source gives
// its glyphs through this view and nothing else of the scene changes.
#ifndef ZELK_OUTPUT_OUTLINE_VIEW_H
#define ZELK_OUTPUT_OUTLINE_VIEW_H

#include <cstddef>
#include <cstdint>

struct OutlineView {
    const float* x = nullptr;             // em units, one per point
    const float* y = nullptr;
    const uint8_t* flags = nullptr;       // one per point; bit 0 set: on the curve
    const uint16_t* contour_end = nullptr;  // one past each contour's last point, never decreasing
    std::size_t contour_count = 0;
};

// Bit 0 of a point's flags: the point is on the curve (TrueType's
// ON_CURVE_POINT); clear, it is a quadratic control point.
constexpr uint8_t kOnCurve = 0x01;

#endif
