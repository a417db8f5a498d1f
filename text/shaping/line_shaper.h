// One line shaped: cut into runs (FriBiDi's levels and the scripts, or the
// whole line in the direction given for vertical text), long sequences of
// marks cut, and each run shaped by HarfBuzz with the whole line as its
// context. The run's own thread and the shaping thread (text/shaping/shaping_thread.h)
// shape lines the same way through it.
#ifndef ZELK_TEXT_SHAPING_LINE_SHAPER_H
#define ZELK_TEXT_SHAPING_LINE_SHAPER_H

#include <string_view>
#include <vector>

#include "text/faces/harfbuzz_font.h"
#include "text/shaping/shaped_text.h"
#include "text/shaping/runs.h"

class LineShaper {
public:
    // What the command line sets (`given`) holds for every run; the rest
    // comes from the text. `features` must outlive the shaper.
    LineShaper(const HarfBuzzFont& harfbuzz, const RunProperties& given);

    // Shapes `line` (well-formed UTF-8), run after run in visual order,
    // giving each to `take(start, end, glyphs)`: bytes [start, end) of the
    // line and their glyphs, valid until the next run is shaped. Stops at
    // the first run HarfBuzz could not shape, and says why.
    template <typename Take>
    ShapedText::Result shape(std::string_view line, Take take) {
        cut(line);
        for (const TextRun& run : runs_) {
            RunProperties properties = given_;
            properties.direction = run.direction;
            if (properties.script == HB_SCRIPT_INVALID) properties.script = run.script;
            const ShapedText::Result result =
                glyphs_.shape(harfbuzz_, line.data(), line.size(), run.start, run.end - run.start, properties);
            if (result != ShapedText::Result::kShaped) return result;
            take(run.start, run.end, glyphs_.glyphs());
        }
        return ShapedText::Result::kShaped;
    }

private:
    void cut(std::string_view line);  // runs_ of `line`

    const HarfBuzzFont& harfbuzz_;
    RunProperties given_;
    bool vertical_;
    RunSplitter splitter_;
    std::vector<TextRun> runs_;
    ShapedText glyphs_;
};

#endif
