#include "text/text_layout.h"

#include <algorithm>
#include <vector>

#include "font/font.h"
#include "output/block_memo.h"
#include "output/scene.h"
#include "text/outlines.h"

namespace {

struct Nothing {};

// A cluster's text, as its blocks' label: at most kMaxLabel bytes of it,
// cut where a character begins and followed by "..." when cut. Real
// clusters are far shorter; a hostile one (a letter with thousands of
// marks) would otherwise repeat its whole text in every block of it.
constexpr std::size_t kMaxLabel = 64;

std::string_view label_of(const std::string& text, std::size_t begin, std::size_t end, std::string& cut) {
    if (end - begin <= kMaxLabel) return std::string_view(text.data() + begin, end - begin);
    std::size_t stop = begin + kMaxLabel;
    while (stop > begin && (static_cast<unsigned char>(text[stop]) & 0xC0) == 0x80) --stop;
    cut.assign(text, begin, stop - begin);
    cut += "...";
    return cut;
}

}  // namespace

void layout_shaped_text(Scene& scene, const FontEntry* font, TextOutlines& outlines, const std::string& text,
                        const ShapedText& glyphs, float char_offset) {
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
    std::string cut;  // a label cut short
    float pen_x = 0.0f;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph g = glyphs[i];
        const uint64_t key = uint64_t{g.glyph} << 32 | static_cast<uint32_t>(g.y_offset);
        BlockMemo<Nothing>::Entry* entry = memo.find(key);
        if (entry == nullptr) {
            entry = &memo.add(key);
            if (outlines.decode(g.glyph)) {
                memo.draw(*entry, outlines.view(), static_cast<float>(g.y_offset) / units);
            }
        }
        if (entry->drawn) {
            const std::size_t begin = std::min<std::size_t>(g.cluster, text.size());
            const std::string_view label = label_of(text, begin, next_start[begin], cut);
            scene.place(label, entry->block, pen_x + static_cast<float>(g.x_offset) / units);
        }
        pen_x = pen_x + static_cast<float>(g.x_advance) / units;
        if (i + 1 == glyphs.size() || glyphs[i + 1].cluster != g.cluster) pen_x = pen_x + char_offset;
    }
}
