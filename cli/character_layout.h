// The default mode's layout: every character of the string placed after the
// one before it along the x axis, as one object block each.
#ifndef ZELK_CLI_CHARACTER_LAYOUT_H
#define ZELK_CLI_CHARACTER_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text_input.h"
#include "output/block_memo.h"

class Scene;
struct FontEntry;

// The layout of a string that may come in pieces (a file read as it
// comes): each piece is placed behind the one before it, as the whole
// string would be.
class CharacterLayout {
public:
    CharacterLayout(Scene& scene, FontEntry* font, float char_offset)
        : scene_(scene), font_(font), char_offset_(char_offset) {}

    void place(const char* text, std::size_t length);

    // What the layout keeps of a character code beside its block.
    struct Placement {
        float shift = 0.0f;  // xMin in em units
        float width = 0.0f;  // (xMax - xMin) in em units
        // A code without a glyph is looked up again at every occurrence,
        // with the same answer and the same messages: the messages are kept
        // and repeated. A glyph once found is served without a lookup, so
        // without messages.
        std::string messages;
    };

private:
    Scene& scene_;
    FontEntry* font_;
    float char_offset_;
    float pen_x_ = 0.0f;
    BlockMemo<Placement> memo_;
    bool found_[256] = {};
};

// The default mode's scene of `text`, written piece by piece as it comes:
// the outer object needs only to know that a second character comes. False
// when the text stopped being readable (its error() says why); what was
// drawn before is written.
bool draw_characters(FontEntry* font, TextInput& text, float char_offset);

#endif
