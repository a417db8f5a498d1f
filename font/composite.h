// A glyph's outline in font units, composite glyphs assembled from their
// components with FreeType's arithmetic for unscaled outlines
// (FT_LOAD_NO_SCALE). The points equal FreeType's to the unit once
// FreeType's own move is undone: it shifts an unscaled outline in x by the
// glyph's header xMin minus its left side bearing from hmtx. The two agree
// for most glyphs but not for all (a scaled component can make the box and
// the bearing part), so a comparison with FreeType must shift its points
// back first. zelk applies no such shift: glyphs stand where their own
// points and the shaped positions put them.
#ifndef ZELK_FONT_COMPOSITE_H
#define ZELK_FONT_COMPOSITE_H

#include <cstdint>
#include <vector>

struct FontEntry;

struct GlyphPoints {
    std::vector<uint16_t> contour_ends;  // index of each contour's last point
    std::vector<int32_t> x;              // font units
    std::vector<int32_t> y;
    std::vector<uint8_t> flags;          // the flag byte of each point; bit 0 on the curve
};

// Composite flags (TrueType 'glyf' table).
constexpr uint16_t ARG_1_AND_2_ARE_WORDS = 0x0001;
constexpr uint16_t ARGS_ARE_XY_VALUES = 0x0002;
constexpr uint16_t WE_HAVE_A_SCALE = 0x0008;
constexpr uint16_t MORE_COMPONENTS = 0x0020;
constexpr uint16_t WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
constexpr uint16_t WE_HAVE_A_TWO_BY_TWO = 0x0080;
constexpr uint16_t SCALED_COMPONENT_OFFSET = 0x0800;

// Limits that keep a hostile glyph cheap: components nest at most this
// deep, a glyph visits at most this many components in all, and its
// outline holds at most as many points and contours as a simple glyph can.
constexpr int kMaxComponentDepth = 16;
constexpr uint32_t kMaxComponentVisits = 65535;
constexpr std::size_t kMaxGlyphPoints = 65535;
constexpr std::size_t kMaxGlyphContours = 32767;

// The outline of glyph `glyph_index`, or false when it is malformed: a
// component cycle, nesting or work beyond the limits, an anchor point that
// does not exist, a read that comes up short. A glyph without an outline
// gives true and no points.
bool decode_glyph_points(const FontEntry* font, uint16_t glyph_index, GlyphPoints& out);

#endif
