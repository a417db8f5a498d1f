#include "text/shaping/line_shaper.h"

#include <algorithm>
#include <cmath>

#include "text/input/utf8.h"
#include "text/shaping/cursor_stops.h"

namespace {

// A letter spacing in Pango's two halves: the smaller before a cluster, the
// rest after it.
struct SpacingHalves {
    int32_t left;
    int32_t right;
};

SpacingHalves halves_of(int64_t spacing) {
    return {static_cast<int32_t>(spacing / 2), static_cast<int32_t>(spacing - spacing / 2)};
}

}  // namespace

LineShaper::LineShaper(FaceSet& faces, const RunProperties& given, const Paragraph& paragraph,
                       const ParagraphStyles* styles)
    : faces_(faces),
      given_(given),
      paragraph_(paragraph),
      styles_(styles),
      items_(faces, given, styles),
      breaker_(faces, paragraph) {
    breaker_.take_styles_from(styles);
}

double LineShaper::tab_stops() const {
    hb_font_t* first = faces_.face(0).harfbuzz().font();
    hb_codepoint_t space = 0;
    const int64_t tab = hb_font_get_nominal_glyph(first, ' ', &space) ? 8 * int64_t{hb_font_get_glyph_h_advance(first, space)}
                                                                        : 0;
    // A face without a space (or with one of no width) has stops 50
    // points apart in Pango: here half an em.
    return tab > 0 ? static_cast<double>(tab) : faces_.face(0).scale() / 2.0;
}

void LineShaper::stop_tabs(std::string_view paragraph, std::size_t first_run, std::size_t visible_end,
                           int64_t& advance, int64_t& trailing) {
    const double stops = tab_stops();
    // Each tab's stop is measured from the line's start in the order of
    // the text, whichever way its runs stand: the line's glyphs are walked
    // by cluster.
    logical_order_.clear();
    for (std::size_t r = first_run; r < kept_runs_.size(); ++r) {
        for (std::size_t i = kept_runs_[r].first_glyph; i < kept_runs_[r].end_glyph; ++i) logical_order_.push_back(i);
    }
    std::stable_sort(logical_order_.begin(), logical_order_.end(),
                     [this](std::size_t a, std::size_t b) { return kept_infos_[a].cluster < kept_infos_[b].cluster; });
    double pen = 0;
    for (std::size_t k = 0; k < logical_order_.size(); ++k) {
        hb_glyph_info_t& info = kept_infos_[logical_order_[k]];
        hb_glyph_position_t& position = kept_positions_[logical_order_[k]];
        if (info.cluster < paragraph.size() && paragraph[info.cluster] == '\t') {
            const auto width = static_cast<int32_t>(std::min<double>(std::llround(tab_width_at(pen, stops)), INT32_MAX));
            (info.cluster >= visible_end ? trailing : advance) += int64_t{width} - position.x_advance;
            position.x_advance = width;
            position.x_offset = 0;
            info.codepoint = kEmptyGlyph;
        }
        pen += position.x_advance;
        if (k + 1 == logical_order_.size() || kept_infos_[logical_order_[k + 1]].cluster != info.cluster) {
            pen += paragraph_.char_offset;
        }
    }
}

double LineShaper::space_advance(const WrappedLine& line, std::string_view paragraph, std::size_t visible_end) const {
    double advance = 0;
    for (std::size_t r = line.first_run; r < kept_runs_.size(); ++r) {
        const bool fine = faces_.face(kept_runs_[r].face).harfbuzz().position_shift() > 0;
        for (std::size_t i = kept_runs_[r].first_glyph; i < kept_runs_[r].end_glyph; ++i) {
            const std::size_t cluster = kept_infos_[i].cluster;
            if (cluster < visible_end && justified_at(paragraph, cluster) && kept_positions_[i].x_advance != 0) {
                advance += kept_positions_[i].x_advance +
                           static_cast<double>(x_advance_fraction_of(kept_infos_[i], fine));
            }
        }
    }
    return advance;
}

