#include "text/faces/outlines.h"

#include <algorithm>
#include <cmath>

#include "curves/quadratic.h"
#include "font/face.h"
#include "font/font.h"

namespace {

// HarfBuzz's drawing, gathered contour by contour in font units. Cubic
// curves become quadratic splines within a thousandth of an em.
class SplineDrawing : public OutlineDrawing {
public:
    explicit SplineDrawing(double tolerance) : tolerance_(tolerance) {}

    void move_to(float x, float y) override {
        end_contour();
        contour_.push_back({{x, y}, true});
        moved({x, y});
    }
    void line_to(float x, float y) override {
        if (x == current_.x && y == current_.y) return;  // a line that goes nowhere
        contour_.push_back({{x, y}, true});
        moved({x, y});
    }
    void quadratic_to(float cx, float cy, float x, float y) override {
        contour_.push_back({{cx, cy}, false});
        contour_.push_back({{x, y}, true});
        moved({x, y});
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        append_cubic_as_quadratic(current_, {c1x, c1y}, {c2x, c2y}, {x, y}, tolerance_, contour_);
        moved({x, y});
    }
    void close_path() override { end_contour(); }

    // Every contour, each a list of points; the glyph is done.
    std::vector<std::vector<SplinePoint>>& contours() {
        end_contour();
        return contours_;
    }

    // More points than a glyph may hold were drawn: what came after the
    // limit was not kept.
    bool overflowed() const { return overflowed_; }

private:
    // A hostile charstring may draw without end: what it draws beyond a
    // glyph's limits is not kept, and the glyph is not drawn.
    void moved(CurvePoint to) {
        current_ = to;
        if (kept_ + contour_.size() > kMaxGlyphPoints) {
            overflowed_ = true;
            contour_.clear();
        }
    }

    void end_contour() {
        if (contour_.empty()) return;
        kept_ += contour_.size();
        if (contours_.size() >= kMaxGlyphContours) overflowed_ = true;
        if (overflowed_) {
            contour_.clear();
            return;
        }
        // A closing point equal to the start is the start again.
        if (contour_.size() > 1 && contour_.back().on_curve && contour_.back().at.x == contour_.front().at.x &&
            contour_.back().at.y == contour_.front().at.y) {
            contour_.pop_back();
        }
        drop_implied_points(contour_);
        contours_.push_back(std::move(contour_));
        contour_.clear();
    }

    // HarfBuzz draws a glyf contour's implied on-curve points (midway
    // between two control points) as points of their own; TrueType's spline
    // implies them, so they go again.
    static void drop_implied_points(std::vector<SplinePoint>& points) {
        const std::size_t n = points.size();
        if (n < 3) return;
        std::vector<SplinePoint> kept;
        kept.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const SplinePoint& p = points[i];
            const SplinePoint& before = points[(i + n - 1) % n];
            const SplinePoint& after = points[(i + 1) % n];
            const bool implied = i != 0 && p.on_curve && !before.on_curve && !after.on_curve &&
                                 static_cast<float>((before.at.x + after.at.x) * 0.5) == static_cast<float>(p.at.x) &&
                                 static_cast<float>((before.at.y + after.at.y) * 0.5) == static_cast<float>(p.at.y);
            if (!implied) kept.push_back(p);
        }
        points.swap(kept);
    }

    double tolerance_;
    std::size_t kept_ = 0;
    bool overflowed_ = false;
    CurvePoint current_{0, 0};
    std::vector<SplinePoint> contour_;
    std::vector<std::vector<SplinePoint>> contours_;
};

}  // namespace

bool find_outline_source(const FontEntry* font, bool varied, OutlineSource& source) {
    constexpr uint32_t kPostScriptOutlines = 0x4F54544F;  // 'OTTO'
    TableRecord table;
    const bool glyf = find_table(font, "loca", table) && find_table(font, "glyf", table);
    const bool postscript = find_table(font, "CFF ", table) || find_table(font, "CFF2", table);
    if (glyf && postscript && font->sfntVersion == kPostScriptOutlines) {
        source = OutlineSource::kDrawnWithoutGlyf;
    } else if (glyf) {
        source = varied ? OutlineSource::kDrawn : OutlineSource::kGlyf;
    } else {
        source = OutlineSource::kDrawn;
    }
    return glyf || postscript;
}

TextOutlines::TextOutlines(const FontEntry* font, const HarfBuzzFont& harfbuzz, OutlineSource source,
                           uint16_t drawn_units, double size, double slant, bool embolden)
    : font_(font),
      harfbuzz_(harfbuzz),
      source_(source),
      slant_(static_cast<float>(slant)),
      embolden_(embolden ? static_cast<float>(size / 48) : 0.0f),
      // At the face's own size, points divided by its units as always; at
      // another, by fewer.
      units_(size == 1 ? static_cast<float>(font->unitsPerEm) : static_cast<float>(font->unitsPerEm / size)),
      drawn_units_(size == 1 ? static_cast<float>(drawn_units) : static_cast<float>(drawn_units / size)),
      assembler_(font) {}

