#include "text/layout/text_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/scene.h"
#include "text/input/utf8.h"
#include "text/faces/outlines.h"

namespace {

// A cluster's text, as its blocks' label: at most kMaxLabel bytes of it,
// cut where a character begins and followed by "..." when cut. Real
// clusters are far shorter; a hostile one (a letter with thousands of
// marks) would otherwise repeat its whole text in every block of it.
constexpr std::size_t kMaxLabel = 64;

std::string_view label_of(std::string_view text, std::size_t begin, std::size_t end, std::string& cut) {
    if (end - begin <= kMaxLabel) return text.substr(begin, end - begin);
    std::size_t stop = begin + kMaxLabel;
    while (stop > begin && is_continuation_byte(text[stop])) --stop;
    cut.assign(text.data() + begin, stop - begin);
    cut += "...";
    return cut;
}

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

TextLayout::TextLayout(Scene& scene, uint16_t units_per_em, TextOutlines& outlines, bool vertical, bool upwards,
                       float char_offset, int32_t line_advance)
    : scene_(scene),
      outlines_(outlines),
      units_(static_cast<double>(units_per_em)),
      vertical_(vertical),
      upwards_(upwards),
      char_offset_(static_cast<double>(char_offset)),
      line_advance_(line_advance) {}

void TextLayout::find_cluster_ends(std::size_t start, std::size_t end, const ShapedGlyphs& glyphs) {
    // A cluster runs from its start to the next cluster's start in the
    // run, whatever the order of the glyphs (right to left runs come in
    // visual order): next_start_[i - start] is the first start after byte i.
    const std::size_t length = end - start;
    next_start_.assign(length + 1, static_cast<uint32_t>(end));
    is_start_.assign(length + 1, false);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        is_start_[std::min<std::size_t>(std::max<std::size_t>(glyphs[i].cluster, start), end) - start] = true;
    }
    for (std::size_t i = length; i-- > 0;) {
        next_start_[i] = is_start_[i + 1] ? static_cast<uint32_t>(start + i + 1) : next_start_[i + 1];
    }
}

std::size_t extra_memory(const TextLayout::Kept& kept) {
    const BlockTemplate& b = kept.block;
    return b.literal.capacity() + sizeof(uint32_t) * b.piece_end.capacity() +
           sizeof(float) * (b.x.capacity() + b.y.capacity());
}

inline const BlockMemo<TextLayout::Kept>::Entry& TextLayout::block_of(uint32_t glyph, float y) {
    // A glyph's block is kept whatever the height it stands at: lines and
    // raised marks change only its y values, which are formatted again in
    // place from the template kept beside it, without decoding the glyph.
    BlockMemo<Kept>::Entry* entry = memo_.find(glyph);
    if (entry == nullptr) {
        entry = &memo_.add(glyph);
        if (!outlines_.decode(glyph)) return *entry;
        memo_.make_template(entry->extra.block, outlines_.view());
    } else if (!entry->drawn || entry->extra.height == bits_of(y)) {
        return *entry;
    }
    entry->extra.height = bits_of(y);
    memo_.draw(*entry, entry->extra.block, y);
    return *entry;
}

void TextLayout::place_run(std::string_view line, std::size_t start, std::size_t end, const ShapedGlyphs& glyphs) {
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
    int64_t pen_y = line_y_ + pen_y_;
    int64_t clusters = clusters_;
    const double units = units_;
    const bool vertical = vertical_;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph g = glyphs[i];
        const auto passed = static_cast<double>(clusters);
        const float x = static_cast<float>(static_cast<double>(pen_x + g.x_offset) / units + passed * along_x);
        const int64_t y_units = pen_y + g.y_offset;
        if (vertical || y_units != converted_y_units) {
            y = static_cast<float>(static_cast<double>(y_units) / units + passed * along_y);
            converted_y_units = y_units;
        }
        const BlockMemo<Kept>::Entry& entry = block_of(g.glyph, y);
        if (entry.drawn) {
            const std::size_t begin = std::min<std::size_t>(std::max<std::size_t>(g.cluster, start), end);
            scene_.place(label_of(line, begin, next_start_[begin - start], cut_), entry.block, x);
        }
        pen_x += g.x_advance;
        pen_y += g.y_advance;
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != g.cluster) ++clusters;
    }
    pen_x_ = pen_x - line_x_;
    pen_y_ = pen_y - line_y_;
    clusters_ = clusters;
}

void TextLayout::next_line() {
    pen_x_ = 0;
    pen_y_ = 0;
    clusters_ = 0;
    if (vertical_) {
        line_x_ -= line_advance_;
    } else {
        line_y_ -= line_advance_;
    }
}