ShapedText::Result LineShaper::share_out_clusters(const WrappedLine& line, std::string_view paragraph, bool hyphen,
                                                   std::size_t last_character, std::size_t visible_end,
                                                   uint64_t& clusters) {
    clusters = 0;
    for (std::size_t r = line.first_run; r < kept_runs_.size(); ++r) {
        const KeptRun& run = kept_runs_[r];
        // Pango's clusters are its characters' (it shapes at HarfBuzz's
        // character level): each run shaped so again, to find them. Where
        // that gives other glyphs, the run's own clusters serve.
        const hb_glyph_info_t* by_character = nullptr;
        if (run.start != run.end) {
            RunProperties properties = properties_of(run.direction, run.script, run.style);
            properties.script = run.script;
            properties.character_clusters = true;
            const bool hyphenated = hyphen && run.end == line.end;
            const char32_t own_hyphen = !hyphenated ? 0 : run.face == 0 ? breaker_.hyphen() : hyphen_in(run.face);
            const ShapedText::Result result =
                glyphs_.shape(faces_.face(run.face).harfbuzz(), paragraph.data(), paragraph.size(), run.start,
                              run.end - run.start, properties, own_hyphen, last_character);
            if (result != ShapedText::Result::kShaped) return result;
            const ShapedGlyphs glyphs = glyphs_.glyphs();
            if (glyphs.length == run.end_glyph - run.first_glyph) by_character = glyphs.infos;
        }
        const auto cluster_of = [&](std::size_t i) {
            return by_character != nullptr ? by_character[i - run.first_glyph].cluster : kept_infos_[i].cluster;
        };
        // A cluster that begins where a cursor stops and has a width takes
        // a share; the glyphs of one that does not (a mark, a zero-width
        // non-joiner after its letter) stand after half of the share of
        // the cluster before them, where one is.
        for (std::size_t i = run.first_glyph; i < run.end_glyph;) {
            const uint32_t cluster = cluster_of(i);
            std::size_t e = i;
            int64_t width = 0;
            for (; e < run.end_glyph && cluster_of(e) == cluster; ++e) width += kept_positions_[e].x_advance;
            if (width != 0 && cluster < visible_end && cursor_stops_at(paragraph, cluster)) {
                kept_infos_[i].mask |= kStartsShare;
                ++clusters;
            } else {
                for (std::size_t k = i; k < e; ++k) kept_infos_[k].mask |= kHalfShare;
            }
            i = e;
        }
    }
    return ShapedText::Result::kShaped;
}

ShapedText::Result LineShaper::hyphen_advance_in(unsigned face, int32_t& advance) {
    if (face >= hyphen_advances_.size()) hyphen_advances_.resize(face + 1, -1);
    if (hyphen_advances_[face] < 0) {
        const char32_t hyphen = hyphen_in(face);
        int32_t found = static_cast<int32_t>(breaker_.hyphen_advance());
        if (hyphen != 0) {
            RunProperties properties = given_;
            properties.direction = HB_DIRECTION_LTR;
            const ShapedText::Result result =
                glyphs_.shape(faces_.face(face).harfbuzz(), "", 0, 0, 0, properties, hyphen, 0);
            if (result != ShapedText::Result::kShaped) return result;
            const ShapedGlyphs glyphs = glyphs_.glyphs();
            if (glyphs.length > 0) found = glyphs.positions[0].x_advance;
        }
        hyphen_advances_[face] = std::max(found, 0);
    }
    advance = hyphen_advances_[face];
    return ShapedText::Result::kShaped;
}

char32_t LineShaper::hyphen_in(unsigned face) const {
    hb_font_t* font = faces_.face(face).harfbuzz().font();
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(font, 0x2010, &glyph)) return 0x2010;
    if (hb_font_get_nominal_glyph(font, 0x2D, &glyph)) return 0x2D;
    return 0;
}

