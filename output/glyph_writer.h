// The scene text of one glyph: its object block.
//
// A block is formatted once per glyph with everything but its label and its
// x coordinates (the lines, the contour headers, every y and flag), then
// written at each place it stands: only x moves with the place of the glyph
// on the line, and the label (the character, or a cluster's text) is the
// caller's.
#ifndef ZELK_OUTPUT_GLYPH_WRITER_H
#define ZELK_OUTPUT_GLYPH_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/outline_view.h"

// Pieces up to this long are copied with one fixed-size move.
constexpr std::size_t kShortPiece = 48;

// A formatted block from the quote that closes its label on.
struct GlyphText {
    std::string literal;             // the pieces between the x values, then kShortPiece bytes of room
    std::vector<uint32_t> piece_end; // where piece i ends in `literal`; one more piece than x values
    std::vector<float> x;            // em units, before the offset
    std::size_t most = 0;            // the most bytes the block can take with any offset
    // What lets a block be written by the shortest loop: its largest |x|
    // (infinite when one is not a number), and its longest piece between
    // two x values.
    float x_bound = 0.0f;
    uint32_t longest_piece = UINT32_MAX;
};

// A block with holes for its y values as well as its x values, for a glyph
// whose block is formatted again at other heights: only the y values are
// formatted then, the rest copied.
struct BlockTemplate {
    std::string literal;              // the pieces between the y values, then kShortPiece bytes of room
    std::vector<uint32_t> piece_end;  // where piece i ends in `literal`; one more piece than y values
    std::vector<float> x;             // em units
    std::vector<float> y;             // em units, before the offset
    std::size_t most = 0;             // the most bytes a block formatted from it can take
    float x_bound = 0.0f;             // its largest |x| (infinite when one is not a number)
    float y_bound = 0.0f;             // its largest |y|, alike
    uint32_t longest_piece = 0;       // its longest piece between two y values
};

// Formats blocks; keeps one scratch buffer from block to block, as fresh
// memory for every block would cost a page fault per page.
class BlockFormatter {
public:
    // The block of `outline`, every y printed as it is, into `text` (whose
    // memory serves again).
    void format(GlyphText& text, const OutlineView& outline) { format(text, outline, false, 0.0f); }
    // The same with every y moved by y_offset (em units, in single
    // precision).
    void format(GlyphText& text, const OutlineView& outline, float y_offset) { format(text, outline, true, y_offset); }

    // The template of `outline`'s block, into `block`.
    void make_template(BlockTemplate& block, const OutlineView& outline);
    // The block of a template, every y moved by y_offset: the same text as
    // from the outline itself.
    void format(GlyphText& text, const BlockTemplate& block, float y_offset);

private:
    void format(GlyphText& text, const OutlineView& outline, bool move_y, float y_offset);
    // The scratch buffer, with room for `most` bytes.
    char* scratch(std::size_t most);
    // The block's literal from what the scratch buffer holds up to `end`.
    static void finish(GlyphText& text, const char* start, char* end, std::size_t points);

    std::unique_ptr<char[]> scratch_;
    std::size_t scratch_size_ = 0;
};

// Writes the block on standard output: "object { // Char: '", the label,
// the notes that follow it in the comment (text mode's face and colour,
// the same for many blocks in a row), then the formatted rest with
// x_offset (em units) added to every x in single precision.
void write_block(std::string_view label, std::string_view notes, const GlyphText& text, float x_offset);
void write_block(std::string_view label, const GlyphText& text, float x_offset);

#endif
