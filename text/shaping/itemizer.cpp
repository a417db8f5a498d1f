#include "text/shaping/itemizer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "text/input/utf8.h"
#include "text/markup/span_font.h"
#include "text/shaping/character_classes.h"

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

// Whether `c` is one of the spaces Pango moves from a run's end to the
// next run: white space, and the vertical tab, which zelk has always
// moved with them.
bool is_space(char32_t c) { return c == '\v' || is_white_space(c); }

}  // namespace

namespace {

// A face's line height: ascender less descender, and its gap.
double height_of(const FaceExtents& extents) { return extents.ascender - extents.descender + extents.line_gap; }

}  // namespace

Itemizer::Itemizer(FaceSet& faces, const RunProperties& given, const ParagraphStyles* styles)
    : faces_(faces),
      given_(given),
      styles_(styles),
      vertical_(HB_DIRECTION_IS_VERTICAL(given.direction)),
      first_extents_(faces.face(0).extents()) {}

bool Itemizer::itemize_line(std::string_view paragraph, std::size_t start, std::size_t end) {
    const std::string_view line = paragraph.substr(start, end - start);
    const bool plain_ascii = is_ascii(line);
    // The paragraph's levels and scripts, reordered for this line alone.
    splitter_.split_line(start, end, runs_);
    cut_long_mark_sequences(paragraph, runs_, plain_ascii);
    metrics_ = {first_extents_.ascender, first_extents_.descender, first_extents_.line_gap, false, {},
                height_of(first_extents_)};
    if (!faces_.falls_back() && !styled()) return true;
    // Each character keeps the face it took in the paragraph, as Pango
    // chooses fonts for a paragraph before breaking it: spaces at a line's
    // edges take theirs from what stands beyond it. A paragraph the first
    // face draws alone has lines it draws alone.
    if (paragraph_faces_.empty()) return true;
    cut_by_paragraph_faces();
    line_pass_ = true;
    if (styled()) shift_runs();
    if (metrics_.other_faces) measure_runs_where_they_stand();
    return true;
}

bool Itemizer::itemize(std::string_view line, hb_direction_t direction, bool in_box) {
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
    metrics_ = {first_extents_.ascender, first_extents_.descender, first_extents_.line_gap, false, {},
                height_of(first_extents_)};
    paragraph_faces_.clear();
    stretch_shifts_.clear();
    line_pass_ = false;
    const bool styled = this->styled();
    if (styled && !cut_by_style()) return false;
    if (!faces_.falls_back() && !styled) return true;
    if (!cut_by_face(line, plain_ascii && !styled)) return false;
    if (styled && !scale_fonts()) return false;
    if (styled) shift_runs();
    if (metrics_.other_faces && styled && in_box) {
        measure_runs_where_they_stand();
    } else if (metrics_.other_faces) {
        measure_faces();
    }
    return true;
}

bool Itemizer::face_of_cluster(unsigned list, unsigned& face) {
    face = 0;
    if (cluster_.size() == 1) {
        const char32_t c = cluster_[0];
        if (list == 0 && c < 128 && faces_.first_draws(c)) return true;
        const uint64_t key = uint64_t{list} << 32 | c;
        const auto known = face_of_.find(key);
        if (known != face_of_.end()) {
            face = known->second;
            return true;
        }
        if (!faces_.face_for(list, cluster_.data(), 1, face)) return false;
        face_of_.emplace(key, face);
        return true;
    }
    return faces_.face_for(list, cluster_.data(), cluster_.size(), face);
}

bool Itemizer::face_of_ascii(unsigned list, char32_t c, unsigned& face) {
    const std::size_t at = std::size_t{list} * 128 + c;
    if (at >= ascii_faces_.size()) ascii_faces_.resize((std::size_t{list} + 1) * 128, kNotAsked);
    if (ascii_faces_[at] != kNotAsked) {
        face = ascii_faces_[at];
        return true;
    }
    cluster_.assign(1, c);
    if (!face_of_cluster(list, face)) return false;
    ascii_faces_[at] = face;
    return true;
}