RunProperties LineShaper::properties_of(hb_direction_t direction, hb_script_t script, uint32_t style) {
    RunProperties properties = given_;
    properties.direction = direction;
    if (properties.script == HB_SCRIPT_INVALID) properties.script = script;
    if (!styled()) return properties;
    auto [known, added] = style_shaping_.try_emplace(style);
    StyleShaping& shaping = known->second;
    if (added) {
        const TextStyle& text_style = styles_->style(style);
        if (given_.features != nullptr) shaping.features = *given_.features;
        if (text_style.letter_spacing != 0) {
            for (const char* off : {"-liga", "-clig", "-dlig"}) {
                hb_feature_t feature;
                if (hb_feature_from_string(off, -1, &feature)) shaping.features.push_back(feature);
            }
        }
        // Pango passes each of the markup's settings to HarfBuzz, and
        // passes over one HarfBuzz cannot read.
        const std::string& list = text_style.features;
        for (std::size_t start = 0; start < list.size();) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            hb_feature_t feature;
            if (end > start && hb_feature_from_string(list.data() + start, static_cast<int>(end - start), &feature)) {
                shaping.features.push_back(feature);
            }
            start = end + 1;
        }
        shaping.language = text_style.language.empty()
                               ? given_.language
                               : hb_language_from_string(text_style.language.data(),
                                                         static_cast<int>(text_style.language.size()));
    }
    properties.features = &shaping.features;
    properties.language = shaping.language;
    // Letters spaced as Pango spaces them: at every cluster of a single
    // character (a vowel sign apart from its consonant), which HarfBuzz
    // gives at its character level.
    properties.character_clusters = styles_->style(style).letter_spacing != 0;
    return properties;
}

int64_t LineShaper::letter_spacing_of(uint32_t style) const {
    if (!styled()) return 0;
    const double spacing = styles_->style(style).letter_spacing * faces_.face(0).scale();
    return std::llround(std::clamp(spacing, -1e9, 1e9));
}

void LineShaper::space_letters(std::string_view paragraph, const TextRun& run, std::size_t first, int64_t spacing) {
    // As Pango spaces a run's letters (shaped at HarfBuzz's character
    // level): half before and half after each cluster that begins where a
    // cursor stops, but before the run's first and after its last; then
    // half at either end of the run, which a line's ends take off again.
    const auto [left, right] = halves_of(spacing);
    const std::size_t end = kept_infos_.size();
    if (first == end) return;
    const bool backward = HB_DIRECTION_IS_BACKWARD(run.direction);
    const uint32_t first_character = static_cast<uint32_t>(run.start);
    uint32_t last_character = first_character;
    for (std::size_t i = first; i < end; ++i) last_character = std::max(last_character, kept_infos_[i].cluster);
    for (std::size_t i = first; i < end;) {
        std::size_t e = i;
        const uint32_t cluster = kept_infos_[i].cluster;
        while (e < end && kept_infos_[e].cluster == cluster) ++e;
        if (cluster < paragraph.size() && cursor_stops_at(paragraph, cluster)) {
            // Before and after in the order of the text: right and left of
            // it in a right-to-left run.
            const bool before = cluster != first_character;
            const bool after = cluster != last_character;
            if (backward ? after : before) {
                kept_positions_[i].x_offset += backward ? right : left;
                kept_positions_[i].x_advance += backward ? right : left;
            }
            if (backward ? before : after) kept_positions_[e - 1].x_advance += backward ? left : right;
        } else if (kept_positions_[i].x_advance == 0) {
            // A mark of no width in a cluster of its own (no cursor stops
            // before it) stays over its letter, as Pango moves it back by
            // the room added after the letter.
            kept_positions_[i].x_offset += backward ? left : -right;
        }
        i = e;
    }
    kept_positions_[first].x_offset += left;
    kept_positions_[first].x_advance += left;
    kept_positions_[end - 1].x_advance += right;
}

void LineShaper::keep(std::string_view paragraph, const ShapedGlyphs& glyphs, const TextRun& run,
                      const RunProperties& properties, std::size_t visible_end, int64_t& advance, int64_t& trailing,
                      uint64_t* clusters, bool fresh) {
    const std::size_t first = kept_infos_.size();
    kept_infos_.insert(kept_infos_.end(), glyphs.infos, glyphs.infos + glyphs.length);
    kept_positions_.insert(kept_positions_.end(), glyphs.positions, glyphs.positions + glyphs.length);
    const int64_t spacing = fresh ? letter_spacing_of(run.style) : 0;
    if (spacing != 0) space_letters(paragraph, run, first, spacing);
    for (std::size_t i = 0; i < glyphs.length; ++i) {
        kept_infos_[first + i].mask &= ~(kStartsShare | kHalfShare);  // HarfBuzz's own use of the bits
        const bool behind = glyphs.infos[i].cluster >= visible_end;
        (behind ? trailing : advance) += kept_positions_[first + i].x_advance;
        if (clusters != nullptr && !behind &&
            (i + 1 == glyphs.length || glyphs.infos[i + 1].cluster != glyphs.infos[i].cluster)) {
            ++*clusters;
        }
    }
    kept_runs_.push_back({run.start, run.end, first, kept_infos_.size(), run.face, items_.raise_of(run),
                          properties.direction, properties.script, run.style});
}

