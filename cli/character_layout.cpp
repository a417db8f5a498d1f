#include "cli/character_layout.h"

#include <string>

#include "font/font.h"
#include "font/messages.h"
#include "output/block_memo.h"
#include "output/scene.h"

namespace {

// What the layout keeps of a character code beside its block.
struct Placement {
    float shift = 0.0f;  // xMin in em units
    float width = 0.0f;  // (xMax - xMin) in em units
    // A code without a glyph is looked up again at every occurrence, with
    // the same answer and the same messages: the messages are kept and
    // repeated. A glyph once found is served without a lookup, so without
    // messages.
    std::string messages;
};

OutlineView view_of(const GlyphEntry* glyph) {
    return {glyph->x, glyph->y, glyph->flags, glyph->contour_end, static_cast<std::size_t>(glyph->numberOfContours)};
}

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
// The memo may let a block go to stay within its budget; the code is then
// fetched again. A code whose glyph was found once would have been served
// from the glyph list, without a lookup and so without messages: the
// messages of its second fetch are not the run's.
void lay_out_characters(Scene& scene, FontEntry* font, const char* text, std::size_t text_length, float char_offset) {
    BlockMemo<Placement> memo;
    bool found[256] = {};
    float pen_x = 0.0f;
    for (std::size_t i = 0; i < text_length; ++i) {
        const uint8_t code = static_cast<uint8_t>(text[i]);
        BlockMemo<Placement>::Entry* known = memo.find(code);
        if (known == nullptr) {
            BlockMemo<Placement>::Entry& entry = memo.add(code);
            const GlyphEntry* glyph = get_char_glyph(font, code);
            std::string messages = take_reader_messages(font);
            if (!found[code]) scene.note(messages);
            if (glyph != nullptr) {
                found[code] = true;
                memo.draw(entry, view_of(glyph));
                const float units = static_cast<float>(glyph->font->unitsPerEm);
                entry.extra.shift = static_cast<float>(glyph->xMin) / units;
                const int16_t extent = static_cast<int16_t>(static_cast<uint16_t>(glyph->xMax - glyph->xMin));
                entry.extra.width = static_cast<float>(extent) / units;
            } else {
                entry.extra.messages = std::move(messages);
            }
            known = &entry;
        } else if (!known->drawn) {
            scene.note(known->extra.messages);
        }
        if (!known->drawn) {
            pen_x = pen_x + char_offset;
            continue;
        }
        pen_x = pen_x - known->extra.shift;
        scene.place(std::string_view(text + i, 1), known->block, pen_x);
        const float advance = known->extra.width + char_offset;
        pen_x = pen_x + advance;
    }
}
