// Character to glyph mapping through the subtable of the first cmap encoding
// record, whatever its platform: formats 0, 4 and 6.
//
// Tolerance: any read that comes up short answers glyph index 0, the missing
// glyph; the unsupported-format message is noted only for a format number
// that was read. A format 4 subtable without segments maps every code to 0.
// Positions in the file are 32-bit sums, as the format's offsets are: a sum
// that wraps names the position it wraps to.
#include "font/byte_reader.h"
#include "font/font.h"
#include "font/font_data.h"
#include "font/messages.h"

namespace {

constexpr std::size_t kSubtableHeaderSize = 6;
constexpr std::size_t kEncodingRecordSize = 8;
constexpr std::size_t kFormat4HeaderSize = 8;  // segCountX2, searchRange, entrySelector, rangeShift

uint16_t glyph_at(const FontEntry* font, uint64_t position) {
    ByteReader entry(font_bytes(font->data, position, 2));
    uint16_t glyph = 0;
    entry.u16(glyph);
    return glyph;
}

}  // namespace

uint16_t map_char_to_glyph(FontEntry* font, uint8_t code) {
    // numTables and the first encoding record, behind the version.
    ByteReader table(font_bytes(font->data, static_cast<uint32_t>(font->cmap_offset + 2), 2 + kEncodingRecordSize));
    uint16_t numTables;
    if (!table.u16(numTables) || static_cast<int16_t>(numTables) <= 0) return 0;
    uint16_t platformID, encodingID;  // any platform: the first record is used
    uint32_t offset;
    if (!table.u16(platformID) || !table.u16(encodingID) || !table.u32(offset)) return 0;

    // The format number is the header's first two bytes: once they were
    // read, an unsupported format is reported even when the rest of the
    // header is cut off.
    const uint32_t subtable = font->cmap_offset + offset;
    ByteReader header(font_bytes(font->data, subtable, kSubtableHeaderSize));
    uint16_t format;
    if (!header.u16(format)) return 0;
    if (format != 0 && format != 4 && format != 6) {
        note_unsupported_cmap_format(font, format);
        return 0;
    }
    if (!header.skip(kSubtableHeaderSize - 2)) return 0;
    return map_char_in_subtable(font, format, subtable + static_cast<uint32_t>(kSubtableHeaderSize), code);
}

uint16_t map_char_in_subtable(FontEntry* font, uint16_t format, uint32_t body, uint8_t code) {
    switch (format) {
        case 0: return map_char_format0(font, body, code);
        case 4: return map_char_format4(font, body, code);
        case 6: return map_char_format6(font, body, code);
        default: return 0;
    }
}

// glyphIdArray[256] of bytes.
uint16_t map_char_format0(FontEntry* font, uint32_t position, uint8_t code) {
    ByteReader entry(font_bytes(font->data, uint64_t{position} + code, 1));
    uint8_t glyph = 0;
    entry.u8(glyph);
    return glyph;
}

uint16_t map_char_format4(FontEntry* font, uint32_t position, uint8_t code) {
    ByteReader header(font_bytes(font->data, position, kFormat4HeaderSize));
    uint16_t segCountX2;
    if (!header.u16(segCountX2) || !header.skip(kFormat4HeaderSize - 2)) return 0;
    const uint32_t segCount = segCountX2 / 2u;  // an odd value is rounded down
    if (segCount == 0) return 0;

    // endCount[segCount], reservedPad, startCount, idDelta, idRangeOffset.
    const uint32_t arrays_position = position + static_cast<uint32_t>(kFormat4HeaderSize);
    const std::size_t arrays_size = 8 * static_cast<std::size_t>(segCount) + 2;
    ByteRange arrays = font_bytes(font->data, arrays_position, arrays_size);
    if (arrays.size < arrays_size) return 0;
    const uint8_t* endCount = arrays.data;
    const uint8_t* startCount = endCount + 2 * segCount + 2;
    const uint8_t* idDelta = startCount + 2 * segCount;
    const uint8_t* idRangeOffset = idDelta + 2 * segCount;
    const uint32_t idRangeOffset_position = arrays_position + static_cast<uint32_t>(idRangeOffset - arrays.data);

    // A linear scan that stops at the first segment ending at or above the
    // code; only that segment is examined.
    for (uint32_t i = 0; i < segCount; ++i) {
        if (be16(endCount + 2 * i) < code) continue;
        const uint16_t start = be16(startCount + 2 * i);
        const uint16_t delta = be16(idDelta + 2 * i);
        const uint16_t range_offset = be16(idRangeOffset + 2 * i);
        if (code < start) return 0;  // a gap between segments
        if (range_offset == 0) return static_cast<uint16_t>(code + delta);
        // idRangeOffset counts bytes from its own entry into glyphIdArray.
        const uint32_t entry = idRangeOffset_position + 2 * i + range_offset + 2u * (code - start);
        const uint16_t value = glyph_at(font, entry);
        return value != 0 ? static_cast<uint16_t>(value + delta) : 0;
    }
    return 0;
}

uint16_t map_char_format6(FontEntry* font, uint32_t position, uint8_t code) {
    ByteReader header(font_bytes(font->data, position, 4));
    uint16_t firstCode;
    uint16_t entryCount;
    if (!header.u16(firstCode) || !header.u16(entryCount)) return 0;
    const uint16_t end = static_cast<uint16_t>(firstCode + entryCount);  // modulo 65536
    if (code < firstCode || code >= end) return 0;
    return glyph_at(font, uint64_t{position} + 4 + 2u * (code - firstCode));
}
