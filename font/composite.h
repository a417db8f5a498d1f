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
#include <list>
#include <unordered_map>
#include <vector>

#include "font/glyf.h"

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

// The outlines of one face's glyphs, composites assembled, for a run that
// asks for many. Each glyph's assembly, or its failure, is kept per glyph
// index, components included: a component shared by many glyphs is
// assembled once, and the whole run's work is bounded by the font's size,
// not by how often its glyphs are asked for. Outlines are kept within a
// budget of points, those used longest ago going first; a failure, a
// glyph's nesting height and its count of component visits stay for the
// run (a few bytes a glyph).
class GlyphAssembler {
public:
    explicit GlyphAssembler(const FontEntry* font, std::size_t budget_points = std::size_t{1} << 20);
    GlyphAssembler(const GlyphAssembler&) = delete;
    GlyphAssembler& operator=(const GlyphAssembler&) = delete;

    // The outline of glyph `glyph_index`, or null when it is malformed: a
    // component cycle, nesting or work beyond the limits, an anchor point
    // that does not exist, a read that comes up short. A glyph without an
    // outline gives an outline without points. Valid until the next call.
    const GlyphPoints* outline(uint16_t glyph_index);

private:
    struct Stored {
        uint16_t glyph;
        GlyphPoints points;
    };
    // What the run knows of one glyph. A glyph at nesting depth d (the
    // glyph asked for at 0) is whole when its components are, d + height
    // stays within the nesting limit, and the components it visits, itself
    // included, stay within the limit. A cycle, a malformed record or too
    // much work fails a glyph wherever it stands; too deep a nesting fails
    // it from that depth on, and it is tried again when asked for higher up.
    struct Known {
        enum State : uint8_t { kUnknown, kWorking, kFailed, kWhole };
        State state = kUnknown;
        uint8_t fails_from = 0xFF;       // the depth from which it is known to fail
        uint8_t height = 0;              // 0 for a simple glyph, 1 + its components' most for a composite
        bool stored = false;
        uint32_t visits = 0;             // itself and every component below it
        std::list<Stored>::iterator at;  // where its outline is kept, when stored
    };

    const GlyphPoints* assemble(uint16_t glyph_index, int depth);
    bool assemble_composite(uint32_t start, int depth, Known& known, GlyphPoints& out, bool& depth_failure);
    const GlyphPoints* store(uint16_t glyph_index, GlyphPoints&& points);

    const FontEntry* font_;
    std::size_t budget_;
    std::size_t stored_points_ = 0;
    // Per glyph index asked for, components included: a map, as a run
    // meets few of a font's glyphs.
    std::unordered_map<uint16_t, Known> known_;
    std::list<Stored> stored_;    // the outlines kept, most recently used first
    SimpleGlyph simple_glyph_;    // a simple glyph's points as read, before they are kept
};

#endif
