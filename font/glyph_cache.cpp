// The per-font glyph cache, keyed by character code (not glyph index): a hit
// touches no file; a miss reopens the font, reads the glyph offsets again,
// maps and decodes, and closes the file before returning. A character whose
// glyph yields nothing is not remembered.
#include "font/font.h"

GlyphEntry* get_char_glyph(FontEntry* font, uint8_t code) {
    for (GlyphEntry* glyph = font->glyphs; glyph != nullptr; glyph = glyph->next) {
        if (glyph->character == code) return glyph;
    }

    open_font_file(font);

    GlyphEntry* glyph = nullptr;
    if (font->numGlyphs != 0 && font->loca_offset != 0 && font->cmap_offset != 0 &&
        font->glyf_offset != 0) {
        read_loca_table(font);
        const uint16_t glyph_index = map_char_to_glyph(font, code);
        glyph = decode_glyph_outline(font, glyph_index, code);
        if (glyph != nullptr) {
            glyph->next = font->glyphs;
            font->glyphs = glyph;
        }
    }

    close_font_file(font);
    return glyph;
}
