// Composite glyphs: each component's outline (itself simple or composite),
// transformed by its scale, x-and-y scale or 2x2 matrix (F2Dot14), then
// moved by its offset, or so that one of its points lands on a point of the
// outline built so far (ARGS_ARE_XY_VALUES clear), and appended.
//
// The arithmetic is FreeType's for unscaled outlines, so that the points
// equal FT_LOAD_NO_SCALE's to the unit, FreeType's hmtx shift undone
// (font/composite.h): the matrix is taken as 16.16 fixed
// (F2Dot14 times 4) and every product rounded as FT_MulFix rounds it; an
// offset is scaled only with SCALED_COMPONENT_OFFSET (Apple's way), by the
// length of the matrix's column.
#include "font/composite.h"

#include <cmath>

#include "font/byte_reader.h"
#include "font/font.h"
#include "font/font_data.h"
#include "font/glyf.h"

namespace {

// a * b of two 16.16 values, rounded half away from zero.
int64_t mul_fix(int64_t a, int64_t b) {
    const int64_t product = a * b;
    return (product + 0x8000 - (product < 0 ? 1 : 0)) >> 16;
}

struct Component {
    uint16_t flags;
    uint16_t glyphIndex;
    int32_t argument1;
    int32_t argument2;
    int64_t xx = 0x10000, yx = 0, xy = 0, yy = 0x10000;  // 16.16
    bool transformed = false;
};

bool read_component(ByteReader& in, Component& c) {
    if (!in.u16(c.flags) || !in.u16(c.glyphIndex)) return false;
    const bool xy_values = (c.flags & ARGS_ARE_XY_VALUES) != 0;
    if (c.flags & ARG_1_AND_2_ARE_WORDS) {
        uint16_t a;
        uint16_t b;
        if (!in.u16(a) || !in.u16(b)) return false;
        c.argument1 = xy_values ? static_cast<int16_t>(a) : a;
        c.argument2 = xy_values ? static_cast<int16_t>(b) : b;
    } else {
        uint8_t a;
        uint8_t b;
        if (!in.u8(a) || !in.u8(b)) return false;
        c.argument1 = xy_values ? static_cast<int8_t>(a) : a;
        c.argument2 = xy_values ? static_cast<int8_t>(b) : b;
    }
    int16_t value[4];
    if (c.flags & WE_HAVE_A_SCALE) {
        if (!in.i16(value[0])) return false;
        c.xx = c.yy = int64_t{value[0]} * 4;
        c.transformed = true;
    } else if (c.flags & WE_HAVE_AN_X_AND_Y_SCALE) {
        if (!in.i16(value[0]) || !in.i16(value[1])) return false;
        c.xx = int64_t{value[0]} * 4;
        c.yy = int64_t{value[1]} * 4;
        c.transformed = true;
    } else if (c.flags & WE_HAVE_A_TWO_BY_TWO) {
        for (int16_t& v : value) {
            if (!in.i16(v)) return false;
        }
        c.xx = int64_t{value[0]} * 4;
        c.yx = int64_t{value[1]} * 4;
        c.xy = int64_t{value[2]} * 4;
        c.yy = int64_t{value[3]} * 4;
        c.transformed = true;
    }
    return true;
}

// Appends contours (their end points counted from their own first point)
// behind those of `out`, unless the outline would pass the limits.
template <typename Coordinates>
bool append_contours(GlyphPoints& out, const std::vector<uint16_t>& ends, const Coordinates& x,
                     const Coordinates& y, const std::vector<uint8_t>& flags) {
    const std::size_t base = out.x.size();
    if (x.size() > kMaxGlyphPoints - base) return false;
    if (ends.size() > kMaxGlyphContours - out.contour_ends.size()) return false;
    for (uint16_t end : ends) out.contour_ends.push_back(static_cast<uint16_t>(base + end));
    out.x.insert(out.x.end(), x.begin(), x.end());
    out.y.insert(out.y.end(), y.begin(), y.end());
    out.flags.insert(out.flags.end(), flags.begin(), flags.end());
    return true;
}

// Transforms a component's points and moves them into place against the
// outline built so far.
bool place(const Component& c, const GlyphPoints& base, GlyphPoints& part) {
    if (c.transformed) {
        for (std::size_t i = 0; i < part.x.size(); ++i) {
            const int64_t x = part.x[i];
            const int64_t y = part.y[i];
            part.x[i] = static_cast<int32_t>(mul_fix(x, c.xx) + mul_fix(y, c.xy));
            part.y[i] = static_cast<int32_t>(mul_fix(x, c.yx) + mul_fix(y, c.yy));
        }
    }
    int64_t dx;
    int64_t dy;
    if (c.flags & ARGS_ARE_XY_VALUES) {
        dx = c.argument1;
        dy = c.argument2;
        if (c.transformed && (c.flags & SCALED_COMPONENT_OFFSET)) {
            const auto column_length = [](int64_t a, int64_t b) {
                return static_cast<int64_t>(std::llround(std::hypot(static_cast<double>(a), static_cast<double>(b))));
            };
            dx = mul_fix(dx, column_length(c.xx, c.xy));
            dy = mul_fix(dy, column_length(c.yy, c.yx));
        }
    } else {
        // Point argument1 of the outline so far meets point argument2 of
        // this component.
        const auto k = static_cast<std::size_t>(c.argument1);
        const auto l = static_cast<std::size_t>(c.argument2);
        if (k >= base.x.size() || l >= part.x.size()) return false;
        dx = int64_t{base.x[k]} - part.x[l];
        dy = int64_t{base.y[k]} - part.y[l];
    }
    for (std::size_t i = 0; i < part.x.size(); ++i) {
        part.x[i] = static_cast<int32_t>(part.x[i] + dx);
        part.y[i] = static_cast<int32_t>(part.y[i] + dy);
    }
    return true;
}

}  // namespace

