#include "cli/layout.h"

#include <cstdint>
#include <string>

#include "font/font.h"
#include "font/messages.h"
#include "output/glyph_writer.h"
#include "output/standard_output.h"

namespace {

// What fetching a character gives: its glyph, or none, and the reader's
// messages on the way. A glyph is fetched once per character code; a code
// without a glyph would be looked up again at every occurrence, with the same
// answer and the same messages, so those are kept and repeated.
struct Fetched {
    const GlyphEntry* glyph = nullptr;
    GlyphText text;  // the glyph's block, formatted once
    std::string messages;
    std::size_t first = 0;  // where the code first stands in the string
    bool done = false;
};

}  // namespace

// Positions are single-precision em units, and the order of the operations is
// part of the output: each character's leftmost extent (xMin) goes to the
// running pen position, then the pen moves by (width + char_offset), the
// sum formed first.
//
// A character without a glyph (an empty glyph such as the space, a composite,
// malformed data) writes no block and moves the pen by char_offset alone, as
// a glyph of zero width would.
//
// "+" follows a block at once, before the messages of the characters after
// it, when a later character writes a block too; after the last block there
// is none. So every character is fetched first, and only then is anything
// printed.
void layout_text(FontEntry* font, const char* text, std::size_t text_length, float char_offset) {
    Fetched fetched[256];
    std::size_t blocks_end = 0;  // one past the last character that writes a block
    for (std::size_t i = 0; i < text_length; ++i) {
        Fetched& f = fetched[static_cast<uint8_t>(text[i])];
        if (!f.done) {
            f.glyph = get_char_glyph(font, static_cast<uint8_t>(text[i]));
            f.messages = take_reader_messages();
            if (f.glyph != nullptr) f.text = format_glyph_text(f.glyph);
            f.first = i;
            f.done = true;
        }
        if (f.glyph != nullptr) blocks_end = i + 1;
    }

    float pen_x = 0.0f;
    for (std::size_t i = 0; i < text_length; ++i) {
        const uint8_t code = static_cast<uint8_t>(text[i]);
        const Fetched& f = fetched[code];
        // A cached glyph is served without a lookup, so without messages.
        if (f.glyph == nullptr || f.first == i) standard_output::write(f.messages.data(), f.messages.size());
        const GlyphEntry* glyph = f.glyph;
        if (glyph == nullptr) {
            pen_x = pen_x + char_offset;
            continue;
        }
        const float units = static_cast<float>(glyph->font->unitsPerEm);
        const float shift = static_cast<float>(glyph->xMin) / units;
        pen_x = pen_x - shift;
        write_glyph_text(f.text, pen_x);
        if (i + 1 < blocks_end) standard_output::write("+\n", 2);
        const int16_t extent = static_cast<int16_t>(static_cast<uint16_t>(glyph->xMax - glyph->xMin));
        const float width = static_cast<float>(extent) / units;
        const float advance = width + char_offset;
        pen_x = pen_x + advance;
    }
}