bool Itemizer::cut_by_style() {
    // Each run cut where a style's stretch ends; a right-to-left run's
    // pieces stand right to left.
    pieces_.clear();
    for (const TextRun& run : runs_) {
        const std::size_t first = pieces_.size();
        for (std::size_t start = run.start; start < run.end;) {
            // To where the style changes how the text is shaped.
            const TextStyle& style = styles_->at(start);
            std::size_t end = std::min(styles_->stretch_end(start), run.end);
            while (end < run.end && shaped_alike(styles_->at(end), style)) {
                end = std::min(styles_->stretch_end(end), run.end);
            }
            TextRun piece = run;
            piece.start = start;
            piece.end = end;
            piece.style = styles_->style_at(start);
            pieces_.push_back(piece);
            start = end;
        }
        if (run.direction == HB_DIRECTION_RTL) {
            std::reverse(pieces_.begin() + static_cast<std::ptrdiff_t>(first), pieces_.end());
        }
    }
    runs_.swap(pieces_);
    // The font each run's style asks for: the first font's family where
    // it names none, its size, whether it falls back, the language it is
    // sorted for; asked once per style of a markup (a stream's line has
    // styles of its own).
    if (lists_serial_ != styles_->serial()) {
        lists_of_styles_.clear();
        lists_serial_ = styles_->serial();
    }
    for (TextRun& run : runs_) {
        const auto [asked, added] = lists_of_styles_.emplace(run.style, 0u);
        if (added && !list_for(styles_->style(run.style), 1, asked->second)) return false;
        run.list = asked->second;
    }
    return true;
}

bool Itemizer::scale_fonts() {
    // A superscript's, a subscript's or small capitals' run is drawn by
    // the face fallback chose for it at a share of its size, as Pango
    // scales an item's font: the share the face before the stretch (in the
    // order of the text, scaled itself where it was) gives in OS/2, or for
    // small capitals the run's own face's x-height to capital height.
    runs_in_text_order();
    const TextRun* before = nullptr;
    double scale = 1;
    for (const std::size_t r : by_text_) {
        TextRun& run = runs_[r];
        const TextStyle& style = styles_->style(run.style);
        if (style.font_scale != TextStyle::kNoScale) {
            if (before == nullptr || !shaped_alike(styles_->style(before->style), style)) {
                scale = font_scale(style, before, run);
            }
            // The share comes from a font's OS/2, which may say anything:
            // the size stays within what the markup may ask.
            const double size = std::clamp(faces_.face(run.face).size() * scale, 1.0 / 1000, 1000.0);
            if (!faces_.sized(run.face, size, run.face)) return false;
        }
        before = &run;
    }
    return true;
}

bool Itemizer::list_for(const TextStyle& style, double scale, unsigned& list) {
    FontListRequest request;
    if (style.sets_face) {
        if (base_family_.empty()) base_family_ = faces_.first_family();
        request.font_name = fontconfig_pattern(style, base_family_.empty() ? "sans-serif" : base_family_);
    }
    // A superscript's share comes from a font's OS/2, which may say
    // anything: the size stays within what the markup may ask.
    request.size = std::clamp(style.size * scale, 1.0 / 1000, 1000.0);
    request.fallback = style.fallback;
    request.language = style.language;
    request.slanted = style.sets_face && style.style != 0;
    request.bold = style.sets_face && style.weight >= 700;
    return faces_.list_for(request, list);
}

