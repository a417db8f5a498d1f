#include "text/faces/outlines.h"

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
                           uint16_t drawn_units, double size, double slant)
    : font_(font),
      harfbuzz_(harfbuzz),
      source_(source),
      slant_(static_cast<float>(slant)),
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
    return drawn && !contour_end_.empty();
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
