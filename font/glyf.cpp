// Decoding of one simple glyph from the glyf table into a GlyphOutline, in em
// units.
//
// Tolerance: a glyph with no bytes of its own (its offset at or past the next
// one), an index not below numGlyphs, a loca entry the file did not hold, a
// read that comes up short, a repeat count that would carry the flags past
// the last point, end points that do not increase strictly and a last end
// point of 65535 all yield no glyph and print nothing. Composite glyphs are
// reported and yield no glyph. Coordinates wrap at 16 bits, as TrueType
// accumulates them.
#include <new>

#include "font/byte_reader.h"
#include "font/failure.h"
#include "font/font.h"
#include "font/font_data.h"
#include "font/messages.h"

namespace {

constexpr std::size_t kGlyphHeaderSize = 10;

// The most bytes a simple glyph can take from its start, whatever loca
// says: the header, 32767 end points, the instruction length and 65535
// instruction bytes, then for each of at most 65535 points a flag with a
// repeat count and two 2-byte coordinates.
constexpr uint64_t kMaxSimpleGlyphBytes = kGlyphHeaderSize + 2 * 32767 + 2 + 65535 + 65535 * (2 + 4);

// Where glyph `glyph_index` starts in the file and how long loca says it
// is, or false when it has no outline of its own.
bool glyph_position(const FontEntry* font, uint16_t glyph_index, uint32_t& position, uint32_t& length) {
    if (glyph_index >= font->numGlyphs) return false;
    uint32_t start;
    uint32_t end;
    if (!glyph_offset(font, glyph_index, start) || !glyph_offset(font, glyph_index + 1u, end)) return false;
    if (start >= end) return false;
    position = font->glyf_offset + start;  // a 32-bit sum, as file positions are
    length = end - start;
    return true;
}

void release_outline(GlyphOutline* outline) {
    delete[] outline->y;
    delete[] outline->x;
    delete[] outline->endPtsOfContours;
    delete[] outline->flags;
    delete outline;
}

enum class Decoded { kOutline, kNothing, kShort };

bool read_end_points(ByteReader& in, GlyphOutline* outline, bool& short_read) {
    uint16_t previous = 0;
    for (int c = 0; c < outline->numberOfContours; ++c) {
        uint16_t end_point;
        if (!in.u16(end_point)) return !(short_read = true);
        if (c > 0 && end_point <= previous) return false;
        outline->endPtsOfContours[c] = end_point;
        previous = end_point;
    }
    // The point count is the last end point + 1 and must fit in 16 bits.
    return previous != 0xFFFF;
}

bool read_flags(ByteReader& in, GlyphOutline* outline, bool& short_read) {
    const uint32_t point_count = outline->point_count;
    for (uint32_t i = 0; i < point_count; ++i) {
        uint8_t flag;
        if (!in.u8(flag)) return !(short_read = true);
        outline->flags[i] = flag;
        if ((flag & REPEAT_FLAG) == 0) continue;
        uint8_t repeat;
        if (!in.u8(repeat)) return !(short_read = true);
        if (repeat >= point_count - i) return false;  // would run past the last point
        for (uint32_t r = 0; r < repeat; ++r) outline->flags[++i] = flag;
    }
    return true;
}

// One axis of coordinates: short_bit says the delta is one unsigned byte,
// same_bit says that byte is positive, or, without short_bit, that the
// coordinate repeats the previous one.
bool read_coordinates(ByteReader& in, const GlyphOutline* outline, uint8_t short_bit, uint8_t same_bit,
                      float unitsPerEm, float* out) {
    uint16_t value = 0;  // the running coordinate, wrapping at 16 bits
    for (uint32_t i = 0; i < outline->point_count; ++i) {
        const uint8_t flag = outline->flags[i];
        if (flag & short_bit) {
            uint8_t delta;
            if (!in.u8(delta)) return false;
            value = static_cast<uint16_t>((flag & same_bit) ? value + delta : value - delta);
        } else if ((flag & same_bit) == 0) {
            uint16_t delta;
            if (!in.u16(delta)) return false;
            value = static_cast<uint16_t>(value + delta);
        }
        out[i] = static_cast<float>(static_cast<int16_t>(value)) / unitsPerEm;
    }
    return true;
}

// Reads everything after the header.
Decoded read_simple_glyph(ByteReader& in, const FontEntry* font, GlyphOutline* outline) {
    bool short_read = false;
    const int contours = outline->numberOfContours;
    outline->endPtsOfContours = new (std::nothrow) uint16_t[contours];
    if (outline->endPtsOfContours == nullptr) fail_out_of_memory();
    if (!read_end_points(in, outline, short_read)) return short_read ? Decoded::kShort : Decoded::kNothing;

    uint16_t instructionLength;
    if (!in.u16(instructionLength) || !in.skip(instructionLength)) return Decoded::kShort;

    outline->point_count = static_cast<uint16_t>(outline->endPtsOfContours[contours - 1] + 1);
    outline->flags = new (std::nothrow) uint8_t[outline->point_count];
    if (outline->flags == nullptr) fail_out_of_memory();
    if (!read_flags(in, outline, short_read)) return short_read ? Decoded::kShort : Decoded::kNothing;

    outline->x = new (std::nothrow) float[outline->point_count];
    outline->y = new (std::nothrow) float[outline->point_count];
    if (outline->x == nullptr || outline->y == nullptr) fail_out_of_memory();
    const float unitsPerEm = static_cast<float>(font->unitsPerEm);
    const bool whole =
        read_coordinates(in, outline, X_SHORT_VECTOR, X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR, unitsPerEm, outline->x) &&
        read_coordinates(in, outline, Y_SHORT_VECTOR, Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR, unitsPerEm, outline->y);
    return whole ? Decoded::kOutline : Decoded::kShort;
}

// Decodes the glyph from `bytes`, its data from its start on.
Decoded decode_from(ByteRange bytes, const FontEntry* font, GlyphOutline* outline) {
    ByteReader in(bytes);
    int16_t header[5];
    for (int16_t& field : header) {
        if (!in.i16(field)) return Decoded::kShort;
    }
    outline->numberOfContours = header[0];
    outline->xMin = header[1];
    outline->yMin = header[2];
    outline->xMax = header[3];
    outline->yMax = header[4];
    if (outline->numberOfContours <= 0) return Decoded::kOutline;  // told apart by the caller
    return read_simple_glyph(in, font, outline);
}

}  // namespace

