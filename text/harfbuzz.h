// The one place text mode meets HarfBuzz, linked as any library is:
// zelk-text is started only for --text, so the default mode never loads it.
#ifndef ZELK_TEXT_HARFBUZZ_H
#define ZELK_TEXT_HARFBUZZ_H

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One glyph of the shaped text, in visual order, in font units.
struct ShapedGlyph {
    uint32_t glyph;    // glyph index
    uint32_t cluster;  // byte offset of its cluster in the UTF-8 text
    int32_t x_advance;
    int32_t x_offset;
    int32_t y_offset;
};

enum class ShapeResult {
    kShaped,
    kBadFeatures,  // a feature setting HarfBuzz does not accept
    kOutOfMemory,
};

// The shaped glyphs, read straight from HarfBuzz's buffer, which they own
// with the face and font it was shaped with.
class ShapedText {
public:
    ShapedText() = default;
    ~ShapedText();
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;

    // Shapes `text` with the font `index` of the font file held in `data`
    // (shared, not copied; it must outlive this object), its scale set to
    // unitsPerEm so that positions come in font units. Script, direction
    // and language are the ones HarfBuzz guesses from the text. `features`
    // is a comma-separated list in HarfBuzz's own syntax. On failure,
    // `error` says what went wrong. Shapes once per object.
    ShapeResult shape(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm,
                      const std::string& text, const std::string& features, std::string& error);

    std::size_t size() const { return length_; }
    ShapedGlyph operator[](std::size_t i) const {
        return {infos_[i].codepoint, infos_[i].cluster, positions_[i].x_advance, positions_[i].x_offset,
                positions_[i].y_offset};
    }

private:
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
    const hb_glyph_info_t* infos_ = nullptr;
    const hb_glyph_position_t* positions_ = nullptr;
    unsigned length_ = 0;
};

#endif
