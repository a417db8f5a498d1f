#include "text/paragraph/paragraph.h"

#include <cmath>

Paragraph paragraph_of(const ParagraphSettings& settings, double scale, float char_offset) {
    Paragraph paragraph;
    paragraph.line_spacing = settings.line_spacing;
    if (settings.width <= 0) return paragraph;
    paragraph.in_box = true;
    paragraph.wraps = true;
    // At scale 1000, a width of 20.5 gives 20500 units.
    paragraph.width = units_in_range(std::round(settings.width * scale));
    paragraph.wrap = settings.wrap;
    paragraph.align = settings.align;
    paragraph.justify = settings.justify;
    paragraph.char_offset = static_cast<double>(char_offset) * scale;
    return paragraph;
}

Paragraph whole_lines(Paragraph paragraph, double char_offset) {
    paragraph.in_box = true;
    paragraph.wraps = false;
    paragraph.char_offset = char_offset;
    paragraph.trailing_counts = true;
    return paragraph;
}
