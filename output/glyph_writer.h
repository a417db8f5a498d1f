// The scene text of one glyph: its object block.
#ifndef ZELK_OUTPUT_GLYPH_WRITER_H
#define ZELK_OUTPUT_GLYPH_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GlyphEntry;

// Pieces up to this long are copied with one fixed-size move.
constexpr std::size_t kShortPiece = 48;

// A glyph's block with everything but its x coordinates already formatted:
// the lines, the contour headers, every y and flag. Only x moves with the
// place of the glyph on the line, so a glyph written many times is
// formatted once.
struct GlyphText {
    std::string literal;             // the pieces between the x values, then kShortPiece bytes of room
    std::vector<uint32_t> piece_end; // where piece i ends in `literal`; one more piece than x values
    std::vector<float> x;            // em units, before the offset
    std::size_t most = 0;            // the most bytes the block can take with any offset
};

GlyphText format_glyph_text(const GlyphEntry* glyph);

// The same for any outline: `label` stands between the quotes of the first
// line (the character, or in text mode the UTF-8 text of a cluster).
struct Contour;
GlyphText format_block_text(const std::string& label, int16_t numberOfContours, const Contour* contours);

// Writes the block on standard output with x_offset (em units) added to
// every x in single precision.
void write_glyph_text(const GlyphText& text, float x_offset);

// Both at once: the block of `glyph` on standard output; y is printed
// unchanged.
void write_glyph_object(const GlyphEntry* glyph, float x_offset);

#endif