void LineShaper::trim_letter_spacing(const WrappedLine& line, int64_t& advance) {
    trims_.clear();
    if (line.first_run == line.end_run) return;
    const KeptRun& first = kept_runs_[line.first_run];
    const KeptRun& last = kept_runs_[line.end_run - 1];
    const int64_t first_spacing = letter_spacing_of(first.style);
    if (first_spacing != 0 && first.first_glyph < first.end_glyph) {
        const int32_t left = halves_of(first_spacing).left;
        kept_positions_[first.first_glyph].x_offset -= left;
        kept_positions_[first.first_glyph].x_advance -= left;
        advance -= left;
        trims_.push_back({first.first_glyph, left, left});
    }
    const int64_t last_spacing = letter_spacing_of(last.style);
    if (last_spacing != 0 && last.first_glyph < last.end_glyph) {
        const int32_t right = halves_of(last_spacing).right;
        kept_positions_[last.end_glyph - 1].x_advance -= right;
        advance -= right;
        trims_.push_back({last.end_glyph - 1, 0, right});
    }
}

LineResult LineShaper::shape_and_keep(std::string_view paragraph, std::size_t start, std::size_t end, bool hyphen,
                                      bool last, bool right_to_left) {
    WrappedLine line{start, end, hyphen, kept_runs_.size(), kept_runs_.size(), items_.metrics()};
    std::size_t last_character = end;
    while (hyphen && last_character > start && is_continuation_byte(paragraph[last_character - 1])) --last_character;
    if (last_character > start) --last_character;
    // The white space a wrapped line hangs past its width, as Pango lets
    // it: the one white character it was broken after. The paragraph's
    // last line keeps all of its own.
    const std::size_t visible_end = paragraph_.trailing_counts || last ? end : hanging_white_start(paragraph, start, end);
    int64_t advance = 0;
    int64_t trailing = 0;
    uint64_t clusters = 0;
    for (const TextRun& run : items_.runs()) {
        const RunProperties properties = properties_of(run.direction, run.script, run.style);
        // The hyphen of a word broken at the line's end, with the word's
        // last character, from the run's face where it has one, else
        // from the first face, shaped apart.
        const bool hyphenated = hyphen && run.end == end;
        const char32_t own_hyphen = !hyphenated ? 0 : run.face == 0 ? breaker_.hyphen() : hyphen_in(run.face);
        ShapedGlyphs glyphs{};
        if (hyphenated || !cut_lines_from_whole_ || !cut_from_paragraph(run, properties.script, glyphs)) {
            const ShapedText::Result result =
                glyphs_.shape(faces_.face(run.face).harfbuzz(), paragraph.data(), paragraph.size(), run.start,
                              run.end - run.start, properties, own_hyphen, last_character);
            if (result != ShapedText::Result::kShaped) return line_result_of(result);
            glyphs = glyphs_.glyphs();
        }
        keep(paragraph, glyphs, run, properties, visible_end, advance, trailing, &clusters, glyphs.infos != nullptr &&
             (glyphs.infos < whole_infos_.data() || glyphs.infos >= whole_infos_.data() + whole_infos_.size()));
        if (hyphenated && own_hyphen == 0) {
            // After the word's last glyph: at the run's end, left of it
            // in a right-to-left run. Its cluster is that glyph's.
            const ShapedText::Result result = glyphs_.shape(faces_.face(0).harfbuzz(), paragraph.data(),
                                                            paragraph.size(), run.end, 0, properties,
                                                            breaker_.hyphen(), last_character);
            if (result != ShapedText::Result::kShaped) return line_result_of(result);
            TextRun apart = run;
            apart.face = 0;
            keep(paragraph, glyphs_.glyphs(), apart, properties, visible_end, advance, trailing, nullptr, false);
            if (HB_DIRECTION_IS_BACKWARD(run.direction)) std::swap(kept_runs_.back(), kept_runs_[kept_runs_.size() - 2]);
        }
    }
    line.end_run = kept_runs_.size();
    if (styled()) trim_letter_spacing(line, advance);
    if (paragraph_.wraps && paragraph.substr(start, end - start).find('\t') != std::string_view::npos) {
        stop_tabs(paragraph, line.first_run, visible_end, advance, trailing);
    }
    if (visible_end == end) {
        const std::size_t white = hanging_white_start(paragraph, start, end);
        for (std::size_t r = line.first_run; white < end && r < kept_runs_.size(); ++r) {
            for (std::size_t i = kept_runs_[r].first_glyph; i < kept_runs_[r].end_glyph; ++i) {
                if (kept_infos_[i].cluster >= white) line.hanging += kept_positions_[i].x_advance;
            }
        }
    }
    LineBox& box = line.metrics.box;
    box.wrapped = true;
    const double width = static_cast<double>(advance) + static_cast<double>(clusters) * paragraph_.char_offset;
    if (!(std::fabs(width) <= kFarthestUnits)) return LineResult::kTooWideToMeasure;
    box.width = static_cast<int64_t>(width);
    box.trailing = trailing;
    box.last = last;
    // A tab is an item of its own to Pango: a line that ends with one, or
    // before one, ends with an item too.
    const bool tab_meets = end > start && (paragraph[end - 1] == '\t' || (end < paragraph.size() && paragraph[end] == '\t'));
    box.ends_run = !last && (items_.runs_meet_at(end) || faces_meet_at(end) || tab_meets);
    box.right_to_left = right_to_left;
    box.visible_end = visible_end;
    if (paragraph_.justify) {
        box.space_advance = space_advance(line, paragraph, visible_end);
        if (box.space_advance <= 0) {
            // Between clusters, as Pango justifies a line without spaces.
            const ShapedText::Result result =
                share_out_clusters(line, paragraph, hyphen, last_character, visible_end, box.clusters);
            if (result != ShapedText::Result::kShaped) return line_result_of(result);
        }
    }
    lines_.push_back(line);
    return LineResult::kSet;
}

