#include "text/layout/line_decorations.h"

#include <algorithm>
#include <cstdio>

#include "output/outline_view.h"
#include "output/scene.h"
#include "text/layout/block_notes.h"

namespace {

const char* name_of(TextStyle::Line line) {
    switch (line) {
        case TextStyle::kSingle: return "underline";
        case TextStyle::kDouble: return "double underline";
        case TextStyle::kLow: return "low underline";
        case TextStyle::kError: return "error underline";
        case TextStyle::kNoLine: break;
    }
    return "";
}

// The colour a line is drawn in: its own (underline_colour,
// strikethrough_colour), else its glyphs' (`glyphs`: "#rrggbb", or empty).
std::string colour_of_line(const StyleColour& own, const char* glyphs) {
    if (!own.set) return glyphs;
    char hex[12];
    colour_text(own, 0xFFFF, hex);
    return hex;
}

}  // namespace

void LineDecorations::take_text(Rectangle& r, std::string_view line) {
    // Cut short as a glyph's label is.
    const std::size_t start = std::min(r.text_start, line.size());
    const std::size_t end = std::min(std::max(r.text_end, start), line.size());
    std::string cut;
    r.text = label_of(line, start, end, cut);
}

void LineDecorations::add(const DecoratedStretch& s, std::string_view line) {
    const TextStyle& style = *s.style;
    // Pango's rectangles: an underline from the run's left (or its ink's,
    // further left) as wide as the wider of the run and its ink; a
    // strikethrough over the ink alone.
    if (style.underline != TextStyle::kNoLine) {
        Rectangle next;
        next.open = true;
        next.kind = style.underline;
        const double ink_left = s.inked ? s.ink_left : s.left;
        const double ink_width = s.inked ? s.ink_right - s.ink_left : 0;
        next.left = std::min(ink_left, s.left);
        next.right = next.left + std::max(ink_width, s.right - s.left);
        next.thickness = s.underline_thickness;
        // A low underline stands its thickness below the ink; the others
        // at the font's position, an error's squiggle drawn as a line
        // through the middle of the box Pango draws it in.
        next.top = style.underline == TextStyle::kLow
                       ? (s.inked ? s.ink_bottom : s.baseline) - s.underline_thickness
                       : s.baseline + s.underline_position;
        if (style.underline == TextStyle::kError) next.top -= s.underline_thickness;
        next.colour = colour_of_line(style.underline_colour, s.colour);
        next.text_start = s.text_start;
        next.text_end = s.text_end;
        if (underline_.open && underline_.kind == next.kind && underline_.top == next.top &&
            underline_.thickness == next.thickness && underline_.colour == next.colour) {
            underline_.right = next.right;
            underline_.text_start = std::min(underline_.text_start, next.text_start);
            underline_.text_end = std::max(underline_.text_end, next.text_end);
            take_text(underline_, line);
        } else {
            draw(underline_, name_of(underline_.kind));
            underline_ = next;
            take_text(underline_, line);
        }
    } else {
        draw(underline_, name_of(underline_.kind));
    }
    if (style.strikethrough && s.inked) {
        const double top = s.baseline + s.strikeout_position;
        const auto weight = static_cast<double>(s.glyphs);
        if (strikethrough_.open) {
            strikethrough_.right = s.ink_right;
            // Summed by glyphs, averaged when drawn.
            strikethrough_.top += top * weight;
            strikethrough_.thickness += s.strikeout_thickness * weight;
            strikethrough_.glyphs += s.glyphs;
            strikethrough_.text_start = std::min(strikethrough_.text_start, s.text_start);
            strikethrough_.text_end = std::max(strikethrough_.text_end, s.text_end);
            take_text(strikethrough_, line);
        } else {
            strikethrough_.open = true;
            strikethrough_.left = s.ink_left;
            strikethrough_.right = s.ink_right;
            strikethrough_.top = top * weight;
            strikethrough_.thickness = s.strikeout_thickness * weight;
            strikethrough_.glyphs = s.glyphs;
            strikethrough_.colour = colour_of_line(style.strikethrough_colour, s.colour);
            strikethrough_.text_start = s.text_start;
            strikethrough_.text_end = s.text_end;
            take_text(strikethrough_, line);
        }
    } else if (!style.strikethrough) {
        draw_strikethrough();
    }
}

void LineDecorations::draw_strikethrough() {
    // Its height and thickness were summed by glyphs: their mean.
    if (strikethrough_.open && strikethrough_.glyphs > 0) {
        const auto glyphs = static_cast<double>(strikethrough_.glyphs);
        strikethrough_.top /= glyphs;
        strikethrough_.thickness /= glyphs;
    }
    draw(strikethrough_, "strikethrough");
}

void LineDecorations::end_line() {
    draw(underline_, name_of(underline_.kind));
    draw_strikethrough();
}

void LineDecorations::draw(Rectangle& r, const char* what) {
    if (!r.open) return;
    r.open = false;
    if (!(r.right > r.left) || !(r.thickness > 0)) return;
    std::vector<double> boxes{r.left, r.top - r.thickness, r.right, r.top};
    // A double underline's second line stands its thickness below the
    // first's bottom.
    if (r.kind == TextStyle::kDouble && what != std::string_view("strikethrough")) {
        boxes.insert(boxes.end(), {r.left, r.top - 3 * r.thickness, r.right, r.top - 2 * r.thickness});
    }
    // The block's label: the text the line is drawn under, then what it
    // is and its colour.
    std::string label = r.text;
    label += "' Line: '";
    label += what;
    if (!r.colour.empty()) {
        label += "' Colour: '";
        label += r.colour;
    }
    place(boxes, label);
}

void LineDecorations::place(const std::vector<double>& boxes, const std::string& label) {
    // Each box a contour of four points on the curve, clockwise (an outer
    // contour, as TrueType draws them): left bottom, left top, right top,
    // right bottom.
    x_.clear();
    y_.clear();
    flags_.clear();
    ends_.clear();
    for (std::size_t b = 0; b + 3 < boxes.size(); b += 4) {
        const auto left = static_cast<float>(boxes[b]);
        const auto bottom = static_cast<float>(boxes[b + 1]);
        const auto right = static_cast<float>(boxes[b + 2]);
        const auto top = static_cast<float>(boxes[b + 3]);
        x_.insert(x_.end(), {left, left, right, right});
        y_.insert(y_.end(), {bottom, top, top, bottom});
        flags_.insert(flags_.end(), 4, kOnCurve);
        ends_.push_back(static_cast<uint16_t>(x_.size()));
    }
    OutlineView outline;
    outline.x = x_.data();
    outline.y = y_.data();
    outline.flags = flags_.data();
    outline.contour_end = ends_.data();
    outline.contour_count = ends_.size();
    formatter_.format(block_, outline);
    scene_.place(label, block_, 0.0f);
}
