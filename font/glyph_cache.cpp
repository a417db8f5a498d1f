// The per-font glyph list, keyed by character code (not glyph index): a hit
// is served from memory; a miss maps the character and decodes its glyph
// from the font's bytes. A character whose glyph yields nothing is not
// remembered.
//
// Where a run caches: a repeated character is made cheap by the block memo
// of the layout (output/block_memo.h), which keeps each character's
// formatted block and asks here only for a character it has not seen, or
// whose block it let go. This list owns the run's decoded glyphs; its
// lookup serves a caller that asks for a character again, and costs the
// layout nothing.
//
// The list is bounded by points, not by entries: 256 ordinary glyphs take
// a tenth of its budget, while 256 glyphs of 65,535 points each would take
// 150 MB. Past the budget, the glyphs decoded longest ago are released;
// such a glyph asked for again is decoded again, into a new entry with the
// same points.
#include "font/font.h"

namespace {

uint32_t points_of(const GlyphEntry* glyph) {
    return glyph->contour_end[glyph->numberOfContours - 1];
}

// Releases the oldest glyphs behind the newest until the list is within its
// budget.
void keep_within_budget(FontEntry* font) {
    if (font->glyph_points <= kGlyphCachePoints) return;
    // The glyphs, newest first, that the budget holds; the rest go.
    uint32_t kept = points_of(font->glyphs);
    GlyphEntry* last_kept = font->glyphs;
    while (last_kept->next != nullptr && kept + points_of(last_kept->next) <= kGlyphCachePoints) {
        last_kept = last_kept->next;
        kept += points_of(last_kept);
    }
    GlyphEntry* glyph = last_kept->next;
    last_kept->next = nullptr;
    while (glyph != nullptr) {
        GlyphEntry* next = glyph->next;
        release_glyph_entry(glyph);
        glyph = next;
    }
    font->glyph_points = kept;
}

}  // namespace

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
        font->glyph_points += points_of(glyph);
        keep_within_budget(font);
    }
    return glyph;
}