LineResult LineShaper::shape_wrapped(std::string_view paragraph) {
    kept_runs_.clear();
    kept_infos_.clear();
    kept_positions_.clear();
    lines_.clear();
    // The paragraph in one line, as it stands unwrapped: where it fits,
    // that is its one line.
    if (!items_.itemize(paragraph, given_.direction, true)) return LineResult::kFaceFailed;
    if (items_.out_of_memory()) return LineResult::kOutOfMemory;
    const hb_direction_t direction = items_.paragraph_direction();
    const bool right_to_left = direction == HB_DIRECTION_RTL && given_.direction != HB_DIRECTION_LTR;
    const LineResult whole = shape_and_keep(paragraph, 0, paragraph.size(), false, true, right_to_left);
    // A paragraph too wide to be measured whole is wider than any box
    // --width sets (its lines, each measured, are found below), but stays
    // unmeasured in a box that is never wrapped (INT64_MAX wide).
    const bool too_wide = whole == LineResult::kTooWideToMeasure;
    if (too_wide ? !paragraph_.wraps : whole != LineResult::kSet) return whole;
    if (!too_wide && (!paragraph_.wraps || lines_.back().metrics.box.width <= paragraph_.width)) {
        return LineResult::kSet;
    }
    // Else the advance of every cluster, where it begins, with the char
    // offset after it, to find where its lines end.
    items_.keep_faces_for_lines();
    whole_runs_.swap(kept_runs_);
    whole_infos_.swap(kept_infos_);
    whole_positions_.swap(kept_positions_);
    // Its lines are cut from it, and measured, with letter spacing at the
    // paragraph's ends as inside it: each line trims its own.
    for (const Trim& trim : trims_) {
        whole_positions_[trim.glyph].x_offset += trim.offset;
        whole_positions_[trim.glyph].x_advance += trim.advance;
    }
    trims_.clear();
    kept_runs_.clear();
    kept_infos_.clear();
    kept_positions_.clear();
    std::vector<double>& advance = before_;  // per byte first, summed below
    advance.assign(paragraph.size() + 1, 0.0);
    cluster_start_.assign(paragraph.size() + 1, false);
    for (std::size_t i = 0; i < whole_infos_.size(); ++i) {
        const std::size_t at = std::min<std::size_t>(whole_infos_[i].cluster, paragraph.size() - 1);
        if (!cluster_start_[at]) advance[at] += paragraph_.char_offset;
        cluster_start_[at] = true;
        // A tab's width depends on where its line starts: the breaker
        // measures it there.
        if (paragraph[at] != '\t') advance[at] += whole_positions_[i].x_advance;
    }
    spread_over_characters(paragraph);
    whole_by_start_.resize(whole_runs_.size());
    for (std::size_t i = 0; i < whole_runs_.size(); ++i) whole_by_start_[i] = i;
    std::sort(whole_by_start_.begin(), whole_by_start_.end(),
              [&](std::size_t a, std::size_t b) { return whole_runs_[a].start < whole_runs_[b].start; });
    // Summed: before_[i] is the advance of bytes [0, i).
    double sum = 0;
    for (std::size_t i = 0; i <= paragraph.size(); ++i) {
        const double here = advance[i];
        advance[i] = sum;
        sum += here;
    }
    // The hyphen a line broken inside a word would end with: its run's
    // face's, as wide as Pango measures it there.
    hyphens_.clear();
    if (std::any_of(whole_runs_.begin(), whole_runs_.end(), [](const KeptRun& run) { return run.face != 0; })) {
        hyphens_.assign(paragraph.size() + 1, static_cast<int32_t>(breaker_.hyphen_advance()));
        for (const KeptRun& run : whole_runs_) {
            if (run.face == 0) continue;
            int32_t advance = 0;
            const ShapedText::Result result = hyphen_advance_in(run.face, advance);
            if (result != ShapedText::Result::kShaped) return line_result_of(result);
            for (std::size_t i = run.start + 1; i <= run.end && i < hyphens_.size(); ++i) hyphens_[i] = advance;
        }
    }
    breaker_.stop_tabs_every(tab_stops());
    // The runs do not overlap: in the order of their starts, their ends
    // ascend too.
    std::vector<std::size_t> item_ends;
    item_ends.reserve(whole_runs_.size());
    for (const std::size_t i : whole_by_start_) item_ends.push_back(whole_runs_[i].end);
    breaker_.end_items_at(std::move(item_ends));
    if (!breaker_.prepare(paragraph)) return LineResult::kOutOfMemory;
    lines_.clear();
    cut_lines_from_whole_ = true;
    LineResult result = LineResult::kSet;
    // Line by line: each found from where the one before ended, so that a
    // line broken again costs that line alone.
    std::size_t start = 0;
    do {
        LineBreaker::Range line{};
        if (!breaker_.line_from(paragraph, before_, cluster_start_, hyphens_, start, SIZE_MAX, line)) {
            result = LineResult::kOutOfMemory;
            break;
        }
        for (;;) {
            if (!items_.itemize_line(paragraph, line.start, line.end)) {
                result = LineResult::kFaceFailed;
            } else if (items_.out_of_memory()) {
                result = LineResult::kOutOfMemory;
            } else {
                result = shape_and_keep(paragraph, line.start, line.end, line.hyphen, line.end >= paragraph.size(),
                                        right_to_left);
            }
            if (result != LineResult::kSet ||
                lines_.back().metrics.box.width - lines_.back().hanging <= paragraph_.width) {
                break;
            }
            // Shaped by itself the line is wider than the paragraph shaped
            // whole made it (a letter that joins the next takes another
            // form at the line's end, a tab stops further on): as Pango
            // does, the break before is tried.
            LineBreaker::Range earlier{};
            if (!breaker_.line_from(paragraph, before_, cluster_start_, hyphens_, start, line.end, earlier)) {
                result = LineResult::kOutOfMemory;
                break;
            }
            if (earlier.end >= line.end || earlier.end <= start) break;
            drop_last_line();
            line = earlier;
        }
        start = line.end;
    } while (result == LineResult::kSet && start < paragraph.size());
    cut_lines_from_whole_ = false;
    return result;
}

