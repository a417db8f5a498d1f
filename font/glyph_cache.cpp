// The per-font glyph list, keyed by character code (not glyph index): a hit
// is served from memory; a miss maps the character and decodes its glyph
// from the font's bytes. A character whose glyph yields nothing is not
// remembered.
//
// Where a run caches: a repeated character is made cheap by the block memo
// of the layout (output/block_memo.h), which keeps each character's
// formatted block and asks here only for a character it has not seen. This
// list owns the run's decoded glyphs until release_fonts; its lookup serves
// a caller that asks for a character again, and costs the layout nothing.
#include "font/font.h"

GlyphEntry* get_char_glyph(FontEntry* font, uint8_t code) {
    for (GlyphEntry* glyph = font->glyphs; glyph != nullptr; glyph = glyph->next) {
        if (glyph->character == code) return glyph;
    }
    if (font->numGlyphs == 0 || font->loca_offset == 0 || font->cmap_offset == 0 || font->glyf_offset == 0) {
        return nullptr;
    }
    const uint16_t glyph_index = map_char_to_glyph(font, code);
    GlyphEntry* glyph = decode_glyph_outline(font, glyph_index, code);
    if (glyph != nullptr) {
        glyph->next = font->glyphs;
        font->glyphs = glyph;
    }
    return glyph;
}
