#include "text/shaping/line_shaper.h"

#include <algorithm>
#include <cmath>

#include "text/input/utf8.h"

namespace {

// Whether `c` belongs to the cluster of the character before it, for the
// choice of its face: a mark, a joiner, a variation selector or an emoji
// modifier is drawn by the face of its base.
bool joins_cluster(char32_t c) {
    if (c < 0x300) return false;
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF)) {
        return true;
    }
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return false;
    }
}

// Whether `c` draws nothing visible (a space, a control, a format
// character): no face is chosen for it, as Pango chooses none; it stays
// in the face of the characters before it.
bool keeps_face(char32_t c) {
    if (c < 0x80) return c <= 0x20 || c == 0x7F;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR: return true;
        default: return false;
    }
}

}  // namespace

LineShaper::LineShaper(FaceSet& faces, const RunProperties& given, const Wrapping& wrapping)
    : faces_(faces),
      given_(given),
      vertical_(HB_DIRECTION_IS_VERTICAL(given.direction)),
      first_extents_(faces.face(0).extents()) {
    wrapping_ = wrapping;
    if (!wrapping_.on) return;
    hb_font_t* font = faces_.face(0).harfbuzz().font();
    hb_codepoint_t glyph = 0;
    hyphen_ = hb_font_get_nominal_glyph(font, 0x2010, &glyph) ? 0x2010 : 0x2D;
    if (hyphen_ == 0x2D) hb_font_get_nominal_glyph(font, 0x2D, &glyph);
    hyphen_advance_ = hb_font_get_glyph_h_advance(font, glyph);
}

namespace {

bool letter(char32_t c) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER: return true;
        default: return false;
    }
}

// Scripts whose words are not broken with a hyphen.
bool written_without_hyphens(char32_t c) {
    switch (hb_unicode_script(hb_unicode_funcs_get_default(), c)) {
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_HANGUL:
        case HB_SCRIPT_BOPOMOFO:
        case HB_SCRIPT_YI:
        case HB_SCRIPT_THAI:
        case HB_SCRIPT_LAO:
        case HB_SCRIPT_KHMER:
        case HB_SCRIPT_MYANMAR:
        case HB_SCRIPT_TIBETAN:
        case HB_SCRIPT_ARABIC:
        case HB_SCRIPT_HEBREW: return true;
        default: return false;
    }
}

}  // namespace

bool LineShaper::breaks_word(std::string_view paragraph, std::size_t at) const {
    if (at == 0 || at >= paragraph.size()) return false;
    if (std::binary_search(word_breaks_.begin(), word_breaks_.end(), at)) return false;
    std::size_t before = at - 1;
    while (before > 0 && is_continuation_byte(paragraph[before])) --before;
    std::size_t i = before;
    const char32_t previous = next_code_point(paragraph, i);
    i = at;
    const char32_t next = next_code_point(paragraph, i);
    return letter(previous) && letter(next) && !written_without_hyphens(previous) && !written_without_hyphens(next);
}

