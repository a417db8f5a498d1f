// The reader's non-fatal messages: an unsupported cmap format and a composite
// glyph. They belong to the scene text on standard output, but where they
// stand among the blocks is the layout's call (a "+" that joins two blocks
// comes before the messages of the characters between them), so the reader
// does not print them: it notes them here, and the layout takes them.
#ifndef ZELK_FONT_MESSAGES_H
#define ZELK_FONT_MESSAGES_H

#include <cstdint>
#include <string>

// "Unsupported index mapping format: N"
void note_unsupported_cmap_format(uint16_t format);

// "Can't handle multiple component glyphs"
void note_composite_glyph();

// The messages noted since the last call, each with its line break, in the
// order they arose; the log is empty afterwards.
std::string take_reader_messages();

#endif
