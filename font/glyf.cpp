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

#include "font/failure.h"
#include "font/font.h"
#include "font/font_io.h"
#include "font/messages.h"

namespace {

constexpr std::size_t kGlyphHeaderSize = 10;

// Where glyph `glyph_index` starts in the file, or false when it has no
// outline of its own.
bool glyph_position(const FontEntry* font, uint16_t glyph_index, uint32_t& position) {
    if (glyph_index >= font->numGlyphs) return false;
    if (static_cast<uint32_t>(glyph_index) + 1 >= font->glyph_offsets_read) return false;
    const uint32_t start = glyph_offset(font, glyph_index);
    const uint32_t end = glyph_offset(font, glyph_index + 1u);
    if (start >= end) return false;
    position = font->glyf_offset + start;  // a 32-bit sum, as file positions are
    return true;
}

void release_outline(GlyphOutline* outline) {
    delete[] outline->y;
    delete[] outline->x;
    delete[] outline->endPtsOfContours;
    delete[] outline->flags;
    delete outline;
}

bool read_end_points(std::FILE* file, GlyphOutline* outline) {
    uint16_t previous = 0;
    for (int c = 0; c < outline->numberOfContours; ++c) {
        uint16_t end_point;
        if (!read_u16(file, end_point)) return false;
        if (c > 0 && end_point <= previous) return false;
        outline->endPtsOfContours[c] = end_point;
        previous = end_point;
    }
    // The point count is the last end point + 1 and must fit in 16 bits.
    return previous != 0xFFFF;
}

bool read_flags(std::FILE* file, GlyphOutline* outline) {
    const uint32_t point_count = outline->point_count;
    for (uint32_t i = 0; i < point_count; ++i) {
        uint8_t flag;
        if (!read_u8(file, flag)) return false;
        outline->flags[i] = flag;
        if ((flag & REPEAT_FLAG) == 0) continue;
        uint8_t repeat;
        if (!read_u8(file, repeat)) return false;
        if (repeat >= point_count - i) return false;  // would run past the last point
        for (uint32_t r = 0; r < repeat; ++r) outline->flags[++i] = flag;
    }
    return true;
}

// One axis of coordinates: short_bit says the delta is one unsigned byte,
// same_bit says that byte is positive, or, without short_bit, that the
// coordinate repeats the previous one.
bool read_coordinates(std::FILE* file, const GlyphOutline* outline, uint8_t short_bit,
                      uint8_t same_bit, float unitsPerEm, float* out) {
    uint16_t value = 0;  // the running coordinate, wrapping at 16 bits
    for (uint32_t i = 0; i < outline->point_count; ++i) {
        const uint8_t flag = outline->flags[i];
        if (flag & short_bit) {
            uint8_t delta;
            if (!read_u8(file, delta)) return false;
            value = static_cast<uint16_t>((flag & same_bit) ? value + delta : value - delta);
        } else if ((flag & same_bit) == 0) {
            uint16_t delta;
            if (!read_u16(file, delta)) return false;
            value = static_cast<uint16_t>(value + delta);
        }
        out[i] = static_cast<float>(static_cast<int16_t>(value)) / unitsPerEm;
    }
    return true;
}

// Reads everything after the header; false when the glyph is malformed.
bool read_simple_glyph(FontEntry* font, GlyphOutline* outline) {
    std::FILE* file = font->file;
    const int contours = outline->numberOfContours;
    outline->endPtsOfContours = new (std::nothrow) uint16_t[contours];
    if (outline->endPtsOfContours == nullptr) fail_out_of_memory();
    if (!read_end_points(file, outline)) return false;

    uint16_t instructionLength;
    if (!read_u16(file, instructionLength) || !skip_forward(file, instructionLength)) return false;

    outline->point_count = static_cast<uint16_t>(outline->endPtsOfContours[contours - 1] + 1);
    outline->flags = new (std::nothrow) uint8_t[outline->point_count];
    if (outline->flags == nullptr) fail_out_of_memory();
    if (!read_flags(file, outline)) return false;

    outline->x = new (std::nothrow) float[outline->point_count];
    outline->y = new (std::nothrow) float[outline->point_count];
    if (outline->x == nullptr || outline->y == nullptr) fail_out_of_memory();
    const float unitsPerEm = static_cast<float>(font->unitsPerEm);
    return read_coordinates(file, outline, X_SHORT_VECTOR, X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR,
                            unitsPerEm, outline->x) &&
           read_coordinates(file, outline, Y_SHORT_VECTOR, Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR,
                            unitsPerEm, outline->y);
}

}  // namespace

GlyphEntry* decode_glyph_outline(FontEntry* font, uint16_t glyph_index, uint8_t character) {
    uint32_t position;
    if (!glyph_position(font, glyph_index, position)) return nullptr;

    GlyphOutline* outline = new (std::nothrow) GlyphOutline{};
    if (outline == nullptr) fail_out_of_memory();

    GlyphEntry* glyph = nullptr;
    uint8_t header[kGlyphHeaderSize];
    if (seek_to(font->file, position) && read_bytes(font->file, header, sizeof header)) {
        outline->numberOfContours = static_cast<int16_t>(be16(header));
        outline->xMin = static_cast<int16_t>(be16(header + 2));
        outline->yMin = static_cast<int16_t>(be16(header + 4));
        outline->xMax = static_cast<int16_t>(be16(header + 6));
        outline->yMax = static_cast<int16_t>(be16(header + 8));
        if (outline->numberOfContours < 0) {
            note_composite_glyph();
        } else if (outline->numberOfContours > 0 && read_simple_glyph(font, outline)) {
            glyph = build_glyph_entry(font, outline);
            glyph->character = character;
            glyph->glyph_index = glyph_index;
        }
    }
    release_outline(outline);
    return glyph;
}
