// One line shaped: cut into runs (FriBiDi's levels and the scripts, or the
// whole line in the direction given for vertical text), long sequences of
// marks cut, runs cut again where the face that draws them changes (a
// character the first face lacks, from a font that has it), and each run
// shaped by HarfBuzz in its face with the whole line as its context. The
// run's own thread and the shaping thread (text/shaping/shaping_thread.h)
// shape lines the same way through it.
#ifndef ZELK_TEXT_SHAPING_LINE_SHAPER_H
#define ZELK_TEXT_SHAPING_LINE_SHAPER_H

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/faces/face_set.h"
#include "text/faces/harfbuzz_font.h"

#include <hb-ot.h>
#include "text/shaping/runs.h"
#include "text/shaping/shaped_text.h"

// How tall a line is, in the first face's units: its faces' largest
// ascender and lowest descender (the first face's gap between lines), and
// whether a face besides the first draws on it.
struct LineMetrics {
    int32_t ascender = 0;
    int32_t descender = 0;
    int32_t line_gap = 0;
    bool other_faces = false;
};

class LineShaper {
public:
    // What the command line sets (`given`) holds for every run; the rest
    // comes from the text. `faces` and `features` must outlive the shaper.
    LineShaper(FaceSet& faces, const RunProperties& given);

    // Shapes `line` (well-formed UTF-8): gives `begin` the line's metrics,
    // then each run in visual order to `take(start, end, glyphs, face,
    // raise)`: bytes [start, end) of the line, their glyphs (valid until
    // the next run is shaped), the face that drew them, and how far the run
    // is raised (first face's units) so that its baseline meets the line's.
    // Stops at the first run that could not be shaped, and says why.
    template <typename Begin, typename Take>
    ShapedText::Result shape(std::string_view line, Begin begin, Take take) {
        if (!cut(line)) return ShapedText::Result::kFaceFailed;
        begin(metrics_);
        for (const TextRun& run : runs_) {
            RunProperties properties = given_;
            properties.direction = run.direction;
            if (properties.script == HB_SCRIPT_INVALID) properties.script = run.script;
            const ShapedText::Result result = glyphs_.shape(faces_.face(run.face).harfbuzz(), line.data(), line.size(),
                                                            run.start, run.end - run.start, properties);
            if (result != ShapedText::Result::kShaped) return result;
            take(run.start, run.end, glyphs_.glyphs(), run.face, metrics_.other_faces ? raise_of(run) : 0);
        }
        return ShapedText::Result::kShaped;
    }

private:
    // runs_ and metrics_ of `line`; false when a face could not be had.
    bool cut(std::string_view line);
    // Cuts runs_ where the face that draws their clusters changes.
    bool cut_by_face(std::string_view line, bool plain_ascii);
    // The face of the cluster in cluster_.
    unsigned face_of_cluster();
    // How far `run` is raised on a line that several faces draw: the
    // line's dominant baseline (that of the script of its first run, as
    // its face places it) less the same baseline in the run's face and
    // script, as Pango aligns runs of several fonts. HarfBuzz makes up a
    // baseline a face's BASE table lacks.
    int32_t raise_of(const TextRun& run) const;
    int32_t baseline_of(const TextRun& run, hb_ot_layout_baseline_tag_t tag) const;

    FaceSet& faces_;
    RunProperties given_;
    bool vertical_;
    FaceExtents first_extents_;
    RunSplitter splitter_;
    std::vector<TextRun> runs_;
    std::vector<TextRun> pieces_;
    std::vector<char32_t> cluster_;
    std::unordered_map<char32_t, unsigned> face_of_;  // this shaper's own: no lock
    LineMetrics metrics_;
    ShapedText glyphs_;
};

#endif
