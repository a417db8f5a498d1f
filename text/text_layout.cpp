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
    bool has_outline = false;
    std::vector<float> x;
    std::vector<float> y;
    std::vector<uint8_t> flags;
    std::vector<uint16_t> contour_ends;
};

EmOutline to_em(const GlyphPoints& points, float units) {
    EmOutline em;
    em.has_outline = !points.contour_ends.empty();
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

void layout_shaped_text(const FontEntry* font, const std::string& text, const std::vector<ShapedGlyph>& glyphs,
                        float char_offset) {
    const float units = static_cast<float>(font->unitsPerEm);

    // A cluster runs from its start to the next cluster's start in the
    // text, whatever the order of the glyphs (right to left runs come in
    // visual order).
    std::vector<uint32_t> starts;
    starts.reserve(glyphs.size());
    for (const ShapedGlyph& g : glyphs) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto cluster_text = [&](uint32_t cluster) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        const std::size_t end = next == starts.end() ? text.size() : *next;
        const std::size_t begin = std::min<std::size_t>(cluster, text.size());
        return text.substr(begin, end > begin ? end - begin : 0);
    };

    std::unordered_map<uint32_t, std::unique_ptr<EmOutline>> outlines;
    std::unordered_map<std::string, std::unique_ptr<GlyphText>> blocks;
    GlyphPoints points;
    bool block_written = false;
    float pen_x = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph& g = glyphs[i];
        std::unique_ptr<EmOutline>& outline = outlines[g.glyph];
        if (outline == nullptr) {
            outline = std::make_unique<EmOutline>();
            if (g.glyph <= 0xFFFF && decode_glyph_points(font, static_cast<uint16_t>(g.glyph), points)) {
                *outline = to_em(points, units);
            }
        }
        if (outline->has_outline) {
            const float y_offset = static_cast<float>(g.y_offset) / units;
            const std::string label = cluster_text(g.cluster);
            std::string key(sizeof g.glyph + sizeof y_offset, '\0');
            std::memcpy(&key[0], &g.glyph, sizeof g.glyph);
            std::memcpy(&key[sizeof g.glyph], &y_offset, sizeof y_offset);
            key += label;
            std::unique_ptr<GlyphText>& block = blocks[key];
            if (block == nullptr) block = std::make_unique<GlyphText>(block_text(*outline, y_offset, label));
            if (block_written) standard_output::write("+\n", 2);
            const float x_offset = pen_x + static_cast<float>(g.x_offset) / units;
            write_glyph_text(*block, x_offset);
            block_written = true;
        }
        pen_x = pen_x + static_cast<float>(g.x_advance) / units;
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != g.cluster) pen_x = pen_x + char_offset;
    }
}
