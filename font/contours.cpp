// Contour assembly: a GlyphOutline split at its end points into Contours
// that own copies of their points. The decoder has already checked that the
// end points increase strictly, so every contour has at least one point.
#include <algorithm>
#include <new>

#include "font/failure.h"
#include "font/font.h"

GlyphEntry* build_glyph_entry(FontEntry* font, const GlyphOutline* outline) {
    GlyphEntry* glyph = new (std::nothrow) GlyphEntry{};
    if (glyph == nullptr) fail_silently();
    glyph->contours = new (std::nothrow) Contour[outline->numberOfContours];
    if (glyph->contours == nullptr) fail_silently();

    glyph->numberOfContours = outline->numberOfContours;
    glyph->xMin = outline->xMin;
    glyph->yMin = outline->yMin;
    glyph->xMax = outline->xMax;
    glyph->yMax = outline->yMax;
    glyph->font = font;

    uint32_t start = 0;
    for (int c = 0; c < outline->numberOfContours; ++c) {
        const uint32_t end = outline->endPtsOfContours[c];
        const uint32_t n = end - start + 1;
        float* x = new (std::nothrow) float[n];
        float* y = new (std::nothrow) float[n];
        uint8_t* flags = new (std::nothrow) uint8_t[n];
        if (x == nullptr || y == nullptr || flags == nullptr) fail_silently();
        std::copy_n(outline->x + start, n, x);
        std::copy_n(outline->y + start, n, y);
        std::copy_n(outline->flags + start, n, flags);

        Contour& contour = glyph->contours[c];
        contour.mark = 0;
        contour.point_count = static_cast<uint16_t>(n);
        contour.flags = flags;
        contour.x = x;
        contour.y = y;
        start = end + 1;
    }
    return glyph;
}

void release_glyph_entry(GlyphEntry* glyph) {
    for (int c = 0; c < glyph->numberOfContours; ++c) {
        delete[] glyph->contours[c].flags;
        delete[] glyph->contours[c].x;
        delete[] glyph->contours[c].y;
    }
    delete[] glyph->contours;
    delete glyph;
}
