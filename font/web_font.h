// Web fonts: a WOFF or WOFF2 file holds a TrueType or OpenType font
// compressed (zlib; Brotli, with glyf and loca transformed). The reader
// reads fonts as they are: the default mode names a web font for what it
// is; text mode decodes it in memory first (text/faces/web_font_decoder.h).
#ifndef ZELK_FONT_WEB_FONT_H
#define ZELK_FONT_WEB_FONT_H

#include "font/byte_reader.h"

struct FontData;

enum class WebFontFormat {
    kNone,   // not a web font (a font, a collection, or anything else)
    kWoff,   // signature 'wOFF'
    kWoff2,  // signature 'wOF2'
};

// The format that the first four bytes of `bytes` name.
WebFontFormat web_font_format(ByteRange bytes);
// The same for the file's first four bytes.
WebFontFormat web_font_format(FontData* data);

// "WOFF" or "WOFF2".
const char* web_font_name(WebFontFormat format);

#endif
