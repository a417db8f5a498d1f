// Text mode's outline sources, one per face: glyf glyphs through zelk's own
// decoder (composites assembled), exact to the font unit; CFF and CFF2
// charstrings, and glyf glyphs at a variable font's instance, as HarfBuzz
// draws them, cubic curves turned quadratic (curves/quadratic.h). Either
// way the scene gets the same view.
#ifndef ZELK_TEXT_FACES_OUTLINES_H
#define ZELK_TEXT_FACES_OUTLINES_H

#include <cstdint>
#include <vector>

#include "font/composite.h"
#include "output/outline_view.h"
#include "text/faces/harfbuzz_font.h"

struct FontEntry;

enum class OutlineSource {
    kGlyf,   // static glyf: zelk's decoder
    kDrawn,  // CFF, CFF2, or glyf at an instance: HarfBuzz's drawing
    // CFF or CFF2 of a font that says it is a PostScript one ('OTTO') but
    // carries glyf too: HarfBuzz's drawing, which would take glyf first,
    // with glyf hidden from it.
    kDrawnWithoutGlyf,
};

// Where the outlines of `font`'s face (opened whole, font/face.h) come
// from; `varied` when an instance of a variable font is drawn. The
// sfntVersion decides, as it does for FreeType: a face that
// says 'OTTO' is drawn from CFF or CFF2 even where it also carries glyf;
// any other from glyf where it has one. False for a face with neither glyf
// and loca, nor CFF, nor CFF2 (a bitmap font, a stripped one): it has
// nothing to draw.
bool find_outline_source(const FontEntry* font, bool varied, OutlineSource& source);

class TextOutlines {
public:
    // HarfBuzz draws in `drawn_units` to the em (its font's scale); the
    // outlines are drawn `size` times as large (a face at another size).
    // `embolden`: drawn bolder, as FreeType emboldens a glyph for
    // fontconfig's synthetic bold (by a 24th of the em).
    TextOutlines(const FontEntry* font, const HarfBuzzFont& harfbuzz, OutlineSource source, uint16_t drawn_units,
                 double size = 1, double slant = 0, bool embolden = false);

    // Decodes glyph `glyph`; false when it has no outline to draw (none of
    // its own, malformed, not in the font, or more points or contours than
    // a glyph may have).
    bool decode(uint32_t glyph);

    // The outline last decoded, in em units.
    OutlineView view() const;

private:
    bool decode_glyf(uint32_t glyph);
    void embolden();
    bool decode_drawn(uint32_t glyph);

    const FontEntry* font_;
    const HarfBuzzFont& harfbuzz_;
    OutlineSource source_;
    float slant_;        // each point's x moved by this much of its y (a synthetic oblique)
    float embolden_;     // the em's 48th at its size, each side, or 0
    float units_;        // the font's unitsPerEm: glyf's points
    float drawn_units_;  // HarfBuzz's scale: drawn points
    GlyphAssembler assembler_;
    std::vector<float> x_;
    std::vector<float> y_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> contour_end_;
};

#endif
