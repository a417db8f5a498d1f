// A line's measures in the first face's units: how tall its faces make
// it, and where it stands in its paragraph's box. Itemizing finds the
// first (text/shaping/itemizer.h), breaking and shaping the second
// (text/shaping/line_shaper.h), the layout places from both.
#ifndef ZELK_TEXT_SHAPING_LINE_METRICS_H
#define ZELK_TEXT_SHAPING_LINE_METRICS_H

#include <cstddef>
#include <cstdint>

#include "text/paragraph/paragraph.h"

// Where a line stands in its paragraph, for a paragraph set in a box:
// what the layout aligns and justifies. In the first face's units.
struct LineBox {
    bool wrapped = false;        // the paragraph is set in a box
    int64_t width = 0;           // its glyphs' advances and char offsets, but its trailing white space's
    int64_t trailing = 0;        // the advance of its trailing white space
    double space_advance = 0;    // the advance of the spaces between its words, where justification
                                 // adds room, to each a share as wide as it is (as HarfBuzz gave
                                 // it, before the pen was rounded)
    uint64_t clusters = 0;       // its clusters with a width, but its trailing white space's: a line
                                 // without spaces is justified between them
    std::size_t visible_end = 0; // bytes of the paragraph: where its trailing white space begins
    bool last = false;           // the paragraph's last line
    bool ends_run = false;       // broken where one of the paragraph's runs meets the next, its face
                                 // changes or a tab stands: Pango justifies it without the white space
                                 // it hangs
    bool right_to_left = false;  // the paragraph's direction
};

// How tall a line is, in the first face's units (fractions of them where
// a fallback font's are other units): its faces' largest ascender and
// lowest descender (the first face's gap between lines), and whether a
// face besides the first draws on it.
struct LineMetrics {
    double ascender = 0;
    double descender = 0;
    double line_gap = 0;
    bool other_faces = false;
    LineBox box;
    // The greatest height (ascender less descender, and the gap between
    // lines) of its faces: what a paragraph's line spacing multiplies.
    double height = 0;
};

#endif
