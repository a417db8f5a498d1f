// Decoding of one simple glyph into a GlyphOutline, in em units: its points
// as the glyf table stores them (font/glyf.cpp), each coordinate divided by
// unitsPerEm. A glyph without an outline yields no glyph and prints nothing;
// a composite glyph is noted and yields no glyph.
#include <algorithm>

#include "font/font.h"
#include "font/glyf.h"
#include "font/messages.h"

GlyphEntry* decode_glyph_outline(FontEntry* font, uint16_t glyph_index, uint8_t character) {
    SimpleGlyph points;
    GlyphHeader header;
    uint32_t start;
    const GlyphKind kind = read_glyph(font, glyph_index, header, points, start);
    if (kind == GlyphKind::kComposite) note_composite_glyph(font);
    if (kind != GlyphKind::kSimple) return nullptr;

    GlyphOutline outline{};
    outline.numberOfContours = header.numberOfContours;
    outline.xMin = header.xMin;
    outline.yMin = header.yMin;
    outline.xMax = header.xMax;
    outline.yMax = header.yMax;
    const std::size_t point_count = points.flags.size();
    outline.point_count = static_cast<uint16_t>(point_count);
    // Memory that runs out ends the run in new (base/failure.h).
    outline.endPtsOfContours = new uint16_t[points.endPtsOfContours.size()];
    outline.flags = new uint8_t[point_count];
    outline.x = new float[point_count];
    outline.y = new float[point_count];
    std::copy(points.endPtsOfContours.begin(), points.endPtsOfContours.end(), outline.endPtsOfContours);
    std::copy(points.flags.begin(), points.flags.end(), outline.flags);
    const float unitsPerEm = static_cast<float>(font->unitsPerEm);
    for (std::size_t i = 0; i < point_count; ++i) {
        outline.x[i] = static_cast<float>(points.x[i]) / unitsPerEm;
        outline.y[i] = static_cast<float>(points.y[i]) / unitsPerEm;
    }

    // The entry takes the points; the end points were only needed to split
    // them.
    GlyphEntry* glyph = build_glyph_entry(font, &outline);
    glyph->character = character;
    glyph->glyph_index = glyph_index;
    delete[] outline.endPtsOfContours;
    return glyph;
}
