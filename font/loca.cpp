// The glyph location table, read entry by entry as glyphs are asked for.
//
// Tolerance: a loca table that ends early holds only its whole entries; a
// glyph whose own offset or the next one is missing has no outline. Short
// offsets are stored halved, so they come out as 0 to 131070 and never
// negative. Entries behind entry numGlyphs are never read.
#include "font/byte_reader.h"
#include "font/font.h"
#include "font/font_data.h"

bool glyph_offset(const FontEntry* font, uint32_t index, uint32_t& offset) {
    if (index > font->numGlyphs) return false;
    const bool long_format = font->indexToLocFormat != 0;
    const uint64_t entry_size = long_format ? 4 : 2;
    ByteRange entry = font_bytes(font->data, font->loca_offset + entry_size * index, entry_size);
    if (entry.size < entry_size) return false;
    offset = long_format ? be32(entry.data) : static_cast<uint32_t>(be16(entry.data)) * 2;
    return true;
}
