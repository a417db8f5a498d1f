// The widest line of a text that can be read again, for a right-to-left
// text set without --width: Pango sets its lines in a block as wide as the
// widest, so the first line's place is known only once every line is
// measured. A pass of its own shapes each line whole, from the text's
// start, before the run draws any.
#ifndef ZELK_TEXT_SHAPING_WIDEST_LINE_H
#define ZELK_TEXT_SHAPING_WIDEST_LINE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "text/faces/face_set.h"
#include "text/input/line_reader.h"
#include "text/markup/paragraph_styles.h"
#include "text/paragraph/paragraph.h"
#include "text/shaping/line_shaper.h"
#include "text/shaping/shaped_text.h"

struct WidestLine {
    // Every line was read and measured: `width` is the widest's.
    bool measured = false;
    int64_t width = 0;
    // Else, where a line could not be shaped, why (`result`) and which
    // (`line`, from 1); kSet where the text itself ended the pass (it is
    // not UTF-8, or could not be read), for the run to report.
    LineResult result = LineResult::kSet;
    std::size_t line = 0;
};

// Reads `lines` from their start (LineReader::check_whole_text) and sets
// each whole in `box` (Paragraph::whole_lines), shaped as `given` asks; of
// rich text, in `styles`, which `style_line` sets for each line before it
// is shaped.
WidestLine measure_widest_line(LineReader& lines, FaceSet& faces, const RunProperties& given, const Paragraph& box,
                               const ParagraphStyles* styles = nullptr,
                               const std::function<void(std::string_view)>& style_line = nullptr);

#endif