GlyphAssembler::GlyphAssembler(const FontEntry* font, std::size_t budget_points)
    : font_(font), budget_(budget_points) {}

const GlyphPoints* GlyphAssembler::outline(uint16_t glyph_index) {
    return assemble(glyph_index, 0);
}

const GlyphPoints* GlyphAssembler::assemble(uint16_t glyph_index, int depth) {
    if (glyph_index >= font_->numGlyphs) return nullptr;  // not a glyph of the font
    // An element of the map stays where it is while others are added.
    Known& known = known_[glyph_index];
    switch (known.state) {
        case Known::kFailed:
        case Known::kWorking: return nullptr;  // malformed, or a cycle
        case Known::kWhole:
            if (known.height > 0 && depth + known.height > kMaxComponentDepth) return nullptr;
            if (known.stored) {
                stored_.splice(stored_.begin(), stored_, known.at);
                return &known.at->points;
            }
            break;  // let go: assembled again
        case Known::kUnknown:
            if (depth >= known.fails_from) return nullptr;
            break;
    }

    GlyphHeader header;
    uint32_t start;
    GlyphPoints out;
    switch (read_glyph(font_, glyph_index, header, simple_glyph_, start)) {
        case GlyphKind::kMalformed: known.state = Known::kFailed; return nullptr;
        case GlyphKind::kNone:
        case GlyphKind::kEmpty: break;  // no outline
        case GlyphKind::kSimple:
            append_contours(out, simple_glyph_.endPtsOfContours, simple_glyph_.x, simple_glyph_.y,
                            simple_glyph_.flags);
            break;
        case GlyphKind::kComposite: {
            bool depth_failure = false;
            if (depth >= kMaxComponentDepth) {
                depth_failure = true;
            } else {
                known.state = Known::kWorking;
                if (assemble_composite(start, depth, known, out, depth_failure)) break;
            }
            if (depth_failure) {
                known.state = Known::kUnknown;
                if (depth < known.fails_from) known.fails_from = static_cast<uint8_t>(depth);
            } else {
                known.state = Known::kFailed;
            }
            return nullptr;
        }
    }
    if (known.state != Known::kWhole) {
        known.state = Known::kWhole;
        if (known.visits == 0) known.visits = 1;
    }
    return store(glyph_index, std::move(out));
}

bool GlyphAssembler::assemble_composite(uint32_t start, int depth, Known& known, GlyphPoints& out,
                                        bool& depth_failure) {
    ByteReader in(font_bytes(font_->data, start, kMaxCompositeGlyphBytes));
    if (!in.skip(kGlyphHeaderSize)) return false;  // read already
    uint32_t visits = 1;
    int height = 1;
    for (;;) {
        Component c;
        if (!read_component(in, c)) return false;
        const GlyphPoints* component = assemble(c.glyphIndex, depth + 1);
        if (component == nullptr) {
            // Failed where it stands, or wherever it would stand.
            const auto below = known_.find(c.glyphIndex);
            depth_failure = below != known_.end() &&
                            (below->second.state == Known::kUnknown || below->second.state == Known::kWhole);
            return false;
        }
        GlyphPoints part = *component;
        const Known& below = known_.at(c.glyphIndex);
        visits += below.visits;
        if (visits > kMaxComponentVisits) return false;
        if (below.height + 1 > height) height = below.height + 1;
        if (!place(c, out, part)) return false;
        if (!append_contours(out, part.contour_ends, part.x, part.y, part.flags)) return false;
        if ((c.flags & MORE_COMPONENTS) == 0) break;
    }
    known.state = Known::kWhole;
    known.visits = visits;
    known.height = static_cast<uint8_t>(height);
    return true;
}

const GlyphPoints* GlyphAssembler::store(uint16_t glyph_index, GlyphPoints&& points) {
    const auto cost = [](const GlyphPoints& p) { return p.x.size() + p.contour_ends.size() + 16; };
    stored_.push_front({glyph_index, std::move(points)});
    Known& known = known_[glyph_index];
    known.stored = true;
    known.at = stored_.begin();
    stored_points_ += cost(known.at->points);
    // The newest stays whatever its size.
    while (stored_points_ > budget_ && stored_.size() > 1) {
        Stored& oldest = stored_.back();
        stored_points_ -= cost(oldest.points);
        known_[oldest.glyph].stored = false;
        stored_.pop_back();
    }
    return &known.at->points;
}
