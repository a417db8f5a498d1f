// Text mode's shaping and drawing with HarfBuzz, linked as any library is:
// zelk-text is started only for --text, so the default mode never loads it.
// (text/runs.cpp also asks HarfBuzz's Unicode functions for the script of
// each character.)
#ifndef ZELK_TEXT_HARFBUZZ_H
#define ZELK_TEXT_HARFBUZZ_H

#include <hb.h>

struct FontEntry;

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A glyph's outline as HarfBuzz draws it (CFF and CFF2 charstrings, glyf
// with its variations), in font units: every segment a line, a quadratic
// or a cubic curve. Contours are closed.
class OutlineDrawing {
public:
    virtual ~OutlineDrawing() = default;
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void quadratic_to(float cx, float cy, float x, float y) = 0;
    virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void close_path() = 0;
};
// A font's characters to glyphs, where HarfBuzz cannot read the font's
// own map (text/text_mode.cpp: a Macintosh one).
class CharacterMap {
public:
    virtual ~CharacterMap() = default;
    // The glyph of `code_point`; 0 when the font lacks it.
    virtual uint32_t glyph(uint32_t code_point) = 0;
};

// The face of a font file and HarfBuzz's font over it, at the instance the
// run asks for. Positions and drawn outlines come in font units.
class HarfBuzzFont {
public:
    // Font `index` of the font file held in `data` (shared, not copied; it
    // must outlive this object). Positions and outlines come in font units:
    // the scale is the face's unitsPerEm, as the reader read it.
    HarfBuzzFont(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm);

    // The same over copies: each table HarfBuzz asks for is copied once
    // from the face `font` (opened whole, font/face.h; it must outlive this
    // object) into memory of its own. HarfBuzz checks a table once and
    // trusts it afterwards, so a file that may change during the run must
    // not be read in place.
    HarfBuzzFont(const FontEntry* font, uint16_t unitsPerEm);
    ~HarfBuzzFont();
    HarfBuzzFont(const HarfBuzzFont&) = delete;
    HarfBuzzFont& operator=(const HarfBuzzFont&) = delete;

    // Sets the instance of a variable font: "wght=700,slnt=-10", HarfBuzz's
    // syntax. False, with `error` saying why, for a malformed list, an axis
    // the font does not have, or a font without variations.
    bool set_variations(const std::string& list, std::string& error);
    bool varied() const { return varied_; }

    // Sets a named instance of a variable font (fvar's instance `instance`).
    void set_named_instance(unsigned instance);

    hb_font_t* font() const { return font_; }

    // Draws glyph `glyph` at the instance set.
    void draw(uint32_t glyph, OutlineDrawing& drawing) const;

    // From now on maps characters to glyphs through `map` (which must
    // outlive this object), at the instance and scale set; everything else
    // is still the font's own.
    void map_characters_with(CharacterMap& map);

    // From now on draws from the face with its glyf and loca tables hidden
    // (HarfBuzz draws glyf first, CFF and CFF2 only where there is none),
    // at the same instance. Shaping is not changed.
    void draw_without_glyf();

private:
    hb_draw_funcs_t* draw_funcs_;
    hb_blob_t* blob_;
    hb_face_t* face_;
    hb_font_t* font_;
    hb_face_t* drawing_face_ = nullptr;  // for draw_without_glyf
    hb_font_t* drawing_font_ = nullptr;
    bool varied_ = false;
};

// One glyph of a shaped run, in visual order, in font units.
struct ShapedGlyph {
    uint32_t glyph;    // glyph index
    uint32_t cluster;  // byte offset of its cluster in the line's UTF-8 text
    int32_t x_advance;
    int32_t y_advance;
    int32_t x_offset;
    int32_t y_offset;
};

// Shaped glyphs as HarfBuzz gives them: `length` glyphs' infos and
// positions, in HarfBuzz's buffer or in a copy of it.
struct ShapedGlyphs {
    const hb_glyph_info_t* infos;
    const hb_glyph_position_t* positions;
    std::size_t length;

    std::size_t size() const { return length; }
    ShapedGlyph operator[](std::size_t i) const {
        return {infos[i].codepoint,     infos[i].cluster,        positions[i].x_advance,
                positions[i].y_advance, positions[i].x_offset,   positions[i].y_offset};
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
    // line being their context.
    Result shape(const HarfBuzzFont& font, const char* line, std::size_t line_length, std::size_t start,
                 std::size_t length, const RunProperties& properties);

    ShapedGlyphs glyphs() const { return {infos_, positions_, length_}; }

private:
    hb_buffer_t* buffer_ = nullptr;
    const hb_glyph_info_t* infos_ = nullptr;
    const hb_glyph_position_t* positions_ = nullptr;
    unsigned length_ = 0;
};

#endif