namespace {

// White space that ends a line without counting toward its width.
bool trailing_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool LineShaper::cut_range(std::string_view paragraph, std::size_t start, std::size_t end, hb_direction_t direction) {
    if (!cut(paragraph.substr(start, end - start), direction)) return false;
    for (TextRun& run : runs_) {
        run.start += start;
        run.end += start;
    }
    return true;
}

LineResult LineShaper::shape_and_keep(std::string_view paragraph, std::size_t start, std::size_t end, bool hyphen,
                                      bool last, bool right_to_left) {
    WrappedLine line{start, end, hyphen, kept_runs_.size(), kept_runs_.size(), metrics_};
    std::size_t last_character = end;
    while (hyphen && last_character > start && is_continuation_byte(paragraph[last_character - 1])) --last_character;
    if (last_character > start) --last_character;
    // The line's trailing white space: its glyphs' advances are not part
    // of its width.
    std::size_t visible_end = end;
    while (!wrapping_.trailing_counts && visible_end > start && trailing_space(paragraph[visible_end - 1])) {
        --visible_end;
    }
    int64_t advance = 0;
    int64_t trailing = 0;
    uint64_t clusters = 0;
    for (const TextRun& run : runs_) {
        RunProperties properties = given_;
        properties.direction = run.direction;
        if (properties.script == HB_SCRIPT_INVALID) properties.script = run.script;
        // The hyphen of a word broken at the line's end, with the word's
        // last character.
        const bool hyphenated = hyphen && run.end == end;
        const ShapedText::Result result =
            glyphs_.shape(faces_.face(run.face).harfbuzz(), paragraph.data(), paragraph.size(), run.start,
                          run.end - run.start, properties, hyphenated ? hyphen_ : 0, last_character);
        if (result != ShapedText::Result::kShaped) return line_result_of(result);
        const ShapedGlyphs glyphs = glyphs_.glyphs();
        const std::size_t first = kept_infos_.size();
        kept_infos_.insert(kept_infos_.end(), glyphs.infos, glyphs.infos + glyphs.length);
        kept_positions_.insert(kept_positions_.end(), glyphs.positions, glyphs.positions + glyphs.length);
        for (std::size_t i = 0; i < glyphs.length; ++i) {
            const bool behind = glyphs.infos[i].cluster >= visible_end;
            (behind ? trailing : advance) += glyphs.positions[i].x_advance;
            if (!behind && (i + 1 == glyphs.length || glyphs.infos[i + 1].cluster != glyphs.infos[i].cluster)) {
                ++clusters;
            }
        }
        kept_runs_.push_back({run.start, run.end, first, kept_infos_.size(), run.face,
                              metrics_.other_faces ? raise_of(run) : 0});
    }
    line.end_run = kept_runs_.size();
    LineBox& box = line.metrics.box;
    box.wrapped = true;
    const double width = static_cast<double>(advance) + static_cast<double>(clusters) * wrapping_.char_offset;
    if (!(std::fabs(width) <= kFarthestUnits)) return LineResult::kTooWideToMeasure;
    box.width = static_cast<int64_t>(width);
    box.trailing = trailing;
    box.last = last;
    box.right_to_left = right_to_left;
    box.visible_end = visible_end;
    for (std::size_t i = start; i < visible_end; ++i) {
        if (paragraph[i] == ' ') ++box.spaces;
    }
    lines_.push_back(line);
    return LineResult::kSet;
}

bool LineShaper::break_lines(std::string_view paragraph) {
    const std::size_t size = paragraph.size();
    lines_.clear();
    if (size == 0) {
        lines_.push_back({0, 0, false, 0, 0, {}});
        return true;
    }
    const bool words = wrapping_.mode != Wrapping::Mode::kCharacter;
    if (!breaks_.find(paragraph, LineBreaks::Kind::kWords, word_breaks_)) return false;
    if (!words && !breaks_.find(paragraph, LineBreaks::Kind::kCharacters, character_breaks_)) return false;
    bool characters_found = !words;
    const std::vector<std::size_t>& candidates = words ? word_breaks_ : character_breaks_;
    // The width of [start, end) without its trailing white space.
    const auto visible = [&](std::size_t start, std::size_t end) {
        if (breaks_word(paragraph, end)) return before_[end] - before_[start] + static_cast<double>(hyphen_advance_);
        while (end > start && trailing_space(paragraph[end - 1])) --end;
        return before_[end] - before_[start];
    };
    const double width = static_cast<double>(wrapping_.width);
    std::size_t start = 0;
    std::size_t k = 0;
    while (start < size) {
        std::size_t end = 0;
        for (; k < candidates.size(); ++k) {
            const std::size_t c = candidates[k];
            if (c <= start || (c < size && !cluster_start_[c])) continue;
            if (visible(start, c) > width) break;
            end = c;
        }
        if (end == 0) {
            // Nothing fits from `start`: the first word overflows, or
            // (word-char) is cut between its characters.
            while (k < candidates.size() && (candidates[k] <= start || (candidates[k] < size && !cluster_start_[candidates[k]]))) ++k;
            end = k < candidates.size() ? candidates[k] : size;
            if (wrapping_.mode == Wrapping::Mode::kWordThenCharacter) {
                if (!characters_found && !breaks_.find(paragraph, LineBreaks::Kind::kCharacters, character_breaks_)) {
                    return false;
                }
                characters_found = true;
                std::size_t cut = 0;
                auto g = std::upper_bound(character_breaks_.begin(), character_breaks_.end(), start);
                for (; g != character_breaks_.end() && *g <= end; ++g) {
                    if (*g < size && !cluster_start_[*g]) continue;
                    if (cut != 0 && visible(start, *g) > width) break;
                    cut = *g;
                }
                if (cut != 0) end = cut;
            }
        }
        lines_.push_back({start, end, breaks_word(paragraph, end), 0, 0, {}});
        start = end;
    }
    return true;
}

LineResult LineShaper::shape_wrapped(std::string_view paragraph) {
    kept_runs_.clear();
    kept_infos_.clear();
    kept_positions_.clear();
    lines_.clear();
    // The paragraph in one line, as it stands unwrapped: where it fits,
    // that is its one line.
    if (!cut(paragraph, given_.direction)) return LineResult::kFaceFailed;
    if (splitter_.out_of_memory()) return LineResult::kOutOfMemory;
    const hb_direction_t direction = splitter_.paragraph_direction();
    const bool right_to_left = direction == HB_DIRECTION_RTL && given_.direction != HB_DIRECTION_LTR;
    const LineResult whole = shape_and_keep(paragraph, 0, paragraph.size(), false, true, right_to_left);
    // A paragraph too wide to be measured whole is wider than any box
    // --width sets (its lines, each measured, are found below), but stays
    // unmeasured in a box that is never wrapped (INT64_MAX wide).
    const bool too_wide = whole == LineResult::kTooWideToMeasure;
    if (too_wide ? wrapping_.width == INT64_MAX : whole != LineResult::kSet) return whole;
    if (!too_wide && lines_.back().metrics.box.width <= wrapping_.width) return LineResult::kSet;
    // Else the advance of every cluster, where it begins, with the char
    // offset after it, to find where its lines end.
    before_.assign(paragraph.size() + 1, 0.0);
    cluster_start_.assign(paragraph.size() + 1, false);
    std::vector<double>& advance = before_;  // per byte first, summed below
    for (std::size_t i = 0; i < kept_infos_.size(); ++i) {
        const std::size_t at = std::min<std::size_t>(kept_infos_[i].cluster, paragraph.size() - 1);
        if (!cluster_start_[at]) advance[at] += wrapping_.char_offset;
        cluster_start_[at] = true;
        advance[at] += kept_positions_[i].x_advance;
    }
    kept_runs_.clear();
    kept_infos_.clear();
    kept_positions_.clear();
    // Summed: before_[i] is the advance of bytes [0, i).
    double sum = 0;
    for (std::size_t i = 0; i <= paragraph.size(); ++i) {
        const double here = advance[i];
        advance[i] = sum;
        sum += here;
    }
    if (!break_lines(paragraph)) return LineResult::kOutOfMemory;
    const std::vector<WrappedLine> ranges = lines_;
    lines_.clear();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!cut_range(paragraph, ranges[i].start, ranges[i].end, direction)) return LineResult::kFaceFailed;
        if (splitter_.out_of_memory()) return LineResult::kOutOfMemory;
        const LineResult result = shape_and_keep(paragraph, ranges[i].start, ranges[i].end, ranges[i].hyphen,
                                                         i + 1 == ranges.size(), right_to_left);
        if (result != LineResult::kSet) return result;
    }
    return LineResult::kSet;
}

