// Web fonts decoded in memory for text mode: a WOFF file (each table
// inflated with zlib) or a WOFF2 file (Brotli, glyf and loca transformed
// back, by libwoff2dec) becomes the TrueType or OpenType font it holds.
//
// Sizes in a web font's header say how much to allocate: they are checked
// against the file before anything is allocated for them. The font a file
// holds may be at most 64 times the file and 16 MiB beyond (real fonts
// compress to a third or a half); a file that claims more is refused, not
// inflated.
#ifndef ZELK_TEXT_FACES_WEB_FONT_DECODER_H
#define ZELK_TEXT_FACES_WEB_FONT_DECODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "font/byte_reader.h"
#include "font/web_font.h"

enum class WebFontDecode {
    kDecoded,
    kMalformed,    // `error` says what is wrong
    kOutOfMemory,  // memory to load libwoff2dec or to decode ran out
};

// The font `file` holds, in `font`.
WebFontDecode decode_web_font(WebFontFormat format, ByteRange file, std::vector<uint8_t>& font, std::string& error);

#endif
