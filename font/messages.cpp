/*
 * Messages gather in the font entry's notes until a take swaps them for an empty string.
 */
#include "font/messages.h"

#include <cstdio>

#include "font/font.h"

void note_unsupported_cmap_format(FontEntry* font, uint16_t format) {
    // The longest line, for format 65535, is 40 characters plus the terminator, so n is the length
    // really written.
    char line[48];
    const int n = std::snprintf(line, sizeof line, "Unsupported index mapping format: %u\n", unsigned{format});
    font->notes.append(line, static_cast<std::size_t>(n));
}

void note_composite_glyph(FontEntry* font) {
    font->notes += "Can't handle multiple component glyphs\n";
}

std::string take_reader_messages(FontEntry* font) {
    std::string taken;
    taken.swap(font->notes);
    return taken;
}
