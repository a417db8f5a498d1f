// One line shaped: itemized (text/shaping/itemizer.h: runs by direction,
// script and face), a paragraph in a box broken into lines, and each run
// shaped by HarfBuzz in its face with the whole line as its context. A
// wrapped line's run is cut from the paragraph shaped whole (shaped once to
// find its breaks) where HarfBuzz marks the cut safe to break: shaping it
// anew would give the same glyphs. The
// run's own thread and the shaping thread (text/shaping/shaping_thread.h)
// shape lines the same way through it.
#ifndef ZELK_TEXT_SHAPING_LINE_SHAPER_H
#define ZELK_TEXT_SHAPING_LINE_SHAPER_H

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/paragraph_settings.h"
#include "text/faces/face_set.h"
#include "text/faces/harfbuzz_font.h"
#include "text/shaping/itemizer.h"
#include "text/shaping/line_breaker.h"
#include "text/shaping/line_metrics.h"
#include "text/shaping/runs.h"
#include "text/shaping/shaped_text.h"


// How a line came out: set (shaped, and in its box), or why not.
enum class LineResult {
    kSet,
    kOutOfMemory,
    // HarfBuzz stopped growing a run at its own limit on glyphs: the font's
    // substitutions multiply the text beyond what it shapes.
    kPastTheShapersLimit,
    // A face the line needs could not be had (text/faces/face_set.h says
    // why).
    kFaceFailed,
    // A line set in a paragraph's box whose width (CHAR_OFFSET after every
    // cluster) passes what a width in font units holds: aligned against a
    // width cut short, it would stand elsewhere.
    kTooWideToMeasure,
};

// A run's shaping, as its line's result.
inline LineResult line_result_of(ShapedText::Result shaped) {
    switch (shaped) {
        case ShapedText::Result::kShaped: return LineResult::kSet;
        case ShapedText::Result::kOutOfMemory: return LineResult::kOutOfMemory;
        case ShapedText::Result::kPastTheShapersLimit: return LineResult::kPastTheShapersLimit;
    }
    return LineResult::kOutOfMemory;
}

class LineShaper {
public:
    // What the command line sets (`given`) holds for every run; the rest
    // comes from the text, and for rich text from the style of the
    // paragraph being set (`styles`). `faces`, `features` and `styles`
    // must outlive the shaper.
    LineShaper(FaceSet& faces, const RunProperties& given, const Paragraph& paragraph = {},
               const ParagraphStyles* styles = nullptr);

