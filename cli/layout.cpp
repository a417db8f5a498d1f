#include "cli/layout.h"

#include <cstdio>

#include "font/font.h"
#include "output/glyph_writer.h"

// Positions are single-precision em units, and the order of the operations is
// part of the output: each character's leftmost extent (xMin) goes to the
// running pen position, then the pen moves by (width + char_offset), the
// sum formed first.
//
// A character without a glyph (an empty glyph such as the space, a composite,
// malformed data) writes no block and moves the pen by char_offset alone, as
// a glyph of zero width would. "+" stands only between two written blocks.
void layout_text(FontEntry* font, const char* text, std::size_t text_length, float char_offset) {
    float pen_x = 0.0f;
    bool block_written = false;
    for (std::size_t i = 0; i < text_length; ++i) {
        const GlyphEntry* glyph = get_char_glyph(font, static_cast<uint8_t>(text[i]));
        if (glyph == nullptr) {
            pen_x = pen_x + char_offset;
            continue;
        }
        const float units = static_cast<float>(glyph->font->unitsPerEm);
        const float shift = static_cast<float>(glyph->xMin) / units;
        pen_x = pen_x - shift;
        if (block_written) std::printf("+\n");
        write_glyph_object(glyph, pen_x);
        block_written = true;
        const int16_t extent = static_cast<int16_t>(static_cast<uint16_t>(glyph->xMax - glyph->xMin));
        const float width = static_cast<float>(extent) / units;
        const float advance = width + char_offset;
        pen_x = pen_x + advance;
    }
}
