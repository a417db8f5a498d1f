// One run of text shaped by HarfBuzz: how it is shaped (direction, script,
// language, features) and the glyphs it gives, in visual order.
#ifndef ZELK_TEXT_SHAPING_SHAPED_TEXT_H
#define ZELK_TEXT_SHAPING_SHAPED_TEXT_H

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/faces/harfbuzz_font.h"

// A glyph that draws nothing and only moves the pen: a tab in a paragraph
// (text/shaping/line_shaper.h).
constexpr uint32_t kEmptyGlyph = 0xFFFFFFFF;

// One glyph of a shaped run, in visual order, in font units.
struct ShapedGlyph {
    uint32_t glyph;    // glyph index
    uint32_t cluster;  // byte offset of its cluster in the line's UTF-8 text
    int32_t x_advance;
    int32_t y_advance;
    int32_t x_offset;
    int32_t y_offset;
    bool starts_share;  // kStartsShare
    bool half_share;    // kHalfShare
};

// What a shaped glyph's x advance lost to the rounding of its run's pen to
// whole units (within one unit): the advance HarfBuzz gave is x_advance
// plus this. A justified line shares its room out by those advances, as
// Pango does, so that two spaces alike take alike however the pen rounded.
// The glyph's info keeps it in var2, which HarfBuzz uses only while it
// shapes, as the float's bits, for a glyph of a face shaped finely
// (HarfBuzzFont::position_shift above 0); a face shaped in whole units
// loses nothing, and its glyphs' var2 is HarfBuzz's. `fine`: the glyph's
// face is shaped finely.
inline float x_advance_fraction_of(const hb_glyph_info_t& info, bool fine) {
    if (!fine) return 0.0f;
    float fraction;
    static_assert(sizeof fraction == sizeof info.var2.u32, "a float in 32 bits");
    std::memcpy(&fraction, &info.var2.u32, sizeof fraction);
    return fraction;
}
inline void set_x_advance_fraction(hb_glyph_info_t& info, float fraction) {
    std::memcpy(&info.var2.u32, &fraction, sizeof fraction);
}

// zelk's own bits in the mask of a kept glyph's info, which HarfBuzz's
// glyph flags leave free, for a line justified between its clusters as
// Pango justifies it: the glyph begins a cluster that takes a share of the
// room, ...
constexpr uint32_t kStartsShare = 1u << 31;
// ... or belongs to one that takes none (a mark shaped apart from its
// base, a zero-width non-joiner), which stands after half of the share of
// the cluster before it.
constexpr uint32_t kHalfShare = 1u << 30;

// Shaped glyphs as HarfBuzz gives them: `length` glyphs' infos and
// positions, in HarfBuzz's buffer or in a copy of it.
struct ShapedGlyphs {
    const hb_glyph_info_t* infos;
    const hb_glyph_position_t* positions;
    std::size_t length;

    ShapedGlyph operator[](std::size_t i) const {
        return {infos[i].codepoint,     infos[i].cluster,        positions[i].x_advance,
                positions[i].y_advance, positions[i].x_offset,   positions[i].y_offset,
                (infos[i].mask & kStartsShare) != 0, (infos[i].mask & kHalfShare) != 0};
    }
};

// Feature settings in HarfBuzz's own syntax, comma-separated ("-kern,-liga");
// false, with `error` saying which one, for a setting it does not accept.
bool parse_features(const std::string& features, std::vector<hb_feature_t>& settings, std::string& error);

// How one run is shaped. What is left invalid HarfBuzz guesses from the
// run's text.
struct RunProperties {
    hb_direction_t direction = HB_DIRECTION_INVALID;
    hb_script_t script = HB_SCRIPT_INVALID;
    hb_language_t language = HB_LANGUAGE_INVALID;
    const std::vector<hb_feature_t>* features = nullptr;
    // HarfBuzz's clusters, character by character (a mark apart from its
    // base where nothing joins them), in place of grapheme by grapheme.
    bool character_clusters = false;
};

// The shaped glyphs of one run, read straight from HarfBuzz's buffer, which
// they own; the buffer serves run after run.
class ShapedText {
public:
    ShapedText() = default;
    ~ShapedText();
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;

    enum class Result {
        kShaped,
        kOutOfMemory,
        // HarfBuzz stopped growing the run at its own limit on glyphs: the
        // font's substitutions multiply the text beyond what it shapes.
        kPastTheShapersLimit,
    };

    // Shapes the `length` bytes of `line` from `start`, the rest of the
    // line being their context; `hyphen`, when not 0, follows them in the
    // cluster of their last character (a line broken inside a word).
    Result shape(const HarfBuzzFont& font, const char* line, std::size_t line_length, std::size_t start,
                 std::size_t length, const RunProperties& properties, char32_t hyphen = 0,
                 std::size_t hyphen_cluster = 0);

    ShapedGlyphs glyphs() const { return {infos_, positions_, length_}; }

private:
    Result shape_once(const HarfBuzzFont& font, const char* line, std::size_t line_length, std::size_t start,
                      std::size_t length, const RunProperties& properties, char32_t hyphen,
                      std::size_t hyphen_cluster);
    // Positions shaped in 1/2^shift units (HarfBuzzFont::shape_finely),
    // in whole ones, in place, each x advance's fraction in its info.
    void to_whole_units(int shift, hb_glyph_info_t* infos);

    hb_buffer_t* buffer_ = nullptr;
    const hb_glyph_info_t* infos_ = nullptr;
    hb_glyph_position_t* positions_ = nullptr;
    unsigned length_ = 0;
};

#endif