void LineShaper::spread_over_characters(std::string_view paragraph) {
    std::vector<double>& advance = before_;
    const std::size_t size = paragraph.size();
    std::size_t start = 0;
    while (start < size && !cluster_start_[start]) ++start;
    while (start < size) {
        // A soft hyphen takes no share: shaped by itself, as Pango shapes
        // each character, it is drawn as nothing (a mark after it is
        // merged into its cluster by HarfBuzz, a Khmer coeng with its
        // dotted circle).
        const auto soft_hyphen = [&](std::size_t i) {
            return i + 1 < size && paragraph[i] == '\xC2' && paragraph[i + 1] == '\xAD';
        };
        std::size_t end = start + 1;
        std::size_t characters = 1;
        std::size_t sharing = soft_hyphen(start) ? 0 : 1;
        for (; end < size && !cluster_start_[end]; ++end) {
            if (is_continuation_byte(paragraph[end])) continue;
            ++characters;
            if (!soft_hyphen(end)) ++sharing;
        }
        if (characters > 1 && sharing > 0) {
            const double share = (advance[start] - paragraph_.char_offset) / static_cast<double>(sharing);
            advance[start] = paragraph_.char_offset + (soft_hyphen(start) ? 0.0 : share);
            for (std::size_t i = start + 1; i < end; ++i) {
                if (is_continuation_byte(paragraph[i])) continue;
                advance[i] = soft_hyphen(i) ? 0.0 : share;
                cluster_start_[i] = true;
            }
        }
        start = end;
    }
}

