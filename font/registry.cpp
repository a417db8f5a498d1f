// The registry of fonts: one FontEntry per path, in the global font_list.
//
// The file of an entry is open only while something is read from it; whoever
// closes it sets `file` back to null.
#include <cstring>
#include <new>

#include "font/failure.h"
#include "font/font.h"

FontEntry* font_list = nullptr;

void open_font_file(FontEntry* font) {
    if (font->file != nullptr) return;
    font->file = std::fopen(font->path, "rb");
    if (font->file == nullptr) fail_cannot_open(font->path);
}

void close_font_file(FontEntry* font) {
    if (font->file != nullptr) std::fclose(font->file);
    font->file = nullptr;
}

FontEntry* find_or_open_font(const char* path) {
    for (FontEntry* font = font_list; font != nullptr; font = font->next) {
        if (std::strcmp(font->path, path) != 0) continue;
        open_font_file(font);
        return font;
    }

    FontEntry* font = new (std::nothrow) FontEntry;
    if (font == nullptr) fail_out_of_memory();
    std::size_t length = std::strlen(path);
    font->path = new (std::nothrow) char[length + 1];
    if (font->path == nullptr) fail_out_of_memory();
    std::memcpy(font->path, path, length + 1);

    font->file = nullptr;
    open_font_file(font);
    font->numGlyphs = 0;
    font->unitsPerEm = 16384;
    font->indexToLocFormat = 0;
    font->glyph_offsets = nullptr;
    font->glyph_offsets_read = 0;
    font->loca_offset = 0;
    font->cmap_offset = 0;
    font->glyf_offset = 0;
    font->glyphs = nullptr;

    // Lookups go by path, so the place in the list does not matter; the
    // head is the cheapest.
    font->next = font_list;
    font_list = font;
    return font;
}

void release_fonts() {
    FontEntry* font = font_list;
    while (font != nullptr) {
        FontEntry* next_font = font->next;
        close_font_file(font);
        delete[] font->path;
        delete[] font->glyph_offsets;
        GlyphEntry* glyph = font->glyphs;
        while (glyph != nullptr) {
            GlyphEntry* next_glyph = glyph->next;
            release_glyph_entry(glyph);
            glyph = next_glyph;
        }
        delete font;
        font = next_font;
    }
    font_list = nullptr;
}
