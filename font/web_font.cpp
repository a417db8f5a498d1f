/*
 * Tells a web font by its big-endian signature; the file overload only fetches the bytes for the
 * range overload.
 */
#include "font/web_font.h"

#include "font/byte_reader.h"
#include "font/font_data.h"

WebFontFormat web_font_format(FontData* data) {
    return web_font_format(font_bytes(data, 0, 4));
}

WebFontFormat web_font_format(ByteRange bytes) {
    ByteReader header(bytes);
    uint32_t signature;
    // A range shorter than four bytes is no web font.
    if (!header.u32(signature)) return WebFontFormat::kNone;
    if (signature == 0x774F4646) return WebFontFormat::kWoff;   // 'wOFF'
    if (signature == 0x774F4632) return WebFontFormat::kWoff2;  // 'wOF2'
    return WebFontFormat::kNone;
}

const char* web_font_name(WebFontFormat format) {
    // kNone gives "WOFF" too, so rule it out first.
    return format == WebFontFormat::kWoff2 ? "WOFF2" : "WOFF";
}