double Itemizer::font_scale(const TextStyle& style, const TextRun* before, const TextRun& run) {
    // Of the face before the run (none: Pango's 1/1.2), or for small
    // capitals the run's own: its x-height to its capital height (none:
    // 0.8).
    hb_ot_metrics_tag_t tag = HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_SIZE;
    double otherwise = 1 / 1.2;
    unsigned face = before != nullptr ? before->face : run.face;
    if (style.font_scale == TextStyle::kSubscript) tag = HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_SIZE;
    if (style.font_scale == TextStyle::kSmallCaps) {
        face = run.face;
        otherwise = 0.8;
    } else if (before == nullptr) {
        return otherwise;
    }
    hb_font_t* font = faces_.face(face).harfbuzz().shaping_font();
    int x_scale = 0;
    int y_scale = 0;
    hb_font_get_scale(font, &x_scale, &y_scale);
    hb_position_t size = 0;
    if (style.font_scale == TextStyle::kSmallCaps) {
        hb_position_t capitals = 0;
        if (!hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_X_HEIGHT, &size) ||
            !hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capitals) || capitals == 0) {
            return otherwise;
        }
        return static_cast<double>(size) / capitals;
    }
    if (y_scale == 0 || !hb_ot_metrics_get_position(font, tag, &size)) return otherwise;
    return static_cast<double>(size) / y_scale;
}

void Itemizer::shift_runs() {
    // Each run raised by its rise, and by its stretch's baseline shift: a
    // superscript's or subscript's by the offset the font of the run
    // before it on the line gives them (OS/2; none, or no run before it on
    // its line: the style's), as Pango shifts it where the stretch begins.
    // A stretch wrapped onto the next line is raised there as on its
    // first, and the text after it stands on the baseline (Pango lowers
    // that text, and draws the stretch's rest unshifted).
    const double units = faces_.face(0).scale();
    runs_in_text_order();
    const TextRun* before = nullptr;
    bool shifted = false;
    for (const std::size_t r : by_text_) {
        TextRun& run = runs_[r];
        const TextStyle& style = styles_->style(run.style);
        double raised = style.rise * units;
        if (style.relative_shift != TextStyle::kNoScale || style.baseline_shift_em != 0) {
            const std::size_t begins_at = styles_->alike_start(run.start);
            auto known = stretch_shifts_.find(begins_at);
            // Found where the stretch begins: on this line, or on the
            // paragraph shaped whole before its lines.
            if (known == stretch_shifts_.end() || (begins_at == run.start && line_pass_)) {
                double shift = style.baseline_shift_em * units;
                if (style.relative_shift != TextStyle::kNoScale && before != nullptr) {
                    const bool up = style.relative_shift == TextStyle::kSuperscript;
                    const TextFace& face = faces_.face(before->face);
                    hb_position_t offset = 0;
                    hb_ot_metrics_get_position(face.harfbuzz().shaping_font(),
                                               up ? HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET
                                                  : HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET,
                                               &offset);
                    if (offset != 0) shift = static_cast<double>(offset) / (1 << face.harfbuzz().position_shift());
                }
                if (style.relative_shift == TextStyle::kSubscript) shift = -shift;
                known = stretch_shifts_.insert_or_assign(begins_at, shift).first;
            }
            raised += known->second;
        }
        run.shift = static_cast<int32_t>(std::lround(std::clamp(raised, -1e9, 1e9)));
        shifted = shifted || run.shift != 0;
        before = &run;
    }
    if (shifted) metrics_.other_faces = true;
}

