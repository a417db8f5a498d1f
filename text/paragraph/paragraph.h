// A paragraph as text mode sets it, in the first face's units: the box its
// lines stand in, whether they are wrapped at the box's width, how they
// stand in it and how far apart. Made once for the run, from the command
// line's settings (base/paragraph_settings.h) and, for a right-to-left
// text without a width, from its widest line; line breaking and shaping
// read how it wraps (text/shaping/), layout places its lines from its box
// (text/layout/).
#ifndef ZELK_TEXT_PARAGRAPH_PARAGRAPH_H
#define ZELK_TEXT_PARAGRAPH_PARAGRAPH_H

#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/paragraph_settings.h"

// A length in font units from one computed in double (a width, CHAR_OFFSET
// times the clusters, a line spacing): held inside int64's range, which
// CHAR_OFFSET, --width and --line-spacing may pass (a float holds up to
// 3.4e38). A line whose characters stand that far is refused before it is
// drawn, and a line set in a box whose width passes it is not measured
// (kTooWideToMeasure); the lengths need only stay defined and finite.
constexpr double kFarthestUnits = 4.0e18;
inline int64_t units_in_range(double units) {
    return static_cast<int64_t>(units < -kFarthestUnits ? -kFarthestUnits : units > kFarthestUnits ? kFarthestUnits
                                                                                                    : units);
}

// Whether a justified line takes room at byte `at` of its text: at each
// space between its words, a space or a no-break space (not a tab), as
// Pango stretches them. Breaking measures a line's, layout adds the room
// where it meets them.
// The width of a tab at `pen` (from its line's start) with stops `stops`
// apart: to the first stop at least an eighth of the distance on, as Pango
// stops tabs.
inline double tab_width_at(double pen, double stops) { return std::ceil((pen + stops / 8) / stops) * stops - pen; }

inline bool justified_at(std::string_view text, std::size_t at) {
    return text[at] == ' ' || (text[at] == '\xC2' && at + 1 < text.size() && text[at + 1] == '\xA0');
}

struct Paragraph {
    using Wrap = ParagraphSettings::Wrap;
    using Align = ParagraphSettings::Align;

    // Lines are set in a box: measured, and aligned or justified in it
    // (--width; or a right-to-left text's block, as wide as its widest
    // line, as Pango sets it).
    bool in_box = false;
    // ... and wrapped at its width (--width); else each line is set whole.
    bool wraps = false;
    int64_t width = 0;
    Wrap wrap = Wrap::kWord;
    Align align = Align::kLeft;  // for a left-to-right paragraph
    bool justify = false;
    // Lines in a box stand as Pango sets them: where no spacing is given
    // (0), each line's highest ascender below the line before's lowest
    // descender, without the fonts' gap between lines; with a spacing,
    // baselines this many times the line's height apart, gap and all.
    // Lines not wrapped stand the first face's line advance apart (or
    // from descender to ascender and the gap, where other faces draw),
    // times the spacing where given.
    double line_spacing = 0;
    double char_offset = 0;   // added after every cluster
    // A line's trailing white space counts toward its width: lines never
    // wrapped, set in a box as wide as the widest (Pango drops the white
    // space only where it wraps a line).
    bool trailing_counts = false;
};

// The paragraph the command line asks for, in a face of `scale` units to
// the em, with `char_offset` em after every cluster. Its box's width is
// held within what positions in font units hold.
Paragraph paragraph_of(const ParagraphSettings& settings, double scale, float char_offset);

// `paragraph` (one without --width) with its lines each set whole in a box
// as wide as its widest line, `char_offset` font units after every
// cluster: a right-to-left text's block, as Pango sets it. Its width is
// the widest line's, once measured (text/shaping/widest_line.h).
Paragraph whole_lines(Paragraph paragraph, double char_offset);

#endif
