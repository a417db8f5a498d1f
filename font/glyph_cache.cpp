// The per-font glyph cache, keyed by character code (not glyph index): a hit
// touches no file; a miss reopens the font, reads the glyph offsets again,
// maps and decodes, and closes the file before returning. A character whose
// glyph yields nothing is not remembered.
#include "font/failure.h"
#include "font/font.h"

GlyphEntry* get_char_glyph(FontEntry* font, uint8_t code) {
    for (GlyphEntry* glyph = font->glyphs; glyph != nullptr; glyph = glyph->next) {
        if (glyph->character == code) return glyph;
    }

    if (font->file == nullptr) {
        font->file = std::fopen(font->path, "rb");
        if (font->file == nullptr) fail_cannot_open(font->path);
    }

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

    std::fclose(font->file);
    font->file = nullptr;
    return glyph;
}