int32_t Itemizer::baseline_of(const TextRun& run, hb_ot_layout_baseline_tag_t tag) const {
    hb_script_t script = run.script != HB_SCRIPT_INVALID ? run.script : HB_SCRIPT_LATIN;
    if (given_.script != HB_SCRIPT_INVALID) script = given_.script;
    const BaselineKey key{run.face, script, tag};
    const auto known = baselines_.find(key);
    if (known != baselines_.end()) return known->second;
    hb_tag_t script_tags[HB_OT_MAX_TAGS_PER_SCRIPT];
    hb_tag_t language_tags[HB_OT_MAX_TAGS_PER_LANGUAGE];
    unsigned script_count = HB_OT_MAX_TAGS_PER_SCRIPT;
    unsigned language_count = HB_OT_MAX_TAGS_PER_LANGUAGE;
    hb_ot_tags_from_script_and_language(script, given_.language, &script_count, script_tags, &language_count,
                                        language_tags);
    hb_position_t coordinate = 0;
    // A face drawn at another size (rich text) has its baselines at that
    // size: read from the font it is shaped with, back in whole units.
    const TextFace& face = faces_.face(run.face);
    const bool sized = face.size() != 1;
    hb_ot_layout_get_baseline_with_fallback(sized ? face.harfbuzz().shaping_font() : face.harfbuzz().font(), tag,
                                            HB_DIRECTION_LTR,
                                            script_count > 0 ? script_tags[script_count - 1] : HB_OT_TAG_DEFAULT_SCRIPT,
                                            language_count > 0 ? language_tags[language_count - 1] : HB_TAG_NONE,
                                            &coordinate);
    if (sized) coordinate = static_cast<hb_position_t>(std::lround(std::ldexp(coordinate, -face.harfbuzz().position_shift())));
    baselines_.emplace(key, coordinate);
    return coordinate;
}

int32_t Itemizer::raise_across_faces(const TextRun& run) const {
    if (vertical_ || runs_.empty()) return 0;
    const TextRun& first = runs_[logical_first_ < runs_.size() ? logical_first_ : 0];
    hb_script_t script = first.script != HB_SCRIPT_INVALID ? first.script : HB_SCRIPT_LATIN;
    if (given_.script != HB_SCRIPT_INVALID) script = given_.script;
    const hb_ot_layout_baseline_tag_t tag = hb_ot_layout_get_horizontal_baseline_tag_for_script(script);
    return baseline_of(first, tag) - baseline_of(run, tag);
}

bool Itemizer::cut_by_face(std::string_view line, bool plain_ascii) {
    const bool styled = this->styled();
    if (plain_ascii && std::all_of(line.begin(), line.end(), [this](char c) { return faces_.first_draws(c); })) {
        return true;
    }
    pieces_.clear();
    // The runs stand in the order they are drawn; faces are chosen in the
    // order of the text, as Pango chooses them.
    runs_in_text_order();
    // The face of the characters before in the run, in the order of the
    // text; none yet while the run has only spaces, which then take the
    // face of the first character that chooses one, as Pango gives them.
    constexpr unsigned kNoFace = ~0u;
    for (const std::size_t r : by_text_) {
        const TextRun& run = runs_[r];
        const unsigned list = styled ? run.list : 0;
        const std::size_t first_piece = pieces_.size();
        unsigned current = kNoFace;
        std::size_t piece_start = run.start;
        unsigned piece_face = current;
        // Where the spaces that end the piece begin (the piece's end: none).
        std::size_t spaces_start = run.start;
        for (std::size_t i = run.start; i < run.end;) {
            const std::size_t cluster_start = i;
            const auto byte = static_cast<unsigned char>(line[i]);
            bool space;
            unsigned face = current;
            if (byte < 0x80 && (i + 1 == run.end || static_cast<unsigned char>(line[i + 1]) < 0x80)) {
                // An ASCII character with nothing joining it: a cluster
                // of its own.
                ++i;
                space = is_space(byte);
                if (!keeps_face(byte) && !face_of_ascii(list, byte, face)) return false;
            } else {
                cluster_.assign(1, next_code_point(line, i));
                for (std::size_t next = i; next < run.end;) {
                    const char32_t c = next_code_point(line, next);
                    if (!joins_cluster(c)) break;
                    cluster_.push_back(c);
                    i = next;
                }
                space = is_space(cluster_[0]);
                if (!keeps_face(cluster_[0]) && !face_of_cluster(list, face)) return false;
            }
            current = face;
            if (piece_face == kNoFace) {
                piece_face = face;
            } else if (face != piece_face && face != kNoFace) {
                // Spaces that end a piece go with the next one where its
                // font is the better match, as Pango moves them; a piece of
                // spaces alone keeps them.
                std::size_t cut = cluster_start;
                if (spaces_start > piece_start && spaces_start < cluster_start &&
                    faces_.rank(face) < faces_.rank(piece_face)) {
                    cut = spaces_start;
                }
                pieces_.push_back({piece_start, cut, run.direction, run.script, piece_face, run.style, run.list});
                piece_start = cut;
                piece_face = face;
            }
            if (!space) spaces_start = i;
        }
        pieces_.push_back({piece_start, run.end, run.direction, run.script, piece_face, run.style, run.list});
        pieces_of_run_[r] = {first_piece, pieces_.size()};
    }
    // A run of spaces alone (a level of its own: a space between left-to-
    // right and right-to-left text) takes the face of the run before it in
    // the order of the text where it has that run's script (characters of
    // no script take the script before them, as Pango's do) and direction,
    // as Pango keeps such spaces in the item before; else of the run after
    // it where it has that one's, as Pango's item begins with them; else
    // the first face, as Pango gives an item of spaces alone its base
    // font.
    const auto same_run = [](const TextRun& a, const TextRun& b) {
        return a.script == b.script && a.direction == b.direction && a.style == b.style;
    };
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        TextRun& piece = pieces_[k];
        if (piece.face != kNoFace) continue;
        if (k > 0 && pieces_[k - 1].face != kNoFace && same_run(piece, pieces_[k - 1])) {
            piece.face = pieces_[k - 1].face;
        } else if (k + 1 < pieces_.size() && pieces_[k + 1].face != kNoFace && same_run(piece, pieces_[k + 1])) {
            piece.face = pieces_[k + 1].face;
        } else {
            piece.face = styled ? faces_.first_of(piece.list) : 0;
        }
    }
    order_pieces();
    return true;
}

