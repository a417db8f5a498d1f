// The registry of fonts: one FontEntry per path, in the global font_list.
//
// An entry's file is opened when the entry is made and closed by
// release_fonts; the bytes read from it stay with the entry.
#include <cstring>

#include "base/failure.h"
#include "font/font.h"
#include "font/font_data.h"

FontEntry* font_list = nullptr;

namespace {

FontEntry* find_font(const char* path) {
    for (FontEntry* font = font_list; font != nullptr; font = font->next) {
        if (std::strcmp(font->path, path) == 0) return font;
    }
    return nullptr;
}

// A new entry for `path`, reading `data` (or, when null, the file itself).
FontEntry* create_font(const char* path, FontData* data) {
    if (data == nullptr) data = open_font_data(path);
    if (data == nullptr) fail_cannot_open(path);
    FontEntry* font = make_font_entry(path, data);

    // Lookups go by path, so the place in the list does not matter; the
    // head is the cheapest.
    font->next = font_list;
    font_list = font;
    return font;
}

}  // namespace

FontEntry* make_font_entry(const char* path, FontData* data) {
    FontEntry* font = new FontEntry;
    std::size_t length = std::strlen(path);
    font->path = new char[length + 1];
    std::memcpy(font->path, path, length + 1);
    font->data = data;
    font->numGlyphs = 0;
    font->unitsPerEm = kUnitsPerEmUnread;
    font->indexToLocFormat = 0;
    font->loca_offset = 0;
    font->cmap_offset = 0;
    font->glyf_offset = 0;
    font->glyphs = nullptr;
    font->glyph_points = 0;
    font->next = nullptr;
    return font;
}

FontEntry* find_or_open_font(const char* path) {
    FontEntry* font = find_font(path);
    return font != nullptr ? font : create_font(path, nullptr);
}

FontEntry* find_or_map_font(const char* path) {
    FontEntry* font = find_font(path);
    if (font != nullptr) return font;
    FontData* data = map_font_data(path);
    if (data == nullptr) fail_cannot_open(path);
    return create_font(path, data);
}

void release_font(FontEntry* font) {
    close_font_data(font->data);
    delete[] font->path;
    GlyphEntry* glyph = font->glyphs;
    while (glyph != nullptr) {
        GlyphEntry* next_glyph = glyph->next;
        release_glyph_entry(glyph);
        glyph = next_glyph;
    }
    delete font;
}

void release_fonts() {
    FontEntry* font = font_list;
    while (font != nullptr) {
        FontEntry* next_font = font->next;
        release_font(font);
        font = next_font;
    }
    font_list = nullptr;
}
