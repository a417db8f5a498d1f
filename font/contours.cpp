// Contour assembly: a GlyphOutline split at its end points into Contours,
// each a run of the points the entry takes over from the outline. The
// decoder has already checked that the end points increase strictly, so
// every contour has at least one point.
//
// The entry, its contours and its contour ends come from malloc, not new:
// when they cannot be had, the run ends without a message, where every
// other allocation of the program says "Out of memory" (operator new's
// failures do, base/failure.h).
#include <cstdlib>

#include "base/failure.h"
#include "font/font.h"

GlyphEntry* build_glyph_entry(FontEntry* font, GlyphOutline* outline) {
    auto* glyph = static_cast<GlyphEntry*>(std::calloc(1, sizeof(GlyphEntry)));
    if (glyph == nullptr) fail_silently();
    const auto contours = static_cast<std::size_t>(outline->numberOfContours);
    glyph->contours = static_cast<Contour*>(std::calloc(contours, sizeof(Contour)));
    glyph->contour_end = static_cast<uint16_t*>(std::calloc(contours, sizeof(uint16_t)));
    if (glyph->contours == nullptr || glyph->contour_end == nullptr) fail_silently();

    glyph->numberOfContours = outline->numberOfContours;
    glyph->xMin = outline->xMin;
    glyph->yMin = outline->yMin;
    glyph->xMax = outline->xMax;
    glyph->yMax = outline->yMax;
    glyph->font = font;
    glyph->flags = outline->flags;
    glyph->x = outline->x;
    glyph->y = outline->y;
    outline->flags = nullptr;
    outline->x = nullptr;
    outline->y = nullptr;

    uint32_t start = 0;
    for (std::size_t c = 0; c < contours; ++c) {
        const uint32_t end = outline->endPtsOfContours[c] + 1u;
        Contour& contour = glyph->contours[c];
        contour.mark = 0;
        contour.point_count = static_cast<uint16_t>(end - start);
        contour.flags = glyph->flags + start;
        contour.x = glyph->x + start;
        contour.y = glyph->y + start;
        glyph->contour_end[c] = static_cast<uint16_t>(end);
        start = end;
    }
    return glyph;
}

void release_glyph_entry(GlyphEntry* glyph) {
    std::free(glyph->contours);
    std::free(glyph->contour_end);
    delete[] glyph->flags;
    delete[] glyph->x;
    delete[] glyph->y;
    std::free(glyph);
}
