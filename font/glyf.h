// The glyf table's parser: a glyph's data as the table stores it, the
// header, and for a simple glyph its contours' end points, flags and
// coordinates in font units. The default mode turns simple glyphs into
// GlyphEntry records (font/glyph_outline.cpp); text mode also assembles
// composite glyphs from them (font/composite.cpp).
#ifndef ZELK_FONT_GLYF_H
#define ZELK_FONT_GLYF_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/byte_reader.h"

struct FontEntry;

constexpr std::size_t kGlyphHeaderSize = 10;  // numberOfContours and the box

struct GlyphHeader {
    int16_t numberOfContours;  // negative for a composite glyph
    int16_t xMin;
    int16_t yMin;
    int16_t xMax;
    int16_t yMax;
};

struct SimpleGlyph {
    std::vector<uint16_t> endPtsOfContours;
    std::vector<uint8_t> flags;  // one per point, all eight bits, repeats expanded
    std::vector<int16_t> x;      // absolute, font units, wrapping at 16 bits
    std::vector<int16_t> y;
};

enum class GlyphKind {
    kNone,       // no bytes of its own (loca gives it an empty range)
    kMalformed,  // not a glyph of the font, malformed, or cut short
    kEmpty,      // a header with no contours
    kSimple,     // `simple` holds its points
    kComposite,  // `start` is where the glyph begins in the file
};

// What a composite glyph's component records may take: far more than the
// work any glyph is allowed (font/composite.cpp).
constexpr uint64_t kMaxCompositeGlyphBytes = uint64_t{1} << 20;

// Reads glyph `glyph_index`. A glyph is read from its own bytes as loca
// bounds them; one whose data runs on past that end (loca is only a hint
// here) is read again from as much as a glyph can take, as far as the file
// goes.
GlyphKind read_glyph(const FontEntry* font, uint16_t glyph_index, GlyphHeader& header, SimpleGlyph& simple,
                     uint32_t& start);

#endif