void LineShaper::drop_last_line() {
    const WrappedLine& line = lines_.back();
    const std::size_t first_glyph =
        line.first_run < kept_runs_.size() ? kept_runs_[line.first_run].first_glyph : kept_infos_.size();
    kept_runs_.resize(line.first_run);
    kept_infos_.resize(first_glyph);
    kept_positions_.resize(first_glyph);
    lines_.pop_back();
}

const LineShaper::KeptRun* LineShaper::whole_run_at(std::size_t byte) const {
    // The paragraph's runs do not overlap: the one that holds the byte, if
    // any, is the last to start at or before it.
    const auto after = std::upper_bound(whole_by_start_.begin(), whole_by_start_.end(), byte,
                                        [&](std::size_t b, std::size_t i) { return b < whole_runs_[i].start; });
    return after == whole_by_start_.begin() ? nullptr : &whole_runs_[*(after - 1)];
}

bool LineShaper::faces_meet_at(std::size_t at) const {
    if (at == 0) return false;
    const KeptRun* before = whole_run_at(at - 1);
    const KeptRun* here = whole_run_at(at);
    if (before == nullptr || here == nullptr || here->start != at || at >= here->end) return false;
    return before->face != here->face;
}

bool LineShaper::cut_from_paragraph(const TextRun& run, hb_script_t script, ShapedGlyphs& glyphs) const {
    const KeptRun* held = whole_run_at(run.start);
    if (held == nullptr) return false;
    const KeptRun& whole = *held;
    if (run.end > whole.end || whole.face != run.face || whole.direction != run.direction || whole.script != script) {
        return false;
    }
    // Its glyphs' clusters rise along the run, or fall along a backward
    // one: those of bytes [run.start, run.end) stand together.
    const hb_glyph_info_t* first = whole_infos_.data() + whole.first_glyph;
    const hb_glyph_info_t* last = whole_infos_.data() + whole.end_glyph;
    const bool backward = HB_DIRECTION_IS_BACKWARD(run.direction);
    const auto before = [&](std::size_t at) {
        return [at, backward](const hb_glyph_info_t& info) { return backward ? info.cluster >= at : info.cluster < at; };
    };
    const hb_glyph_info_t* start = std::partition_point(first, last, before(backward ? run.end : run.start));
    const hb_glyph_info_t* end = std::partition_point(start, last, before(backward ? run.start : run.end));
    if (start == end) return false;
    // A glyph of the cluster that begins at `at`: a cut there is safe where
    // there is one and HarfBuzz does not mark it.
    const auto safe_cut_at = [&](std::size_t at) {
        const hb_glyph_info_t* glyph = backward ? (at == run.end ? start - 1 : end - 1) : (at == run.end ? end : start);
        if (glyph < first || glyph >= last || glyph->cluster != at) return false;
        return (hb_glyph_info_get_glyph_flags(glyph) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
    };
    if (run.start > whole.start && !safe_cut_at(run.start)) return false;
    if (run.end < whole.end && !safe_cut_at(run.end)) return false;
    const std::size_t offset = static_cast<std::size_t>(start - whole_infos_.data());
    glyphs = ShapedGlyphs{start, whole_positions_.data() + offset, static_cast<std::size_t>(end - start)};
    return true;
}

