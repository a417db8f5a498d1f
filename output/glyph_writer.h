// The scene text of one glyph: its object block on standard output.
#ifndef ZELK_OUTPUT_GLYPH_WRITER_H
#define ZELK_OUTPUT_GLYPH_WRITER_H

struct GlyphEntry;

// Prints the glyph's block with x_offset (em units) added to every x in
// single precision; y is printed unchanged.
void write_glyph_object(const GlyphEntry* glyph, float x_offset);

#endif
