// A line itemized: cut into runs (FriBiDi's levels and the scripts, or the
// whole line in the direction given for vertical text), long sequences of
// marks cut, and runs cut again where the face that draws them changes (a
// character the first face lacks, from a font that has it), with the
// line's height from its faces and the raise of each run of another face.
// The line shaper (text/shaping/line_shaper.h) shapes the runs it gives.
#ifndef ZELK_TEXT_SHAPING_ITEMIZER_H
#define ZELK_TEXT_SHAPING_ITEMIZER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/faces/face_set.h"
#include "text/markup/paragraph_styles.h"
#include "text/shaping/line_metrics.h"
#include "text/shaping/runs.h"
#include "text/shaping/shaped_text.h"

#include <hb-ot.h>

class Itemizer {
public:
    // What the command line sets (`given`) holds for every run; `faces`
    // must outlive the itemizer. A marked-up text's runs are cut where
    // the style of the paragraph being set (`styles`) changes, and each
    // drawn by the faces its font and size ask for.
    Itemizer(FaceSet& faces, const RunProperties& given, const ParagraphStyles* styles = nullptr);

    // runs() and metrics() of `line`, a paragraph of direction `direction`
    // (invalid: from its text); false when a face could not be had. A
    // marked-up paragraph set in a box (`in_box`) is as tall as its runs
    // where they stand, as Pango sets it, the first face only where it
    // draws some of it.
    bool itemize(std::string_view line, hb_direction_t direction, bool in_box = false);
    // Bytes [start, end) of `paragraph`, itemized last, as one line of it:
    // runs() (their bytes the paragraph's) from the paragraph's levels and
    // scripts, reordered for the line alone (UAX #9, L1 and L2), as Pango
    // sets a wrapped line; and metrics().
    bool itemize_line(std::string_view paragraph, std::size_t start, std::size_t end);

    const std::vector<TextRun>& runs() const { return runs_; }
    const LineMetrics& metrics() const { return metrics_; }
    // FriBiDi could not have the memory it needs for the line.
    bool out_of_memory() const { return splitter_.out_of_memory(); }
    // The direction of the paragraph last itemized.
    hb_direction_t paragraph_direction() const { return splitter_.paragraph_direction(); }
    // Whether a line of the paragraph itemized last, broken at byte `at`,
    // ends with one of its runs.
    bool runs_meet_at(std::size_t at) const { return splitter_.runs_meet_at(at); }
    // The faces of the paragraph itemized last kept for the lines it is
    // broken into: each of their characters keeps its face (itemize_line).
    void keep_faces_for_lines();

