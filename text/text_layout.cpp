#include "text/text_layout.h"

#include <algorithm>
#include <vector>

#include "font/composite.h"
#include "font/font.h"
#include "output/block_memo.h"
#include "output/scene.h"

namespace {

struct Nothing {};

// A glyph's outline in em units, as the scene takes it.
class EmOutline {
public:
    // Glyph `glyph` of the font, composite glyphs assembled; false when it
    // has no outline to draw (none of its own, malformed, not in the font).
    bool decode(const FontEntry* font, uint32_t glyph) {
        if (glyph >= font->numGlyphs || !decode_glyph_points(font, static_cast<uint16_t>(glyph), points_)) {
            return false;
        }
        if (points_.contour_ends.empty()) return false;
        const float units = static_cast<float>(font->unitsPerEm);
        x_.resize(points_.x.size());
        y_.resize(points_.y.size());
        for (std::size_t i = 0; i < x_.size(); ++i) {
            x_[i] = static_cast<float>(points_.x[i]) / units;
            y_[i] = static_cast<float>(points_.y[i]) / units;
        }
        contour_end_.resize(points_.contour_ends.size());
        for (std::size_t c = 0; c < contour_end_.size(); ++c) {
            contour_end_[c] = static_cast<uint16_t>(points_.contour_ends[c] + 1u);
        }
        return true;
    }

    OutlineView view() const {
        OutlineView view;
        view.x = x_.data();
        view.y = y_.data();
        view.flags = points_.flags.data();
        view.contour_end = contour_end_.data();
        view.contour_count = contour_end_.size();
        return view;
    }

private:
    GlyphPoints points_;
    std::vector<float> x_;
    std::vector<float> y_;
    std::vector<uint16_t> contour_end_;
};

}  // namespace

void layout_shaped_text(Scene& scene, const FontEntry* font, const std::string& text, const ShapedText& glyphs,
                        float char_offset) {
    const float units = static_cast<float>(font->unitsPerEm);

    // A cluster runs from its start to the next cluster's start in the
    // text, whatever the order of the glyphs (right to left runs come in
    // visual order): next_start[i] is the first start after byte i.
    std::vector<uint32_t> next_start(text.size() + 1, static_cast<uint32_t>(text.size()));
    {
        std::vector<bool> is_start(text.size() + 1, false);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            is_start[std::min<std::size_t>(glyphs[i].cluster, text.size())] = true;
        }
        for (std::size_t i = text.size(); i-- > 0;) {
            next_start[i] = is_start[i + 1] ? static_cast<uint32_t>(i + 1) : next_start[i + 1];
        }
    }

    // A block is the same wherever its glyph stands with the same vertical
    // offset: the memo's key is the two together.
    BlockMemo<Nothing> memo;
    EmOutline outline;
    float pen_x = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph g = glyphs[i];
        const uint64_t key = uint64_t{g.glyph} << 32 | static_cast<uint32_t>(g.y_offset);
        BlockMemo<Nothing>::Entry* entry = memo.find(key);
        if (entry == nullptr) {
            entry = &memo.add(key);
            if (outline.decode(font, g.glyph)) {
                memo.draw(*entry, outline.view(), static_cast<float>(g.y_offset) / units);
            }
        }
        if (entry->drawn) {
            const std::size_t begin = std::min<std::size_t>(g.cluster, text.size());
            const std::string_view label(text.data() + begin, next_start[begin] - begin);
            scene.place(label, entry->block, pen_x + static_cast<float>(g.x_offset) / units);
        }
        pen_x = pen_x + static_cast<float>(g.x_advance) / units;
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != g.cluster) pen_x = pen_x + char_offset;
    }
}
