// Pango's markup read by Pango itself: `pango_parse_markup` (libpango,
// loaded at run time for a run with --markup alone) takes a text of
// <span> tags and their convenience forms (<b> <i> <s> <u> <sub> <sup>
// <small> <big> <tt>), entities and all, and gives the text without them
// and the style of each of its bytes. Pango rather than a reader of
// zelk's own: the markup means what it means to Pango (a relative size,
// `font_scale`, a colour's names, a font description), and a mistake in it
// is told in Pango's words, where it is. GLib's GMarkup, the XML layer
// under it, knows none of Pango's attributes.
#ifndef ZELK_TEXT_MARKUP_MARKUP_H
#define ZELK_TEXT_MARKUP_MARKUP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/markup/text_style.h"

// A stretch of the text from byte `start` to the next stretch's start (or
// the text's end) in one style: `style` indexes MarkedText::styles.
struct StyledRange {
    uint32_t start;
    uint32_t style;
};

struct MarkedText {
    std::string text;                  // the markup without its tags, entities read
    std::vector<StyledRange> ranges;   // from byte 0, in order, each of a style other than the one before
    std::vector<TextStyle> styles;     // each once; styles[0]: the text outside every tag
    // Counts the markups read into it: what a style's index stood for in
    // one is not what it stands for in the next.
    uint64_t serial = 0;
};

// Loads libpango once for the process; false, with `error` saying why,
// where it cannot be loaded.
bool load_markup_parser(std::string& error);

// Reads `markup` (after load_markup_parser): true with `marked` filled,
// its styles resolved as Pango resolves them (a relative size times the
// size around it, a font description over the fields it sets), sizes in
// em of a base font of `em_points` points (a pixel a point, as Pango takes
// them at 72 to the inch); or false with `error` Pango's one line saying
// what is wrong and where ("Unknown tag 'q' on line 1 char 4"), characters
// counted from the start
// of the line, lines counted after `lines_before` (for a line of a stream,
// read by itself). Memory that runs out is an error too ("Out of memory").
bool parse_markup(std::string_view markup, double em_points, MarkedText& marked, std::string& error,
                  long lines_before = 0);

#endif