void Itemizer::keep_faces_for_lines() {
    paragraph_faces_.clear();
    if (!metrics_.other_faces && !styled()) return;
    paragraph_faces_ = runs_;
    std::sort(paragraph_faces_.begin(), paragraph_faces_.end(),
              [](const TextRun& a, const TextRun& b) { return a.start < b.start; });
}

void Itemizer::runs_in_text_order() {
    by_text_.resize(runs_.size());
    for (std::size_t r = 0; r < runs_.size(); ++r) by_text_[r] = r;
    std::stable_sort(by_text_.begin(), by_text_.end(),
                     [this](std::size_t a, std::size_t b) { return runs_[a].start < runs_[b].start; });
    pieces_of_run_.resize(runs_.size());
}

void Itemizer::cut_by_paragraph_faces() {
    pieces_.clear();
    runs_in_text_order();
    for (const std::size_t r : by_text_) {
        const TextRun& run = runs_[r];
        const std::size_t first_piece = pieces_.size();
        // The paragraph's pieces do not overlap and cover it, in the order
        // of the text: those the run meets, from the last to start at or
        // before it.
        auto k = std::upper_bound(paragraph_faces_.begin(), paragraph_faces_.end(), run.start,
                                  [](std::size_t at, const TextRun& piece) { return at < piece.start; });
        if (k != paragraph_faces_.begin()) --k;
        std::size_t start = run.start;
        for (; k != paragraph_faces_.end() && start < run.end; ++k) {
            if (k->end <= start) continue;
            const std::size_t end = std::min(k->end, run.end);
            if (pieces_.size() > first_piece && pieces_.back().face == k->face && pieces_.back().style == k->style) {
                pieces_.back().end = end;
            } else {
                TextRun piece = *k;
                piece.start = start;
                piece.end = end;
                piece.direction = run.direction;
                piece.script = run.script;
                pieces_.push_back(piece);
            }
            start = end;
        }
        if (start < run.end) pieces_.push_back({start, run.end, run.direction, run.script, 0});
        pieces_of_run_[r] = {first_piece, pieces_.size()};
    }
    order_pieces();
}