    // How far `run` is raised on a line that several faces draw (0 on a
    // line the first face alone draws): the line's dominant baseline (that
    // of the script of its first run, as its face places it) less the same
    // baseline in the run's face and script, as Pango aligns runs of
    // several fonts. HarfBuzz makes up a baseline a face's BASE table lacks.
    // A marked-up run is raised by its rise and baseline shift too.
    int32_t raise_of(const TextRun& run) const {
        return (metrics_.other_faces ? raise_across_faces(run) : 0) + run.shift;
    }

private:
    // Cuts runs_ (bytes of `line`) where the face that draws their clusters
    // changes; `plain_ascii`: whether `line` is.
    bool cut_by_face(std::string_view line, bool plain_ascii);
    // The line's metrics from the faces cut by face: a line not wrapped is
    // as tall as the first face and every other one drawn on it; a line in
    // a box, as its runs where they stand.
    void measure_faces();
    // The extents of `run`'s face, stretched to its style's line height.
    FaceExtents extents_of(const TextRun& run) const;
    // A wrapped line's runs cut where the paragraph's faces change, each
    // piece the face it had in the paragraph.
    void cut_by_paragraph_faces();
    // by_text_: runs_'s indices in the order of the text (pieces_of_run_
    // sized for them).
    void runs_in_text_order();
    // The pieces cut, put in the order they are drawn, as the line's runs.
    void order_pieces();
    void measure_runs_where_they_stand();
    // The face of the cluster in cluster_ among the faces of list `list`;
    // false where the font list has a failure the cluster meets
    // (FaceSet::face_for).
    bool face_of_cluster(unsigned list, unsigned& face);
    // Whether the paragraph being set is marked up.
    bool styled() const { return styles_ != nullptr && styles_->styled(); }
    // runs_ cut where the paragraph's style changes, each piece its style;
    // the font list of each style the paragraph has (lists_of_styles_).
    // False where a style's font cannot be had.
    bool cut_by_style();
    // The font list `style` asks for at `scale` times its size.
    bool list_for(const TextStyle& style, double scale, unsigned& list);
    // The share of its size a superscript, subscript or small capitals
    // style (of `run`, after run `before` in the order of the text; none:
    // null) is drawn at.
    double font_scale(const TextStyle& style, const TextRun* before, const TextRun& run);
    // Each superscript's, subscript's and small capitals' run drawn by its
    // face at its share of the size; false where that face cannot be had.
    bool scale_fonts();
    // Each run's shift (TextRun::shift) from its style, the line taller
    // for runs raised.
    void shift_runs();
    int32_t raise_across_faces(const TextRun& run) const;
    int32_t baseline_of(const TextRun& run, hb_ot_layout_baseline_tag_t tag) const;
    // Baselines found, by face, script and tag: a line with runs of
    // several faces asks for the same ones run after run.
    struct BaselineKey {
        unsigned face;
        hb_script_t script;
        hb_ot_layout_baseline_tag_t tag;
        bool operator==(const BaselineKey& other) const {
            return face == other.face && script == other.script && tag == other.tag;
        }
    };
    struct BaselineKeyHash {
        std::size_t operator()(const BaselineKey& key) const {
            return std::hash<uint64_t>()((uint64_t{key.face} << 32 | key.script) ^ (uint64_t{key.tag} << 7));
        }
    };
    mutable std::unordered_map<BaselineKey, int32_t, BaselineKeyHash> baselines_;

    FaceSet& faces_;
    RunProperties given_;
    const ParagraphStyles* styles_;
    std::unordered_map<uint32_t, unsigned> lists_of_styles_;  // the font list of each style of the markup
    uint64_t lists_serial_ = 0;  // the markup they are of (MarkedText::serial)
    std::string base_family_;  // the first font's, for a style that names none
    // The baseline shift of each stretch of the paragraph (by its first
    // byte), as found where it begins; and whether a line of it, not the
    // paragraph whole, is itemized.
    std::unordered_map<std::size_t, double> stretch_shifts_;
    bool line_pass_ = false;
    bool vertical_;
    FaceExtents first_extents_;
    RunSplitter splitter_;
    std::vector<TextRun> runs_;
    std::vector<TextRun> pieces_;
    std::vector<std::size_t> by_text_;  // runs_' indices in the order of the text, while cut by face
    std::vector<std::pair<std::size_t, std::size_t>> pieces_of_run_;  // each run's pieces, while cut
    std::vector<TextRun> drawn_pieces_;  // the pieces in the order they are drawn, while cut
    std::vector<TextRun> paragraph_faces_;  // the paragraph itemized last, by face, in the order of the text
    std::size_t logical_first_ = 0;  // of runs_, cut by face: the first in the order of the text
    std::vector<char32_t> cluster_;
    std::unordered_map<uint64_t, unsigned> face_of_;  // list << 32 | code point: this itemizer's own, no lock
    // The same for ASCII, the most of most text, in a table: 128 faces a
    // list, kNotAsked until asked.
    static constexpr unsigned kNotAsked = ~0u - 1;
    std::vector<unsigned> ascii_faces_;
    // The face of ASCII character `c` among the faces of list `list`, as
    // face_of_cluster finds it.
    bool face_of_ascii(unsigned list, char32_t c, unsigned& face);
    LineMetrics metrics_;
};

#endif
