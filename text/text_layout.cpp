#include "text/text_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "font/font.h"
#include "output/glyph_writer.h"
#include "output/standard_output.h"
#include "text/composite.h"

namespace {

// A glyph's outline in em units, decoded once per glyph index.
struct EmOutline {
    std::vector<float> x;
    std::vector<float> y;
    std::vector<uint8_t> flags;
    std::vector<uint16_t> contour_ends;
};

EmOutline to_em(const GlyphPoints& points, float units) {
    EmOutline em;
    em.x.resize(points.x.size());
    em.y.resize(points.y.size());
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        em.x[i] = static_cast<float>(points.x[i]) / units;
        em.y[i] = static_cast<float>(points.y[i]) / units;
    }
    em.flags = points.flags;
    em.contour_ends = points.contour_ends;
    return em;
}

// The block of an outline with every y moved by y_offset (em units).
GlyphText block_text(const EmOutline& outline, float y_offset, const std::string& label) {
    std::vector<float> y(outline.y.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = outline.y[i] + y_offset;
    std::vector<Contour> contours(outline.contour_ends.size());
    std::size_t start = 0;
    for (std::size_t c = 0; c < contours.size(); ++c) {
        const std::size_t end = outline.contour_ends[c];
        contours[c].mark = 0;
        contours[c].point_count = static_cast<uint16_t>(end - start + 1);
        contours[c].flags = const_cast<uint8_t*>(outline.flags.data() + start);
        contours[c].x = const_cast<float*>(outline.x.data() + start);
        contours[c].y = y.data() + start;
        start = end + 1;
    }
    return format_block_text(label, static_cast<int16_t>(contours.size()), contours.data());
}

}  // namespace

void layout_shaped_text(const FontEntry* font, const std::string& text, const ShapedText& glyphs,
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

    // Outlines by glyph index, blocks by glyph, y offset and cluster text.
    std::vector<std::unique_ptr<EmOutline>> outlines(font->numGlyphs);
    struct Block {
        std::string label;
        int32_t y_offset;
        GlyphText text;
    };
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<Block>>> blocks;
    // The block each glyph had last, tried before the map: a glyph mostly
    // comes back with the same offset and cluster text.
    std::vector<const Block*> last_block(outlines.size(), nullptr);
    GlyphPoints points;
    bool block_written = false;
    float pen_x = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph g = glyphs[i];
        const EmOutline* outline = nullptr;
        if (g.glyph < outlines.size()) {
            std::unique_ptr<EmOutline>& decoded = outlines[g.glyph];
            if (decoded == nullptr) {
                decoded = std::make_unique<EmOutline>();
                if (decode_glyph_points(font, static_cast<uint16_t>(g.glyph), points)) *decoded = to_em(points, units);
            }
            outline = decoded.get();
        }
        if (outline != nullptr && !outline->contour_ends.empty()) {
            const float y_offset = static_cast<float>(g.y_offset) / units;
            const std::size_t begin = std::min<std::size_t>(g.cluster, text.size());
            const char* label = text.data() + begin;
            const std::size_t label_size = next_start[begin] - begin;
            const auto same = [&](const Block& b) {
                return b.y_offset == g.y_offset && b.label.size() == label_size &&
                       std::memcmp(b.label.data(), label, label_size) == 0;
            };
            const Block* block = last_block[g.glyph];
            if (block == nullptr || !same(*block)) {
                block = nullptr;
                const uint64_t key = uint64_t{g.glyph} << 32 | static_cast<uint32_t>(g.y_offset);
                std::vector<std::unique_ptr<Block>>& same_glyph = blocks[key];
                for (const std::unique_ptr<Block>& b : same_glyph) {
                    if (same(*b)) block = b.get();
                }
                if (block == nullptr) {
                    std::string text_of_cluster(label, label_size);
                    GlyphText formatted = block_text(*outline, y_offset, text_of_cluster);
                    same_glyph.push_back(std::make_unique<Block>(Block{std::move(text_of_cluster), g.y_offset,
                                                                       std::move(formatted)}));
                    block = same_glyph.back().get();
                }
                last_block[g.glyph] = block;
            }
            if (block_written) standard_output::write("+\n", 2);
            const float x_offset = pen_x + static_cast<float>(g.x_offset) / units;
            write_glyph_text(block->text, x_offset);
            block_written = true;
        }
        pen_x = pen_x + static_cast<float>(g.x_advance) / units;
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != g.cluster) pen_x = pen_x + char_offset;
    }
}