    // Shapes `line` (well-formed UTF-8): gives `begin` the line's metrics,
    // then each run in visual order to `take(start, end, glyphs, face,
    // raise)`: bytes [start, end) of the line, their glyphs (valid until
    // the next run is shaped), the face that drew them, and how far the run
    // is raised (first face's units) so that its baseline meets the line's.
    // Stops at the first run that could not be shaped, and says why.
    // A paragraph wrapped in a box gives each of its lines so, in turn;
    // their runs' bytes are the paragraph's.
    //
    // Nothing of a line is given before all of it is shaped: a line of
    // several runs is kept whole first, so that a run that cannot be shaped
    // leaves none of its line drawn; but with `runs_as_shaped`, for a caller
    // that keeps what it is given until the line is done (the shaping
    // thread's batches), and drops it when it is not.
    template <typename Begin, typename Take>
    LineResult shape(std::string_view line, Begin begin, Take take, bool runs_as_shaped = false) {
        const auto give_kept = [&] {
            for (const WrappedLine& wrapped : lines_) {
                begin(wrapped.metrics);
                for (std::size_t r = wrapped.first_run; r < wrapped.end_run; ++r) {
                    const KeptRun& run = kept_runs_[r];
                    take(run.start, run.end,
                         ShapedGlyphs{kept_infos_.data() + run.first_glyph, kept_positions_.data() + run.first_glyph,
                                      run.end_glyph - run.first_glyph},
                         run.face, run.raise);
                }
            }
            return LineResult::kSet;
        };
        if (styled() && styles_->serial() != shaping_serial_) {
            style_shaping_.clear();
            shaping_serial_ = styles_->serial();
        }
        if (paragraph_.in_box) {
            const LineResult result = shape_wrapped(line);
            return result != LineResult::kSet ? result : give_kept();
        }
        if (!items_.itemize(line, given_.direction)) return LineResult::kFaceFailed;
        if (items_.out_of_memory()) return LineResult::kOutOfMemory;
        // A marked-up line is kept whole either way: its runs take their
        // styles' features, language and letter spacing as they are kept.
        if (styled() || (items_.runs().size() > 1 && !runs_as_shaped)) {
            kept_runs_.clear();
            kept_infos_.clear();
            kept_positions_.clear();
            lines_.clear();
            const LineResult result = shape_and_keep(line, 0, line.size(), false, true, false);
            return result != LineResult::kSet ? result : give_kept();
        }
        begin(items_.metrics());
        for (const TextRun& run : items_.runs()) {
            RunProperties properties = given_;
            properties.direction = run.direction;
            if (properties.script == HB_SCRIPT_INVALID) properties.script = run.script;
            const ShapedText::Result result = glyphs_.shape(faces_.face(run.face).harfbuzz(), line.data(), line.size(),
                                                            run.start, run.end - run.start, properties);
            if (result != ShapedText::Result::kShaped) return line_result_of(result);
            take(run.start, run.end, glyphs_.glyphs(), run.face, items_.raise_of(run));
        }
        return LineResult::kSet;
    }

private:
    // A wrapped paragraph's lines, shaped and kept until the next one.
    struct KeptRun {
        std::size_t start;
        std::size_t end;
        std::size_t first_glyph;
        std::size_t end_glyph;
        unsigned face;
        int32_t raise;
        hb_direction_t direction;
        hb_script_t script;
        uint32_t style;
    };
    struct WrappedLine {
        std::size_t start;  // bytes of the paragraph
        std::size_t end;
        bool hyphen;        // broken inside a word: a hyphen ends it
        std::size_t first_run;  // in kept_runs_
        std::size_t end_run;
        LineMetrics metrics;
        // Of the paragraph's last line's width, the white character it
        // ends with, which the box need not hold (Pango counts it where it
        // aligns the line alone).
        int64_t hanging = 0;
    };
    LineResult shape_wrapped(std::string_view paragraph);
    // A line's tabs as Pango sets them in a paragraph, either way: no
    // glyph, and as wide as takes the pen to the first tab stop at least a
    // space on; the stops stand every eight spaces of the first face. The
    // line's width and trailing white space change with them.
    void stop_tabs(std::string_view paragraph, std::size_t first_run, std::size_t visible_end, int64_t& advance,
                   int64_t& trailing);
    double space_advance(const WrappedLine& line, std::string_view paragraph, std::size_t visible_end) const;
    // A line justified between its clusters, as Pango justifies it: the
    // clusters of its runs, shaped again character by character, that
    // take a share, each beginning where a cursor stops
    // (text/shaping/cursor_stops.h), with a width and before
    // `visible_end`; their first glyphs flagged (kStartsShare), the glyphs
    // of the others too (kHalfShare), and `clusters` their count.
    ShapedText::Result share_out_clusters(const WrappedLine& line, std::string_view paragraph, bool hyphen,
                                          std::size_t last_character, std::size_t visible_end, uint64_t& clusters);
    // Whether the paragraph, shaped whole, changes face at byte `at`:
    // there, as where its runs meet, Pango's items meet.
    bool faces_meet_at(std::size_t at) const;
    // The run of the paragraph shaped whole that holds byte `byte`, or none.
    const KeptRun* whole_run_at(std::size_t byte) const;
    // The hyphen face `face` draws: U+2010, else U+002D; 0 where it has
    // neither.
    char32_t hyphen_in(unsigned face) const;
    // A cluster of several characters (a ligature, a conjunct) measured as
    // Pango measures it, each character an even share of its advance, and
    // a line let break between them, where Unicode lets it.
    void spread_over_characters(std::string_view paragraph);
    // How far apart a line's tab stops stand: eight of the first face's
    // spaces, as Pango sets them.
    double tab_stops() const;
    // The last line kept, taken back: its runs and glyphs.
    void drop_last_line();
    // The advance of the hyphen a word broken inside a run of `face` ends
    // with, found once per face.
    ShapedText::Result hyphen_advance_in(unsigned face, int32_t& advance);
    // Keeps `glyphs`, shaped for `run`, as a run of the line; adds their
    // advances to the line's width (`advance`) or its trailing white space
    // (`trailing`), and their clusters to `clusters` where given. Glyphs
    // shaped anew (`fresh`; not cut from the paragraph's, which have it)
    // take their style's letter spacing.
    void keep(std::string_view paragraph, const ShapedGlyphs& glyphs, const TextRun& run,
              const RunProperties& properties, std::size_t visible_end, int64_t& advance, int64_t& trailing,
              uint64_t* clusters, bool fresh = true);
    // Whether the paragraph being set is marked up.
    bool styled() const { return styles_ != nullptr && styles_->styled(); }
    // The glyphs of `run` kept from `first` on spaced `spacing` apart.
    void space_letters(std::string_view paragraph, const TextRun& run, std::size_t first, int64_t spacing);
    // The letter spacing of a marked-up run of `style`, in the first face's
    // units.
    int64_t letter_spacing_of(uint32_t style) const;
    // How a run of `direction`, `script` and `style` is shaped: as the
    // command line says, in its style's language and with its features
    // after the command line's (and no ligatures where its letters are
    // spaced, as Pango shapes them).
    RunProperties properties_of(hb_direction_t direction, hb_script_t script, uint32_t style);
    // The letter spacing of the line's runs at its ends taken off, as
    // Pango trims it: none before its first cluster, none after its last.
    void trim_letter_spacing(const WrappedLine& line, int64_t& advance);
    // Shapes the itemized runs of `paragraph` and keeps them; the line's box
    // from them.
    LineResult shape_and_keep(std::string_view paragraph, std::size_t start, std::size_t end, bool hyphen, bool last,
                              bool right_to_left);
    // The glyphs of a line's run (shaped as `script`) cut from the run of
    // the paragraph, shaped whole, that holds it, where HarfBuzz says a cut
    // there gives what shaping the run anew would: each end of the run that
    // cuts the paragraph's run falls at the start of a cluster it marks safe
    // to break. False where the run must be shaped anew.
    bool cut_from_paragraph(const TextRun& run, hb_script_t script, ShapedGlyphs& glyphs) const;
    std::vector<double> before_;  // the paragraph's advance before each byte
    std::vector<bool> cluster_start_;
    std::vector<KeptRun> kept_runs_;
    // The letter spacing the last line kept had trimmed at its ends.
    struct Trim {
        std::size_t glyph;
        int32_t offset;
        int32_t advance;
    };
    std::vector<Trim> trims_;
    // The features and language of each style of the markup being set.
    struct StyleShaping {
        std::vector<hb_feature_t> features;
        hb_language_t language;
    };
    std::unordered_map<uint32_t, StyleShaping> style_shaping_;
    uint64_t shaping_serial_ = 0;  // the markup they are of (MarkedText::serial)
    std::vector<hb_glyph_info_t> kept_infos_;
    std::vector<std::size_t> logical_order_;  // a line's kept glyphs by cluster, for its tabs
    std::vector<hb_glyph_position_t> kept_positions_;
    std::vector<WrappedLine> lines_;
    // The paragraph shaped whole, while its lines are shaped: their runs
    // are cut from it where they can be.
    std::vector<KeptRun> whole_runs_;
    std::vector<std::size_t> whole_by_start_;  // whole_runs_'s indices, by their start
    std::vector<int32_t> hyphens_;             // per byte of a paragraph of several faces: LineBreaker's
    std::vector<int32_t> hyphen_advances_;     // per face, or -1 where not yet found
    std::vector<hb_glyph_info_t> whole_infos_;
    std::vector<hb_glyph_position_t> whole_positions_;
    bool cut_lines_from_whole_ = false;
    FaceSet& faces_;
    RunProperties given_;
    Paragraph paragraph_;
    const ParagraphStyles* styles_;
    Itemizer items_;
    LineBreaker breaker_;
    ShapedText glyphs_;
};

#endif