bool TextOutlines::decode(uint32_t glyph) {
    if (glyph >= font_->numGlyphs) return false;
    const bool drawn = source_ == OutlineSource::kGlyf ? decode_glyf(glyph) : decode_drawn(glyph);
    if (drawn && slant_ != 0) {
        for (std::size_t i = 0; i < x_.size(); ++i) x_[i] += slant_ * y_[i];
    }
    if (drawn && embolden_ != 0) embolden();
    return drawn && !contour_end_.empty();
}

void TextOutlines::embolden() {
    // FreeType's emboldening (FT_Outline_EmboldenXY, as FT_GlyphSlot_Embolden
    // calls it): each point moved up and right by the strength, and out
    // along the bisector of its corner by as much, less where the edges
    // beside it are too short; corners sharper than about 160 degrees are
    // not moved out. The outline's orientation says which side is out.
    double area = 0;
    std::size_t begin = 0;
    for (const uint16_t end : contour_end_) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t j = i + 1 < end ? i + 1 : begin;
            area += static_cast<double>(x_[i]) * y_[j] - static_cast<double>(x_[j]) * y_[i];
        }
        begin = end;
    }
    if (area == 0) return;
    const bool clockwise = area < 0;  // TrueType's outer contours, y up
    const double strength = embolden_;
    std::vector<float> moved_x(x_);
    std::vector<float> moved_y(y_);
    begin = 0;
    for (const uint16_t end : contour_end_) {
        const std::size_t n = end - begin;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = begin + k;
            // The nearest points before and after it that are not on it.
            std::size_t before = i;
            for (std::size_t step = 1; step < n; ++step) {
                const std::size_t p = begin + (k + n - step) % n;
                if (x_[p] != x_[i] || y_[p] != y_[i]) {
                    before = p;
                    break;
                }
            }
            std::size_t after = i;
            for (std::size_t step = 1; step < n; ++step) {
                const std::size_t p = begin + (k + step) % n;
                if (x_[p] != x_[i] || y_[p] != y_[i]) {
                    after = p;
                    break;
                }
            }
            double shift_x = 0;
            double shift_y = 0;
            if (before != i && after != i) {
                double in_x = x_[i] - x_[before];
                double in_y = y_[i] - y_[before];
                double out_x = x_[after] - x_[i];
                double out_y = y_[after] - y_[i];
                const double l_in = std::hypot(in_x, in_y);
                const double l_out = std::hypot(out_x, out_y);
                in_x /= l_in, in_y /= l_in, out_x /= l_out, out_y /= l_out;
                double d = in_x * out_x + in_y * out_y;
                if (d > -0.9375) {
                    d += 1;
                    shift_x = in_y + out_y;
                    shift_y = in_x + out_x;
                    if (clockwise) {
                        shift_x = -shift_x;
                    } else {
                        shift_y = -shift_y;
                    }
                    double q = out_x * in_y - out_y * in_x;
                    if (clockwise) q = -q;
                    const double l = std::min(l_in, l_out);
                    const double scale = strength * q <= l * d ? strength / d : l / q;
                    shift_x *= scale;
                    shift_y *= scale;
                }
            }
            moved_x[i] = static_cast<float>(x_[i] + strength + shift_x);
            moved_y[i] = static_cast<float>(y_[i] + strength + shift_y);
        }
        begin = end;
    }
    x_.swap(moved_x);
    y_.swap(moved_y);
}

bool TextOutlines::decode_glyf(uint32_t glyph) {
    contour_end_.clear();
    const GlyphPoints* points = assembler_.outline(static_cast<uint16_t>(glyph));
    if (points == nullptr) return false;
    x_.resize(points->x.size());
    y_.resize(points->y.size());
    for (std::size_t i = 0; i < x_.size(); ++i) {
        x_[i] = static_cast<float>(points->x[i]) / units_;
        y_[i] = static_cast<float>(points->y[i]) / units_;
    }
    flags_ = points->flags;
    for (uint16_t end : points->contour_ends) contour_end_.push_back(static_cast<uint16_t>(end + 1u));
    return true;
}

bool TextOutlines::decode_drawn(uint32_t glyph) {
    contour_end_.clear();
    x_.clear();
    y_.clear();
    flags_.clear();
    SplineDrawing drawing(static_cast<double>(drawn_units_) / 1000.0);
    harfbuzz_.draw(glyph, drawing);
    const std::vector<std::vector<SplinePoint>>& contours = drawing.contours();
    if (drawing.overflowed()) return false;  // so every end below fits in 16 bits
    for (const std::vector<SplinePoint>& contour : contours) {
        for (const SplinePoint& p : contour) {
            x_.push_back(static_cast<float>(p.at.x) / drawn_units_);
            y_.push_back(static_cast<float>(p.at.y) / drawn_units_);
            flags_.push_back(p.on_curve ? kOnCurve : 0);
        }
        contour_end_.push_back(static_cast<uint16_t>(x_.size()));
    }
    return true;
}

OutlineView TextOutlines::view() const {
    return {x_.data(), y_.data(), flags_.data(), contour_end_.data(), contour_end_.size()};
}
