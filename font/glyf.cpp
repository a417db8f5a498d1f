// Tolerance: a glyph with no bytes of its own (its offset equal to the next
// one) has no outline. An index not below numGlyphs, offsets that go
// backwards, a loca entry the file did not hold, a read that comes up short,
// a repeat count that would carry the flags past the last point, end points
// that do not increase strictly and a last end point of 65535 make a
// malformed glyph. Coordinates wrap at 16 bits, as TrueType accumulates
// them.
#include "font/glyf.h"

#include "font/font.h"
#include "font/font_data.h"

namespace {

// The most bytes a simple glyph can take from its start, whatever loca
// says: the header, 32767 end points, the instruction length and 65535
// instruction bytes, then for each of at most 65535 points a flag with a
// repeat count and two 2-byte coordinates.
constexpr uint64_t kMaxSimpleGlyphBytes = kGlyphHeaderSize + 2 * 32767 + 2 + 65535 + 65535 * (2 + 4);

enum class Read { kWhole, kMalformed, kShort };

// Where glyph `glyph_index` starts in the file and how long loca says it
// is.
GlyphKind glyph_position(const FontEntry* font, uint16_t glyph_index, uint32_t& position, uint32_t& length) {
    if (glyph_index >= font->numGlyphs) return GlyphKind::kMalformed;
    uint32_t start;
    uint32_t end;
    if (!glyph_offset(font, glyph_index, start) || !glyph_offset(font, glyph_index + 1u, end)) {
        return GlyphKind::kMalformed;
    }
    if (start == end) return GlyphKind::kNone;
    if (start > end) return GlyphKind::kMalformed;
    position = font->glyf_offset + start;  // a 32-bit sum, as file positions are
    length = end - start;
    return GlyphKind::kSimple;
}

Read read_end_points(ByteReader& in, int contours, SimpleGlyph& glyph) {
    glyph.endPtsOfContours.resize(static_cast<std::size_t>(contours));
    uint16_t previous = 0;
    for (int c = 0; c < contours; ++c) {
        uint16_t end_point;
        if (!in.u16(end_point)) return Read::kShort;
        if (c > 0 && end_point <= previous) return Read::kMalformed;
        glyph.endPtsOfContours[static_cast<std::size_t>(c)] = end_point;
        previous = end_point;
    }
    // The point count is the last end point + 1 and must fit in 16 bits.
    return previous != 0xFFFF ? Read::kWhole : Read::kMalformed;
}

Read read_flags(ByteReader& in, uint32_t point_count, SimpleGlyph& glyph) {
    glyph.flags.resize(point_count);
    for (uint32_t i = 0; i < point_count; ++i) {
        uint8_t flag;
        if (!in.u8(flag)) return Read::kShort;
        glyph.flags[i] = flag;
        if ((flag & REPEAT_FLAG) == 0) continue;
        uint8_t repeat;
        if (!in.u8(repeat)) return Read::kShort;
        if (repeat >= point_count - i) return Read::kMalformed;  // would run past the last point
        for (uint32_t r = 0; r < repeat; ++r) glyph.flags[++i] = flag;
    }
    return Read::kWhole;
}

// One axis of coordinates: short_bit says the delta is one unsigned byte,
// same_bit says that byte is positive, or, without short_bit, that the
// coordinate repeats the previous one.
bool read_coordinates(ByteReader& in, const std::vector<uint8_t>& flags, uint8_t short_bit, uint8_t same_bit,
                      std::vector<int16_t>& out) {
    out.resize(flags.size());
    uint16_t value = 0;  // the running coordinate, wrapping at 16 bits
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const uint8_t flag = flags[i];
        if (flag & short_bit) {
            uint8_t delta;
            if (!in.u8(delta)) return false;
            value = static_cast<uint16_t>((flag & same_bit) ? value + delta : value - delta);
        } else if ((flag & same_bit) == 0) {
            uint16_t delta;
            if (!in.u16(delta)) return false;
            value = static_cast<uint16_t>(value + delta);
        }
        out[i] = static_cast<int16_t>(value);
    }
    return true;
}

// Everything after the header of a simple glyph.
Read read_simple_glyph(ByteReader& in, int contours, SimpleGlyph& glyph) {
    Read read = read_end_points(in, contours, glyph);
    if (read != Read::kWhole) return read;
    uint16_t instructionLength;
    if (!in.u16(instructionLength) || !in.skip(instructionLength)) return Read::kShort;
    const uint32_t point_count = glyph.endPtsOfContours.back() + 1u;
    read = read_flags(in, point_count, glyph);
    if (read != Read::kWhole) return read;
    const bool whole =
        read_coordinates(in, glyph.flags, X_SHORT_VECTOR, X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR, glyph.x) &&
        read_coordinates(in, glyph.flags, Y_SHORT_VECTOR, Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR, glyph.y);
    return whole ? Read::kWhole : Read::kShort;
}

Read read_header(ByteReader& in, GlyphHeader& header) {
    int16_t fields[5];
    for (int16_t& field : fields) {
        if (!in.i16(field)) return Read::kShort;
    }
    header = {fields[0], fields[1], fields[2], fields[3], fields[4]};
    return Read::kWhole;
}

}  // namespace

GlyphKind read_glyph(const FontEntry* font, uint16_t glyph_index, GlyphHeader& header, SimpleGlyph& simple,
                     uint32_t& start) {
    uint32_t position;
    uint32_t length;
    const GlyphKind located = glyph_position(font, glyph_index, position, length);
    if (located != GlyphKind::kSimple) return located;

    uint64_t window = length < kMaxSimpleGlyphBytes ? length : kMaxSimpleGlyphBytes;
    for (;;) {
        const ByteRange bytes = font_bytes(font->data, position, window);
        ByteReader in(bytes);
        Read read = read_header(in, header);
        if (read == Read::kWhole) {
            if (header.numberOfContours == 0) return GlyphKind::kEmpty;
            if (header.numberOfContours < 0) {
                start = position;
                return GlyphKind::kComposite;
            }
            read = read_simple_glyph(in, header.numberOfContours, simple);
            if (read == Read::kWhole) return GlyphKind::kSimple;
        }
        // Cut short by loca's end, not the file's: read on.
        if (read != Read::kShort || bytes.size != window || window == kMaxSimpleGlyphBytes) {
            return GlyphKind::kMalformed;
        }
        window = kMaxSimpleGlyphBytes;
    }
}