bool LineShaper::cut(std::string_view line, hb_direction_t direction) {
    // Most lines are plain ASCII, which both steps pass quickly: asked once.
    const bool plain_ascii = is_ascii(line);
    if (vertical_) {
        // The direction of the whole line, as the command line sets it.
        runs_.assign(1, {0, line.size(), given_.direction, HB_SCRIPT_INVALID});
    } else {
        // A paragraph direction given, or taken from the line.
        splitter_.split(line, runs_, direction, plain_ascii);
    }
    cut_long_mark_sequences(line, runs_, plain_ascii);
    metrics_ = {first_extents_.ascender, first_extents_.descender, first_extents_.line_gap, false, {}};
    return !faces_.falls_back() || cut_by_face(line, plain_ascii);
}

unsigned LineShaper::face_of_cluster() {
    if (cluster_.size() == 1) {
        const char32_t c = cluster_[0];
        if (c < 128 && faces_.first_draws(c)) return 0;
        const auto known = face_of_.find(c);
        if (known != face_of_.end()) return known->second;
        const unsigned face = faces_.face_for(cluster_.data(), 1);
        if (!faces_.failed()) face_of_.emplace(c, face);
        return face;
    }
    return faces_.face_for(cluster_.data(), cluster_.size());
}

int32_t LineShaper::baseline_of(const TextRun& run, hb_ot_layout_baseline_tag_t tag) const {
    hb_script_t script = run.script != HB_SCRIPT_INVALID ? run.script : HB_SCRIPT_LATIN;
    if (given_.script != HB_SCRIPT_INVALID) script = given_.script;
    hb_tag_t script_tags[HB_OT_MAX_TAGS_PER_SCRIPT];
    hb_tag_t language_tags[HB_OT_MAX_TAGS_PER_LANGUAGE];
    unsigned script_count = HB_OT_MAX_TAGS_PER_SCRIPT;
    unsigned language_count = HB_OT_MAX_TAGS_PER_LANGUAGE;
    hb_ot_tags_from_script_and_language(script, given_.language, &script_count, script_tags, &language_count,
                                        language_tags);
    hb_position_t coordinate = 0;
    hb_ot_layout_get_baseline_with_fallback(faces_.face(run.face).harfbuzz().font(), tag, HB_DIRECTION_LTR,
                                            script_count > 0 ? script_tags[script_count - 1] : HB_OT_TAG_DEFAULT_SCRIPT,
                                            language_count > 0 ? language_tags[language_count - 1] : HB_TAG_NONE,
                                            &coordinate);
    return coordinate;
}

