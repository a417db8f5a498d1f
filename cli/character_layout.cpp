#include "cli/character_layout.h"

#include <string>

#include "font/font.h"
#include "font/messages.h"
#include "output/block_memo.h"
#include "output/scene.h"

using Placement = CharacterLayout::Placement;

namespace {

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
void CharacterLayout::place(const char* text, std::size_t text_length) {
    // The loop keeps the pen, the font and the offset in locals: the writes
    // of the scene could otherwise be the members' for all the compiler
    // knows.
    BlockMemo<Placement>& memo = memo_;
    bool* found = found_;
    Scene& scene = scene_;
    FontEntry* font = font_;
    const float char_offset = char_offset_;
    float pen_x = pen_x_;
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
    pen_x_ = pen_x;
}

bool draw_characters(FontEntry* font, TextInput& text, float char_offset) {
    while (text.held().size() < 2 && text.read_more()) {
    }
    if (text.error() != 0) return false;
    Scene scene(font->path, text.held().size() > 1);
    CharacterLayout layout(scene, font, char_offset);
    do {
        layout.place(text.held().data(), text.held().size());
        text.let_go(text.held().size());
    } while (text.read_more());
    if (text.error() != 0) return false;
    scene.finish();
    return true;
}
