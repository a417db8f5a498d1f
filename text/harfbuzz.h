// The one place text mode meets HarfBuzz. The library is loaded when text
// mode first needs it (dlopen of libharfbuzz.so.0), so that zelk-text
// starts without it and says clearly when it is missing.
#ifndef ZELK_TEXT_HARFBUZZ_H
#define ZELK_TEXT_HARFBUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One glyph of the shaped text, in visual order, in font units.
struct ShapedGlyph {
    uint32_t glyph;    // glyph index
    uint32_t cluster;  // byte offset of its cluster in the UTF-8 text
    int32_t x_advance;
    int32_t x_offset;
    int32_t y_offset;
};

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;
struct hb_buffer_t;

// The shaped glyphs, read straight from HarfBuzz's buffer, which they own.
class ShapedText {
public:
    ShapedText() = default;
    ~ShapedText();
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;

    std::size_t size() const { return length_; }
    ShapedGlyph operator[](std::size_t i) const {
        return {infos_[i].codepoint, infos_[i].cluster, positions_[i].x_advance, positions_[i].x_offset,
                positions_[i].y_offset};
    }

    // HarfBuzz's glyph records as hb.h lays them out (checked where hb.h is
    // seen), so that reading one costs no call.
    struct Info {
        uint32_t codepoint;
        uint32_t mask;
        uint32_t cluster;
        uint32_t var1;
        uint32_t var2;
    };
    struct Position {
        int32_t x_advance;
        int32_t y_advance;
        int32_t x_offset;
        int32_t y_offset;
        uint32_t var;
    };

private:
    friend struct ShapedTextAccess;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
    const Info* infos_ = nullptr;
    const Position* positions_ = nullptr;
    unsigned length_ = 0;
};

enum class ShapeResult {
    kShaped,
    kNoHarfBuzz,   // the library or one of its functions is missing
    kBadFeatures,  // a feature setting HarfBuzz does not accept
    kOutOfMemory,
};

// Shapes `text` with the font `index` of the font file held in `data`
// (shared, not copied; it must outlive the call), its scale set to
// unitsPerEm so that positions come in font units. Script, direction and
// language are the ones HarfBuzz guesses from the text. `features` is a
// comma-separated list in HarfBuzz's own syntax. On failure, `error` says
// what went wrong.
ShapeResult shape_text(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm,
                       const std::string& text, const std::string& features, ShapedText& glyphs, std::string& error);

#endif