GlyphEntry* decode_glyph_outline(FontEntry* font, uint16_t glyph_index, uint8_t character) {
    uint32_t position;
    uint32_t length;
    if (!glyph_position(font, glyph_index, position, length)) return nullptr;

    GlyphOutline* outline = new (std::nothrow) GlyphOutline{};
    if (outline == nullptr) fail_out_of_memory();

    // A glyph is read from its own bytes as loca bounds them; one whose data
    // runs on past that end (loca is only a hint here) is read again with
    // as much as a simple glyph can take, as far as the file goes.
    const uint64_t window = length < kMaxSimpleGlyphBytes ? length : kMaxSimpleGlyphBytes;
    ByteRange bytes = font_bytes(font->data, position, window);
    Decoded decoded = decode_from(bytes, font, outline);
    if (decoded == Decoded::kShort && bytes.size == window && window < kMaxSimpleGlyphBytes) {
        release_outline(outline);
        outline = new (std::nothrow) GlyphOutline{};
        if (outline == nullptr) fail_out_of_memory();
        decoded = decode_from(font_bytes(font->data, position, kMaxSimpleGlyphBytes), font, outline);
    }

    GlyphEntry* glyph = nullptr;
    if (decoded == Decoded::kOutline) {
        if (outline->numberOfContours < 0) {
            note_composite_glyph();
        } else if (outline->numberOfContours > 0) {
            glyph = build_glyph_entry(font, outline);
            glyph->character = character;
            glyph->glyph_index = glyph_index;
        }
    }
    release_outline(outline);
    return glyph;
}
