// The scene text of one run, the one place that frames it: the header line
// naming the font, the outer object around two or more characters, one
// object block per drawn glyph with "+" between two blocks, the reader's
// messages where they arise among the blocks, and the closing brace.
//
// Its callers only place blocks: the default mode's layout edge to edge
// (cli/character_layout.h), text mode's at the shaped positions (text/layout/text_layout.h).
#ifndef ZELK_OUTPUT_SCENE_H
#define ZELK_OUTPUT_SCENE_H

#include <string>
#include <string_view>

#include "base/standard_output.h"
#include "output/glyph_writer.h"

class Scene {
public:
    // Writes the header line "// Font: '<path>'" and, when `outer` (two or
    // more characters), the line that opens the outer object.
    Scene(const char* font_path, bool outer);

    // Messages (whole lines) that arose while fetching the glyphs to come.
    // "+" follows a block at once when another block follows it, so
    // messages that arise after a block wait for that "+", or for the end.
    void note(std::string_view messages);

    // The block of one glyph, labelled `label`, with x_offset added to its
    // x coordinates. Inline: it runs once per glyph of the text.
    void place(std::string_view label, const GlyphText& block, float x_offset) {
        join();
        write_block(label, block, x_offset);
        placed_ = true;
    }
    // The same, with `notes` after the label in the block's comment.
    void place(std::string_view label, std::string_view notes, const GlyphText& block, float x_offset) {
        join();
        write_block(label, notes, block, x_offset);
        placed_ = true;
    }

    // The messages still waiting, the closing brace of the outer object,
    // and everything out to standard output.
    void finish();

private:
    // "+" after the block before, where there is one (then the messages
    // that waited for it).
    void join() {
        if (!placed_) return;
        if (waiting_.empty()) {
            char* p = standard_output::reserve(2);
            p[0] = '+';
            p[1] = '\n';
            standard_output::commit(p + 2);
        } else {
            join_with_waiting();
        }
    }
    // "+", then the messages that waited for it.
    void join_with_waiting();

    bool outer_;
    bool placed_ = false;  // a block has been written
    std::string waiting_;  // messages behind the last block
};

#endif
