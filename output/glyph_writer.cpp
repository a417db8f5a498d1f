#include "output/glyph_writer.h"

#include <cstdio>

#include "font/font.h"

namespace {

// Six points on a contour's first line (behind its header), five on every
// further line.
bool line_breaks_after(unsigned point_index) {
    return point_index >= 1 && point_index % 5 == 0;
}

}  // namespace

void write_glyph_object(const GlyphEntry* glyph, float x_offset) {
    std::printf("object { // Char: '%c'\n", glyph->character);
    std::printf("   glyph %u\n", static_cast<unsigned>(static_cast<uint16_t>(glyph->numberOfContours)));
    for (int c = 0; c < glyph->numberOfContours; ++c) {
        const Contour& contour = glyph->contours[c];
        std::printf("      contour %d, ", contour.point_count);
        for (unsigned j = 0; j < contour.point_count; ++j) {
            const char flag = (contour.flags[j] & ON_CURVE_POINT) ? '0' : '1';
            const float x = contour.x[j] + x_offset;
            std::printf("<%f, %f, %c>", static_cast<double>(x), static_cast<double>(contour.y[j]), flag);
            if (j + 1 == contour.point_count) {
                std::printf("\n");
            } else {
                std::printf(", ");
                if (line_breaks_after(j)) std::printf("\n");
            }
        }
    }
    std::printf("   }\n");
}
