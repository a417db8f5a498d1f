// A face as text mode draws it, owned by the run that opened it: the font
// file's bytes (mapped, read whole, or a web font decoded), the reader's
// record of the face with its whole table directory, HarfBuzz's face and
// font over the same bytes at the instance asked for, where its outlines
// come from, and its characters through a Macintosh map where HarfBuzz
// cannot read the font's own. A run may hold several faces at once.
#ifndef ZELK_TEXT_FACES_TEXT_FACE_H
#define ZELK_TEXT_FACES_TEXT_FACE_H

#include <hb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "font/macintosh_cmap.h"
#include "text/faces/harfbuzz_font.h"
#include "text/faces/outlines.h"

struct FontEntry;

// A face's horizontal extents (hhea, or OS/2), in its scale's units:
// above the baseline, below it (negative), and the gap between lines.
struct FaceExtents {
    // In the first face's units, as finely as the face is shaped: a
    // fallback font of other units gives fractions of them, which lines
    // stacked one on another would otherwise add up rounded.
    double ascender = 0;
    double descender = 0;
    double line_gap = 0;
};

// Which face to open: a file, or a font by name (fontconfig's), and what
// of it.
struct FaceChoice {
    std::string path;                         // the font file; unused with a name
    bool by_name = false;                     // `font_name` names the font
    std::string font_name;                    // a fontconfig pattern
    bool has_index = false;                   // the face of a collection is `index`
    unsigned long index = 0;
    unsigned named_instance = 0;              // for a path: fvar's named instance plus one; 0: none
    const std::string* variations = nullptr;  // HarfBuzz's syntax; null: the default or named instance
    // The units to the em that HarfBuzz gives positions and outlines in:
    // the first face's, for a face that fills in characters, so that a line
    // is measured in one unit; 0: the face's own unitsPerEm.
    uint16_t scale = 0;
    // The size it is drawn at, in em of the first face (rich text): its
    // positions, metrics and outlines that many times its own.
    double size = 1;
    // What asked for a font by name, as messages about it name it, and
    // whether its family must be the one named (false: fontconfig's best
    // match, as Pango takes it for the markup).
    const char* asked_by = "--font-name";
    bool family_must_match = true;
    // Drawn slanted where fontconfig slants it (a style the font lacks:
    // its synthetic oblique), as Pango draws it.
    bool synthetic_slant = false;
    double slant = 0;  // the slant found so, or given: x moved by that much of y
    bool embolden = false;  // emboldened, as fontconfig's synthetic bold is drawn
    // A font the system's catalogue lists (a font that fills in
    // characters), not one the command line names: taken only as a regular
    // file, and named in what is said of it.
    bool listed = false;
};

// The characters of a font whose only maps are Macintosh ones.
class MacintoshCharacters : public CharacterMap {
public:
    explicit MacintoshCharacters(const MacintoshCmap& cmap) : cmap_(cmap) {}
    uint32_t glyph(uint32_t code_point) const override { return map_through_macintosh_cmap(cmap_, code_point); }

private:
    MacintoshCmap cmap_;
};

class TextFace {
public:
    // Opens the face `choice` names, or says why it cannot be drawn from.
    static std::optional<Failure> open(const FaceChoice& choice, std::unique_ptr<TextFace>& face);

    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // The file, as the scene's header names it: the path given, or the
    // file fontconfig found.
    const char* path() const;
    const FontEntry& font() const { return *font_; }
    // The units to the em of its positions (FaceChoice::scale).
    uint16_t scale() const { return scale_; }
    // The face index within its file.
    unsigned index() const { return index_; }
    // The size it is drawn at (FaceChoice::size).
    double size() const { return size_; }
    // What it was opened by: the same face at another size is opened by it
    // again.
    const FaceChoice& choice() const { return choice_; }
    const HarfBuzzFont& harfbuzz() const { return *harfbuzz_; }
    // The face's outlines; the run's thread alone draws them.
    TextOutlines& outlines() { return *outlines_; }

    // Its horizontal extents, in its scale's units.
    FaceExtents extents() const;

    // How far one line stands from the next, in font units: the font's
    // ascender minus its descender plus its line gap, for horizontal lines
    // or (`vertical`) vertical ones.
    int32_t line_advance(bool vertical) const;

private:
    TextFace() = default;
    std::optional<Failure> open_file(const FaceChoice& choice, const std::string& path, unsigned long index,
                                     unsigned named_instance);

    // Said when another process opens the file to change it; kept while
    // the file is open (the lease's signal may come until it is closed).
    std::string changing_;
    FontEntry* font_ = nullptr;
    uint16_t scale_ = 0;
    unsigned index_ = 0;
    double size_ = 1;
    FaceChoice choice_;
    // Over the file's bytes: gone before they are.
    std::optional<HarfBuzzFont> harfbuzz_;
    std::optional<TextOutlines> outlines_;
    std::optional<MacintoshCharacters> macintosh_;
};

#endif
