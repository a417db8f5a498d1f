// Text mode's layout: shaped glyphs placed where HarfBuzz puts them.
#ifndef ZELK_TEXT_TEXT_LAYOUT_H
#define ZELK_TEXT_TEXT_LAYOUT_H

#include <string>

#include "text/harfbuzz.h"

class Scene;
class TextOutlines;
struct FontEntry;

// Places one block per shaped glyph that has an outline, at its shaped
// position: pen + x_offset, y moved by y_offset, all in em units (font units
// divided by unitsPerEm in single precision). The pen moves by each glyph's
// advance, and by char_offset after every cluster. A block's label is the
// UTF-8 text of its glyph's cluster; its outline comes from `outlines`.
void layout_shaped_text(Scene& scene, const FontEntry* font, TextOutlines& outlines, const std::string& text,
                        const ShapedText& glyphs, float char_offset);

#endif