void Itemizer::order_pieces() {
    // In the order they are drawn: a right-to-left run's pieces right to
    // left.
    drawn_pieces_.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const auto [first, last] = pieces_of_run_[r];
        if (runs_[r].direction == HB_DIRECTION_RTL) {
            for (std::size_t k = last; k > first; --k) drawn_pieces_.push_back(pieces_[k - 1]);
        } else {
            drawn_pieces_.insert(drawn_pieces_.end(), pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                                 pieces_.begin() + static_cast<std::ptrdiff_t>(last));
        }
    }
    pieces_.swap(drawn_pieces_);
    runs_.swap(pieces_);
    // The line's baseline is its first run's in the order of the text
    // (the runs stand in the order they are drawn).
    logical_first_ = 0;
    for (std::size_t r = 1; r < runs_.size(); ++r) {
        if (runs_[r].start < runs_[logical_first_].start) logical_first_ = r;
    }
    // A run raised by its style counts as another face's: the line is
    // measured where its runs stand.
    metrics_.other_faces = std::any_of(runs_.begin(), runs_.end(), [this](const TextRun& run) {
        return run.face != 0 || run.shift != 0 ||
               (styled() && (styles_->style(run.style).line_height != 0 ||
                             styles_->style(run.style).absolute_line_height != 0));
    });
}

FaceExtents Itemizer::extents_of(const TextRun& run) const {
    FaceExtents extents = faces_.face(run.face).extents();
    if (!styled()) return extents;
    // A line height of the run's own: half of the leading it adds above,
    // the rest below, as Pango stretches a run's logical extents.
    const TextStyle& style = styles_->style(run.style);
    if (style.line_height == 0 && style.absolute_line_height == 0) return extents;
    const double height = extents.ascender - extents.descender;
    const double wanted = std::max(style.absolute_line_height * faces_.face(0).scale(), style.line_height * height);
    const double leading = std::clamp(wanted - height, -1e12, 1e12);
    extents.ascender += leading / 2;
    extents.descender -= leading - leading / 2;
    return extents;
}

void Itemizer::measure_faces() {
    // The line is as tall as every face drawn on it makes it.
    unsigned last_measured = 0;
    for (const TextRun& run : runs_) {
        if ((run.face == 0 || run.face == last_measured) && run.shift == 0 && !styled()) continue;
        last_measured = run.face;
        const FaceExtents extents = extents_of(run);
        metrics_.ascender = std::max(metrics_.ascender, extents.ascender + run.shift);
        metrics_.descender = std::min(metrics_.descender, extents.descender + run.shift);
        metrics_.height = std::max(metrics_.height, height_of(extents));
    }
}

void Itemizer::measure_runs_where_they_stand() {
    // Pango sets a line in a box as tall as the fonts of its runs, each
    // where its run stands (raised onto the line's baseline): the first
    // font counts only where it draws some of the line.
    const auto in_range = [](double v) { return std::clamp<double>(v, INT32_MIN, INT32_MAX); };
    bool measured = false;
    for (const TextRun& run : runs_) {
        const FaceExtents extents = extents_of(run);
        const auto raise = static_cast<double>(raise_across_faces(run)) + run.shift;
        const double ascender = in_range(extents.ascender + raise);
        const double descender = in_range(extents.descender + raise);
        if (!measured) {
            metrics_.ascender = ascender;
            metrics_.descender = descender;
            metrics_.line_gap = extents.line_gap;
            metrics_.height = height_of(extents);
            measured = true;
        } else {
            metrics_.ascender = std::max(metrics_.ascender, ascender);
            metrics_.descender = std::min(metrics_.descender, descender);
            metrics_.height = std::max(metrics_.height, height_of(extents));
        }
    }
}
