// The reader's non-fatal messages: an unsupported cmap format and a composite
// glyph. They belong to the scene text on standard output, but where they
// stand among the blocks is the scene's call (output/scene.h), so the reader
// does not print them: it notes them in the font's entry, and the layout
// takes them from there.
#ifndef ZELK_FONT_MESSAGES_H
#define ZELK_FONT_MESSAGES_H

#include <cstdint>
#include <string>

struct FontEntry;

// "Unsupported index mapping format: N"
void note_unsupported_cmap_format(FontEntry* font, uint16_t format);

// "Can't handle multiple component glyphs"
void note_composite_glyph(FontEntry* font);

// The messages noted for `font` since the last call, each with its line
// break, in the order they arose; none are left afterwards.
std::string take_reader_messages(FontEntry* font);

#endif
