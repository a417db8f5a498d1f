// Character to glyph mapping through the subtable of the first cmap encoding
// record, whatever its platform: formats 0, 4 and 6.
//
// Tolerance: any read that comes up short answers glyph index 0, the missing
// glyph; the unsupported-format message is noted only for a format number
// that was read. A format 4 subtable without segments maps every code to 0.
// Nothing of the table is kept between lookups.
#include <new>

#include "font/failure.h"
#include "font/font.h"
#include "font/font_io.h"
#include "font/messages.h"

namespace {

constexpr std::size_t kSubtableHeaderSize = 6;
constexpr std::size_t kEncodingRecordSize = 8;

}  // namespace

uint16_t map_char_to_glyph(FontEntry* font, uint8_t code) {
    std::FILE* file = font->file;
    if (!seek_to(file, font->cmap_offset + 2)) return 0;

    uint16_t numTables;
    if (!read_u16(file, numTables) || static_cast<int16_t>(numTables) <= 0) return 0;

    uint8_t record[kEncodingRecordSize];
    if (!read_bytes(file, record, sizeof record)) return 0;
    if (!seek_to(file, font->cmap_offset + be32(record + 4))) return 0;

    // The format number is the header's first two bytes: once they were
    // read, an unsupported format is reported even when the rest of the
    // header is cut off.
    uint8_t header[kSubtableHeaderSize];
    const std::size_t header_read = read_available(file, header, sizeof header);
    if (header_read < 2) return 0;
    const uint16_t format = be16(header);
    if (format != 0 && format != 4 && format != 6) {
        note_unsupported_cmap_format(format);
        return 0;
    }
    if (header_read < sizeof header) return 0;
    switch (format) {
        case 0: return map_char_format0(file, code);
        case 4: return map_char_format4(file, code);
        default: return map_char_format6(file, code);
    }
}

uint16_t map_char_format0(std::FILE* file, uint8_t code) {
    uint8_t glyph;
    if (!skip_forward(file, code) || !read_u8(file, glyph)) return 0;
    return glyph;
}

uint16_t map_char_format4(std::FILE* file, uint8_t code) {
    uint16_t segCountX2;
    uint8_t search_fields[6];  // searchRange, entrySelector, rangeShift: unused
    if (!read_u16(file, segCountX2) || !read_bytes(file, search_fields, sizeof search_fields)) return 0;
    const uint32_t segCount = segCountX2 / 2u;
    if (segCount == 0) return 0;

    // endCount[segCount], reservedPad, startCount, idDelta, idRangeOffset:
    // one read into one buffer, freed before the lookup returns.
    const std::size_t arrays_size = 8 * static_cast<std::size_t>(segCount) + 2;
    uint8_t* arrays = new (std::nothrow) uint8_t[arrays_size];
    if (arrays == nullptr) fail_out_of_memory();
    const long arrays_position = std::ftell(file);
    if (!read_bytes(file, arrays, arrays_size)) {
        delete[] arrays;
        return 0;
    }
    const uint8_t* endCount = arrays;
    const uint8_t* startCount = endCount + 2 * segCount + 2;
    const uint8_t* idDelta = startCount + 2 * segCount;
    const uint8_t* idRangeOffset = idDelta + 2 * segCount;
    const uint32_t idRangeOffset_position =
        static_cast<uint32_t>(arrays_position) + static_cast<uint32_t>(idRangeOffset - arrays);

    // A linear scan that stops at the first segment ending at or above the
    // code; only that segment is examined.
    uint16_t glyph = 0;
    for (uint32_t i = 0; i < segCount; ++i) {
        if (be16(endCount + 2 * i) < code) continue;
        const uint16_t start = be16(startCount + 2 * i);
        const uint16_t delta = be16(idDelta + 2 * i);
        const uint16_t range_offset = be16(idRangeOffset + 2 * i);
        if (code < start) break;  // a gap between segments
        if (range_offset == 0) {
            glyph = static_cast<uint16_t>(code + delta);
            break;
        }
        // idRangeOffset counts bytes from its own entry into glyphIdArray.
        const uint32_t position = idRangeOffset_position + 2 * i + range_offset + 2u * (code - start);
        uint16_t value;
        if (seek_to(file, position) && read_u16(file, value) && value != 0) {
            glyph = static_cast<uint16_t>(value + delta);
        }
        break;
    }
    delete[] arrays;
    return glyph;
}

uint16_t map_char_format6(std::FILE* file, uint8_t code) {
    uint16_t firstCode;
    uint16_t entryCount;
    if (!read_u16(file, firstCode) || !read_u16(file, entryCount)) return 0;
    const uint16_t end = static_cast<uint16_t>(firstCode + entryCount);
    if (code < firstCode || code >= end) return 0;
    uint16_t glyph;
    if (!skip_forward(file, 2u * (code - firstCode)) || !read_u16(file, glyph)) return 0;
    return glyph;
}
