#include "text/layout/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/scene.h"
#include "text/layout/block_notes.h"
#include "text/faces/face_set.h"
#include "text/input/utf8.h"
#include "text/faces/outlines.h"

#include <hb-ot.h>

namespace {

// A file's path as a block's comment holds it, on the comment's one line:
// a control character (a line break above all), NEL, and the line and
// paragraph separators are written \xHH or \uHHHH, and a backslash \\,
// so that no name ends the comment early or reads as another.
std::string comment_text(std::string_view path) {
    std::string text;
    char escaped[8];
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        const bool separator = c == 0xE2 && i + 2 < path.size() && path[i + 1] == '\x80' &&
                               (path[i + 2] == '\xA8' || path[i + 2] == '\xA9');
        const bool next_line = c == 0xC2 && i + 1 < path.size() && path[i + 1] == '\x85';
        if (c == '\\') {
            text += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else if (separator) {
            text += path[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (next_line) {
            text += "\\u0085";
            i += 1;
        } else {
            text += path[i];
        }
    }
    return text;
}

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

TextLayout::TextLayout(Scene& scene, FaceSet& faces, bool vertical, bool upwards, float char_offset,
                       int32_t line_advance, const Paragraph& paragraph, bool keep_overlaps,
                       const ParagraphStyles* styles)
    : scene_(scene),
      faces_(faces),
      styles_(styles),
      decorations_(scene),
      units_(static_cast<double>(faces.face(0).scale())),
      vertical_(vertical),
      upwards_(upwards),
      char_offset_(static_cast<double>(char_offset)),
      line_advance_(line_advance),
      box_(paragraph),
      keep_overlaps_(keep_overlaps) {}

void TextLayout::find_cluster_ends(std::size_t start, std::size_t end, const ShapedGlyphs& glyphs) {
    // A cluster runs from its start to the next cluster's start in the
    // run, whatever the order of the glyphs (right to left runs come in
    // visual order): next_start_[i - start] is the first start after byte i.
    const std::size_t length = end - start;
    next_start_.assign(length + 1, static_cast<uint32_t>(end));
    is_start_.assign(length + 1, false);
    for (std::size_t i = 0; i < glyphs.length; ++i) {
        is_start_[std::min<std::size_t>(std::max<std::size_t>(glyphs[i].cluster, start), end) - start] = true;
    }
    for (std::size_t i = length; i-- > 0;) {
        next_start_[i] = is_start_[i + 1] ? static_cast<uint32_t>(start + i + 1) : next_start_[i + 1];
    }
}

std::size_t TextLayout::Kept::held_memory() const {
    const BlockTemplate& b = block;
    return b.literal.capacity() + sizeof(uint32_t) * b.piece_end.capacity() +
           sizeof(float) * (b.x.capacity() + b.y.capacity());
}

inline const BlockMemo<TextLayout::Kept>::Entry& TextLayout::block_of(unsigned face, uint32_t glyph, float y) {
    // A glyph's block is kept whatever the height it stands at: lines and
    // raised marks change only its y values, which are formatted again in
    // place from the template kept beside it, without decoding the glyph.
    // Glyphs are kept by face and index.
    const uint64_t key = uint64_t{face} << 32 | glyph;
    BlockMemo<Kept>::Entry* entry = memo_.find(key);
    if (entry == nullptr) {
        entry = &memo_.add(key);
        TextOutlines& outlines = faces_.face(face).outlines();
        if (!outlines.decode(glyph)) return *entry;
        OutlineView outline = outlines.view();
        if (!keep_overlaps_) {
            // Once per glyph: the memo keeps the merged block.
            switch (merger_.merge(outline)) {
            case OverlapMerger::Result::kClean: break;
            case OverlapMerger::Result::kMerged: outline = merger_.view(); break;
            case OverlapMerger::Result::kBeyondBounds: entry->extra.overlaps_kept = true; break;
            }
        }
        memo_.make_template(entry->extra.block, outline);
    } else if (!entry->drawn || entry->extra.height == bits_of(y)) {
        return *entry;
    }
    entry->extra.height = bits_of(y);
    memo_.draw(*entry, entry->extra.block, y);
    return *entry;
}

const TextStyle& TextLayout::find_style(std::size_t byte) {
    const TextStyle& style = styles_->stretch_at(byte, stretch_from_, stretch_to_);
    stretch_style_ = &style;
    colour_[0] = '\0';
    if (style.foreground.set || style.alpha != 0xFFFF) colour_text(style.foreground, style.alpha, colour_);
    return style;
}

std::string_view TextLayout::notes_of(unsigned face, const char* colour, bool overlaps_kept) {
    const char* const none = "";
    if (colour == nullptr) colour = none;
    if (notes_made_ && face == notes_face_ && overlaps_kept == notes_overlaps_ &&
        std::strcmp(colour, notes_colour_) == 0) {
        return notes_;
    }
    notes_made_ = true;
    notes_face_ = face;
    std::snprintf(notes_colour_, sizeof notes_colour_, "%s", colour);
    notes_overlaps_ = overlaps_kept;
    // The block's own closing quote follows: "Char: 'X' Face N of 'PATH'",
    // "Char: 'X' Colour: '#cc0000'",
    // "Char: 'X' Overlaps: 'kept, beyond the merge's bounds'".
    notes_.clear();
    if (face != 0) {
        if (face >= face_notes_.size()) face_notes_.resize(face + 1);
        std::string& note = face_notes_[face];
        if (note.empty()) {
            const TextFace& drawn_from = faces_.face(face);
            note = "' Face " + std::to_string(drawn_from.index()) + " of '" + comment_text(drawn_from.path());
        }
        notes_ += note;
    }
    if (*colour != '\0') {
        notes_ += "' Colour: '";
        notes_ += colour;
    }
    if (overlaps_kept) notes_ += "' Overlaps: 'kept, beyond the merge's bounds";
    return notes_;
}

void TextLayout::place_run(std::string_view line, std::size_t start, std::size_t end, const ShapedGlyphs& glyphs,
                           unsigned face, int32_t raise) {
    if (refused_) return;
    find_cluster_ends(start, end, glyphs);

    // Along a horizontal line, clusters move the pen right; along a
    // vertical one, down (ttb) or up (btt).
    const double along_x = vertical_ ? 0.0 : char_offset_;
    const double along_y = !vertical_ ? 0.0 : upwards_ ? char_offset_ : -char_offset_;
    // Along a horizontal line y changes only with a glyph's own offset:
    // the last one converted serves again. The pen is kept in locals: the
    // writes of the scene could otherwise be the members' for all the
    // compiler knows.
    int64_t converted_y_units = INT64_MIN;
    float y = 0.0f;
    int64_t pen_x = line_x_ + pen_x_;
    int64_t pen_y = line_y_ + pen_y_ + raise;
    int64_t clusters = clusters_;
    const double units = units_;
    const bool vertical = vertical_;
    const bool between_clusters = cluster_extra_ != 0;  // justified so
    const bool styled = styles_ != nullptr && styles_->styled();
    // The paragraph's styles are another's since the last run: the stretch
    // kept is theirs no more.
    if (styled && stretch_generation_ != styles_->generation()) {
        stretch_style_ = nullptr;
        stretch_generation_ = styles_->generation();
    }
    // Of rich text, the stretch of glyphs in one style being placed, for
    // its underline and strikethrough.
    const bool decorated = styled && !vertical && styles_->decorated();
    DecoratedStretch stretch{};
    bool shown = false;  // a glyph of the stretch is not hanging white space
    const FaceLines* face_lines = decorated ? &lines_of(face) : nullptr;
    const bool slanted = decorated && faces_.face(face).choice().slant != 0;
    const auto pen_em = [&](int64_t pen, int64_t passed) {
        return static_cast<double>(pen) / units + static_cast<double>(passed) * along_x;
    };
    const auto close_stretch = [&] {
        if (stretch.style != nullptr) decorations_.add(stretch, line);
        stretch.style = nullptr;
    };
    for (std::size_t i = 0; i < glyphs.length; ++i) {
        const ShapedGlyph g = glyphs[i];
        if (between_clusters && g.starts_share) {
            // Justified between clusters: each after the line's first
            // stands its share further on, the shares rounded so that
            // they add up.
            if (clusters_passed_++ > 0) {
                const int64_t moved = std::llround(cluster_extra_ * static_cast<double>(clusters_passed_ - 1)) -
                                      std::llround(cluster_extra_ * static_cast<double>(clusters_passed_ - 2));
                pen_x += moved;
            }
        }
        const auto passed = static_cast<double>(clusters);
        // A cluster that takes no share stands after half of the share of
        // the one before it, as Pango adds half a share on either side of
        // each that takes one.
        const int64_t inner = between_clusters && g.half_share && clusters_passed_ > 0
                                  ? std::llround(cluster_extra_ / 2)
                                  : 0;
        // The stretch of glyphs in one style, for its lines; one without
        // any is only closed where it begins.
        bool lined = false;
        if (decorated) {
            const std::size_t at = std::min<std::size_t>(std::max<std::size_t>(g.cluster, start), end);
            const TextStyle& style = style_of(at);
            lined = style.underline != TextStyle::kNoLine || style.strikethrough;
            if (&style != stretch.style) {
                close_stretch();
                shown = false;
                stretch = DecoratedStretch{};
                stretch.style = &style;
                std::memcpy(stretch.colour, colour_, sizeof colour_);
                stretch.left = pen_em(pen_x + inner, clusters);
                stretch.baseline = static_cast<double>(pen_y) / units;
                stretch.underline_position = face_lines->underline_position;
                stretch.underline_thickness = face_lines->underline_thickness;
                stretch.strikeout_position = face_lines->strikeout_position;
                stretch.strikeout_thickness = face_lines->strikeout_thickness;
                stretch.text_start = at;
                stretch.text_end = at;
            }
        }
        if (lined) {
            const std::size_t at = std::min<std::size_t>(std::max<std::size_t>(g.cluster, start), end);
            stretch.text_start = std::min(stretch.text_start, at);
            stretch.text_end = std::max<std::size_t>(stretch.text_end, next_start_[at - start]);
            ++stretch.glyphs;
            double left = 0;
            double right = 0;
            double bottom = 0;
            if (ink_of(face, g.glyph, slanted, left, right, bottom)) {
                const double origin = pen_em(pen_x + inner + g.x_offset, clusters);
                left += origin;
                right += origin;
                bottom += static_cast<double>(pen_y + g.y_offset) / units;
                stretch.ink_left = stretch.inked ? std::min(stretch.ink_left, left) : left;
                stretch.ink_right = stretch.inked ? std::max(stretch.ink_right, right) : right;
                stretch.ink_bottom = stretch.inked ? std::min(stretch.ink_bottom, bottom) : bottom;
                stretch.inked = true;
            }
        }
        const float x =
            static_cast<float>(static_cast<double>(pen_x + inner + g.x_offset) / units + passed * along_x);
        const int64_t y_units = pen_y + g.y_offset;
        if (vertical || y_units != converted_y_units) {
            y = static_cast<float>(static_cast<double>(y_units) / units + passed * along_y);
            converted_y_units = y_units;
        }
        if (g.glyph != kEmptyGlyph) {
            const BlockMemo<Kept>::Entry& entry = block_of(face, g.glyph, y);
            if (entry.drawn) {
                const std::size_t begin = std::min<std::size_t>(std::max<std::size_t>(g.cluster, start), end);
                const std::string_view label = label_of(line, begin, next_start_[begin - start], cut_);
                const char* colour = styled ? colour_of(begin) : nullptr;
                if (face == 0 && !entry.extra.overlaps_kept && colour == nullptr) {
                    scene_.place(label, entry.block, x);
                } else {
                    scene_.place(label, notes_of(face, colour, entry.extra.overlaps_kept), entry.block, x);
                }
            }
        }
        pen_x += g.x_advance;
        pen_y += g.y_advance;
        if (space_extra_ != 0 && g.x_advance != 0 && g.cluster < previous_.box.visible_end &&
            justified_at(line, g.cluster)) {
            // Justified: the room goes to the spaces in whole units, to
            // each as much as its advance is of theirs (a space kerned
            // narrower takes less, as Pango shares it out), the parts
            // rounded so that they add up to it.
            const double before = space_passed_;
            const bool fine = faces_.face(face).harfbuzz().position_shift() > 0;
            space_passed_ += g.x_advance + static_cast<double>(x_advance_fraction_of(glyphs.infos[i], fine));
            pen_x += std::llround(space_extra_ * space_passed_) - std::llround(space_extra_ * before);
        }
        if (i + 1 == glyphs.length || glyphs[i + 1].cluster != g.cluster) ++clusters;
        // The white space a wrapped line hangs past its box (at its left in
        // a right-to-left line) is drawn as nothing, as Pango draws it: no
        // line under it.
        if (lined) {
            const bool hangs =
                previous_.box.wrapped && !previous_.box.last && g.cluster >= previous_.box.visible_end;
            if (!hangs) {
                stretch.right = pen_em(pen_x, clusters);
                shown = true;
            } else if (!shown) {
                stretch.left = pen_em(pen_x, clusters);
            }
        }
    }
    if (decorated) close_stretch();
    pen_x_ = pen_x - line_x_;
    pen_y_ = pen_y - line_y_ - raise;
    clusters_ = clusters;
}

bool TextLayout::ink_of(unsigned face, uint32_t glyph, bool slanted, double& left, double& right, double& bottom) {
    if (glyph == kEmptyGlyph) return false;
    hb_glyph_extents_t ink{};
    const HarfBuzzFont& font = faces_.face(face).harfbuzz();
    if (!hb_font_get_glyph_extents(font.shaping_font(), glyph, &ink) || ink.width == 0 || ink.height == 0) {
        return false;
    }
    const double unit = units_ * (1 << font.position_shift());
    const double a = ink.x_bearing / unit;
    const double b = a + ink.width / unit;
    const double top = ink.y_bearing / unit;
    bottom = top + ink.height / unit;
    left = std::min(a, b);
    right = std::max(a, b);
    if (slanted) {
        // Slanted by zelk, not by the font: HarfBuzz's box is the font's,
        // upright; slanted, its corners stand further out, as cairo boxes
        // a glyph it draws slanted for Pango.
        const double slant = faces_.face(face).choice().slant;
        left += std::min(slant * top, slant * bottom);
        right += std::max(slant * top, slant * bottom);
    }
    return true;
}

const TextLayout::FaceLines& TextLayout::lines_of(unsigned face) {
    if (face >= face_lines_.size()) face_lines_.resize(face + 1);
    FaceLines& lines = face_lines_[face];
    if (lines.known) return lines;
    lines.known = true;
    // HarfBuzz's, as Pango reads them: post's underline, OS/2's strikeout,
    // made up where the font lacks them.
    const HarfBuzzFont& font = faces_.face(face).harfbuzz();
    const double unit = units_ * (1 << font.position_shift());
    const auto metric = [&](hb_ot_metrics_tag_t tag) {
        hb_position_t position = 0;
        hb_ot_metrics_get_position_with_fallback(font.shaping_font(), tag, &position);
        return position / unit;
    };
    lines.underline_position = metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    lines.underline_thickness = metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    lines.strikeout_position = metric(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    lines.strikeout_thickness = metric(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
    return lines;
}

bool TextLayout::begin_line(const LineMetrics& metrics) {
    decorations_.end_line();
    pen_x_ = 0;
    pen_y_ = 0;
    clusters_ = 0;
    if (refused_) return false;  // and so is every line after it
    if (lines_++ > 0) {
        int64_t step = line_advance_;
        const double spacing = box_.line_spacing;
        if (box_.wraps) {
            // A paragraph's lines as Pango stacks them: without a
            // spacing, this line's highest ascender right below the line
            // before's lowest descender; with one, that many times its
            // height. Baselines stand at the sum of the steps, each a
            // fraction of a unit (a spacing's, a fallback font's of other
            // units) that rounding one by one would let add up: the sum is
            // kept, and rounded.
            const double exact = spacing == 0 ? metrics.ascender - previous_.descender : metrics.height * spacing;
            const double spaced = spaced_ + exact;
            if (!(std::fabs(spaced) <= kFarthestUnits)) {
                refused_ = true;
                return false;
            }
            step = units_in_range(std::round(spaced)) - units_in_range(std::round(spaced_));
            spaced_ = spaced;
        } else {
            if (!vertical_ && (metrics.other_faces || previous_.other_faces)) {
                // As a typesetter stacks lines of several fonts: this
                // line's top (its highest ascender) below the line before's
                // bottom (its lowest descender) and the gap.
                step = units_in_range(std::round(metrics.ascender - previous_.descender + metrics.line_gap));
            }
            if (spacing != 0 && spacing != 1) step = units_in_range(std::round(static_cast<double>(step) * spacing));
        }
        // Both are within kFarthestUnits: the difference holds in int64.
        int64_t& along = vertical_ ? line_x_ : line_y_;
        const int64_t next = along - step;
        if (next < -static_cast<int64_t>(kFarthestUnits) || next > static_cast<int64_t>(kFarthestUnits)) {
            refused_ = true;
            return false;
        }
        along = next;
    }
    previous_ = metrics;
    space_extra_ = 0;
    space_passed_ = 0;
    cluster_extra_ = 0;
    clusters_passed_ = 0;
    const LineBox& line = metrics.box;
    if (!box_.in_box || !line.wrapped) return true;
    const int64_t free = box_.width - line.width;
    Paragraph::Align align = box_.align;
    if (line.right_to_left && align != Paragraph::Align::kCenter) {
        align = align == Paragraph::Align::kLeft ? Paragraph::Align::kRight : Paragraph::Align::kLeft;
    }
    // Where a line ends with one of the paragraph's runs, Pango justifies
    // it without the width of the white space it hangs, and aligns what
    // is left over as it aligns a line that is not justified.
    const int64_t room = line.ends_run ? free - line.trailing : free;
    int64_t left_over = free;
    if (box_.justify && !line.last && line.space_advance > 0 && room > 0) {
        space_extra_ = static_cast<double>(room) / line.space_advance;
        left_over = free - room;
    } else if (box_.justify && !line.last && line.clusters > 1 && room > 0) {
        // A line without spaces, as Pango justifies it: between clusters.
        cluster_extra_ = static_cast<double>(room) / static_cast<double>(line.clusters - 1);
        left_over = free - room;
    }
    int64_t start = 0;
    if (align == Paragraph::Align::kRight) {
        start = left_over;
    } else if (align == Paragraph::Align::kCenter) {
        start = left_over / 2;
    }
    // A right-to-left line's trailing white space stands at its left.
    pen_x_ = start - (line.right_to_left ? line.trailing : 0);
    return true;
}
