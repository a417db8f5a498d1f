// Fonts whose only character maps are Macintosh ones (platform 1): old
// Macintosh fonts, fonts embedded in old documents. Their maps take one
// byte of a Macintosh encoding, not a Unicode character, so text mode
// translates each character into the font's encoding first: the script ID
// of the encoding record picks the encoding, the subtable's language field
// the Roman variants (Turkish, Icelandic, Croatian, Romanian). A character
// the encoding lacks is missing, as any character the font does not map.
#ifndef ZELK_FONT_MACINTOSH_CMAP_H
#define ZELK_FONT_MACINTOSH_CMAP_H

#include <cstddef>
#include <cstdint>

struct FontEntry;

enum class MacintoshEncoding {
    kRoman,
    kTurkish,
    kIcelandic,
    kCroatian,
    kRomanian,
    kCentralEuropean,
    kCyrillic,
    kGreek,
};
constexpr std::size_t kMacintoshEncodings = 8;

// The Unicode character of every byte from 0x80 up, per encoding
// (font/macintosh_encodings.cpp).
extern const uint16_t kMacintoshUpperHalves[kMacintoshEncodings][128];

// The byte of `code_point` in `encoding`; false when the encoding lacks it.
bool macintosh_byte(MacintoshEncoding encoding, uint32_t code_point, uint8_t& byte);

struct MacintoshCmap {
    MacintoshEncoding encoding;
    uint16_t glyphs[256];  // the glyph of each byte of the encoding
};

// The Macintosh character map of a face opened whole (font/face.h), when
// it has no Unicode map (platform 0, platform 3 encoding 1 or 10) and no
// symbol map (platform 3 encoding 0), which HarfBuzz reads itself: the
// first platform 1 record of an encoding above and a format zelk reads,
// read whole (a Macintosh map maps 256 bytes at most).
bool find_macintosh_cmap(FontEntry* font, MacintoshCmap& cmap);

// The glyph of Unicode `code_point` through `cmap`; 0, the missing glyph,
// for a character the encoding or the map lacks. Reads nothing but `cmap`:
// any thread may ask.
uint16_t map_through_macintosh_cmap(const MacintoshCmap& cmap, uint32_t code_point);

#endif