int32_t LineShaper::raise_of(const TextRun& run) const {
    if (vertical_ || runs_.empty()) return 0;
    const TextRun& first = runs_.front();
    hb_script_t script = first.script != HB_SCRIPT_INVALID ? first.script : HB_SCRIPT_LATIN;
    if (given_.script != HB_SCRIPT_INVALID) script = given_.script;
    const hb_ot_layout_baseline_tag_t tag = hb_ot_layout_get_horizontal_baseline_tag_for_script(script);
    return baseline_of(first, tag) - baseline_of(run, tag);
}

bool LineShaper::cut_by_face(std::string_view line, bool plain_ascii) {
    if (plain_ascii && std::all_of(line.begin(), line.end(), [this](char c) { return faces_.first_draws(c); })) {
        return true;
    }
    pieces_.clear();
    uint64_t used = 0;  // the faces drawn from, but the first
    // The face of the characters before, in the order of the text.
    unsigned current = 0;
    for (const TextRun& run : runs_) {
        const std::size_t first_piece = pieces_.size();
        std::size_t piece_start = run.start;
        unsigned piece_face = 0;
        for (std::size_t i = run.start; i < run.end;) {
            const std::size_t cluster_start = i;
            cluster_.assign(1, next_code_point(line, i));
            for (std::size_t next = i; next < run.end;) {
                const char32_t c = next_code_point(line, next);
                if (!joins_cluster(c)) break;
                cluster_.push_back(c);
                i = next;
            }
            const unsigned face = keeps_face(cluster_[0]) ? current : face_of_cluster();
            if (faces_.failed()) return false;
            current = face;
            if (face != piece_face && cluster_start > piece_start) {
                pieces_.push_back({piece_start, cluster_start, run.direction, run.script, piece_face});
                piece_start = cluster_start;
            }
            piece_face = face;
            if (face != 0) used |= uint64_t{1} << (face % 64);
        }
        pieces_.push_back({piece_start, run.end, run.direction, run.script, piece_face});
        // A right-to-left run's pieces stand right to left.
        if (run.direction == HB_DIRECTION_RTL) std::reverse(pieces_.begin() + first_piece, pieces_.end());
    }
    runs_.swap(pieces_);
    for (unsigned face = 1; face < FaceSet::kMostFaces; ++face) {
        if ((used >> face & 1) == 0) continue;
        const FaceExtents extents = faces_.face(face).extents();
        metrics_.ascender = std::max(metrics_.ascender, extents.ascender);
        metrics_.descender = std::min(metrics_.descender, extents.descender);
        metrics_.other_faces = true;
    }
    return true;
}
