#include "text/shaping/widest_line.h"

#include <algorithm>

WidestLine measure_widest_line(LineReader& lines, FaceSet& faces, const RunProperties& given, const Paragraph& box,
                               const ParagraphStyles* styles, const std::function<void(std::string_view)>& style_line) {
    LineShaper measure(faces, given, box, styles);
    WidestLine widest;
    const LineReader::Read read = lines.check_whole_text([&](std::string_view line) {
        if (widest.result != LineResult::kSet) return;
        ++widest.line;
        if (style_line) style_line(line);
        widest.result = measure.shape(
            line, [&](const LineMetrics& metrics) { widest.width = std::max(widest.width, metrics.box.width); },
            [](std::size_t, std::size_t, const ShapedGlyphs&, unsigned, int32_t) {});
    });
    widest.measured = read == LineReader::Read::kEnd && widest.result == LineResult::kSet;
    return widest;
}
