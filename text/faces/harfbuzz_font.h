// A face as HarfBuzz sees it: its font at the instance a run asks for, how
// its outlines are drawn, and where its characters are mapped when
// HarfBuzz cannot read the font's own map. Linked as any library is:
// zelk-text is started only for --text, so the default mode never loads
// HarfBuzz.
#ifndef ZELK_TEXT_FACES_HARFBUZZ_FONT_H
#define ZELK_TEXT_FACES_HARFBUZZ_FONT_H

#include <hb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct FontEntry;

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
// own map (a Macintosh one). The shaping thread asks too: it must read
// nothing that changes.
class CharacterMap {
public:
    virtual ~CharacterMap() = default;
    // The glyph of `code_point`; 0 when the font lacks it.
    virtual uint32_t glyph(uint32_t code_point) const = 0;
};

// The face of a font file and HarfBuzz's font over it, at the instance the
// run asks for. Positions and drawn outlines come in font units. Several
// threads may shape with it at once (HarfBuzz's font and face allow it);
// the settings are made before any does.
class HarfBuzzFont {
public:
    // Font `index` of the font file held in `data` (shared, not copied; it
    // must outlive this object), its tables where the face `font` (opened
    // whole, font/face.h) finds them. Positions and outlines come in font
    // units: the scale is the face's unitsPerEm, as the reader read it.
    HarfBuzzFont(const FontEntry* font, const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm);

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

    // Whether HarfBuzz made its objects: each it could not make for want of
    // memory is its empty one, which would draw nothing or the wrong
    // glyphs and say nothing. (What it makes later, the first time it is
    // needed, it keeps empty in the same silence: zelk-text's allocator
    // notes that memory ran short, base/memory_shortage.h.)
    bool made() const;

    // Sets a named instance of a variable font (fvar's instance `instance`).
    void set_named_instance(unsigned instance);

    hb_font_t* font() const { return font_; }

    // From now on shapes at 2^kFineShift times the scale, where rounding
    // every advance to a whole unit would add up along a line: a fallback
    // font whose units are not the first font's. Positions of a shaped run
    // then come in 1/2^kFineShift units (ShapedText brings them back to
    // whole ones without adding up the rounding); drawing, metrics and the
    // character map are unchanged. Made after the instance is set; a font
    // whose characters are mapped by zelk keeps whole units.
    // At `size` times the scale (a face drawn at another size than the
    // first face's em: rich text), positions and metrics are that many
    // times larger, the font mapped by zelk's or not. Sizes keep the
    // finer scale within int: at most 1000 times, at least 1/1000.
    static constexpr int kFineShift = 6;
    void shape_finely(double size = 1);
    hb_font_t* shaping_font() const { return shaping_font_ != nullptr ? shaping_font_ : font_; }
    int position_shift() const { return shaping_font_ != nullptr ? kFineShift : 0; }

    // The shapers HarfBuzz may try on this face, as hb_shape_full takes
    // them (null: all it has).
    const char* const* shapers() const { return shapers_; }

    // Draws glyph `glyph` at the instance set. Memory running out while it
    // draws, or short before (base/memory_shortage.h), throws
    // std::bad_alloc once HarfBuzz has returned.
    void draw(uint32_t glyph, OutlineDrawing& drawing) const;

    // Whether something HarfBuzz needed could not be made for want of
    // memory (a table handed over, copied or in place; the Macintosh map's
    // font and functions; the drawing font): HarfBuzz then went on without
    // it, as if the font lacked it, and what it gave since is wrong.
    bool lost() const { return tables_.lost.load(std::memory_order_relaxed); }

    // From now on maps characters to glyphs through `map` (which must
    // outlive this object), at the instance and scale set; everything else
    // is still the font's own.
    void map_characters_with(const CharacterMap& map);

    // From now on draws from the face with its glyf and loca tables hidden
    // (HarfBuzz draws glyf first, CFF and CFF2 only where there is none),
    // at the same instance. Shaping is not changed.
    void draw_without_glyf();

    // Where tables come from (the face's directory; the file's bytes in
    // place, or copies when `file` is null), and whether one, or anything
    // else HarfBuzz needed, was lost.
    struct TableSource {
        const FontEntry* font = nullptr;
        hb_blob_t* file = nullptr;
        std::atomic<bool> lost{false};
    };

private:
    TableSource tables_;
    std::size_t size_ = 0;  // of the bytes the face is made over
    hb_draw_funcs_t* draw_funcs_;
    hb_blob_t* blob_;
    hb_face_t* face_;
    hb_font_t* font_;
    const char* const* shapers_ = nullptr;
    hb_face_t* drawing_face_ = nullptr;  // for draw_without_glyf
    hb_font_t* drawing_font_ = nullptr;
    hb_font_t* shaping_font_ = nullptr;  // for shape_finely
    bool mapped_ = false;                // map_characters_with was called
    bool varied_ = false;
};

#endif
