#include "output/glyph_writer.h"

#include <cstring>

#include "font/font.h"
#include "output/number_format.h"
#include "output/standard_output.h"

namespace {

// Six points on a contour's first line (behind its header), five on every
// further line.
bool line_breaks_after(unsigned point_index) {
    return point_index >= 1 && point_index % 5 == 0;
}

template <std::size_t N>
char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

}  // namespace

GlyphText format_glyph_text(const GlyphEntry* glyph) {
    // The most the block can take: its two lines, then per contour a
    // header, and per point a y with its flag and separators.
    std::size_t points = 0;
    for (int c = 0; c < glyph->numberOfContours; ++c) points += glyph->contours[c].point_count;
    const std::size_t contours = glyph->numberOfContours > 0 ? static_cast<std::size_t>(glyph->numberOfContours) : 0;
    const std::size_t most = 64 + 32 * contours + (kMaxFixed6Length + 16) * points + kShortPiece;

    GlyphText text;
    text.literal.resize(most);
    text.piece_end.reserve(points + 1);
    text.x.reserve(points);
    char* const start = &text.literal[0];
    char* p = start;
    p = put(p, "object { // Char: '");
    *p++ = static_cast<char>(glyph->character);
    p = put(p, "'\n   glyph ");
    p = format_unsigned(p, static_cast<uint16_t>(glyph->numberOfContours));
    *p++ = '\n';
    for (std::size_t c = 0; c < contours; ++c) {
        const Contour& contour = glyph->contours[c];
        p = put(p, "      contour ");
        p = format_unsigned(p, contour.point_count);
        p = put(p, ", ");
        const unsigned last = contour.point_count - 1u;
        for (unsigned j = 0; j < contour.point_count; ++j) {
            *p++ = '<';
            text.piece_end.push_back(static_cast<uint32_t>(p - start));
            text.x.push_back(contour.x[j]);
            p = put(p, ", ");
            p = format_fixed6(p, contour.y[j]);
            p = put(p, ", ");
            *p++ = (contour.flags[j] & ON_CURVE_POINT) ? '0' : '1';
            *p++ = '>';
            if (j == last) {
                *p++ = '\n';
            } else {
                p = put(p, ", ");
                if (line_breaks_after(j)) *p++ = '\n';
            }
        }
    }
    p = put(p, "   }\n");
    text.piece_end.push_back(static_cast<uint32_t>(p - start));
    // Room behind the last piece for a fixed-size copy to read.
    std::memset(p, 0, kShortPiece);
    text.literal.resize(static_cast<std::size_t>(p - start) + kShortPiece);
    return text;
}

void write_glyph_text(const GlyphText& text, float x_offset) {
    const char* literal = text.literal.data();
    uint32_t piece_start = 0;
    const std::size_t points = text.x.size();
    for (std::size_t j = 0; j < points; ++j) {
        const uint32_t piece_end = text.piece_end[j];
        const std::size_t n = piece_end - piece_start;
        const float x = text.x[j] + x_offset;
        if (n <= kShortPiece) {
            // The usual piece (the y, the flag and the separators of the
            // point before): copied in one fixed-size move, then the x.
            char* p = standard_output::reserve(kShortPiece + kMaxFixed6Length);
            std::memcpy(p, literal + piece_start, kShortPiece);
            standard_output::commit(format_fixed6(p + n, x));
        } else {
            standard_output::write(literal + piece_start, n);
            char* p = standard_output::reserve(kMaxFixed6Length);
            standard_output::commit(format_fixed6(p, x));
        }
        piece_start = piece_end;
    }
    standard_output::write(literal + piece_start, text.piece_end.back() - piece_start);
}

void write_glyph_object(const GlyphEntry* glyph, float x_offset) {
    write_glyph_text(format_glyph_text(glyph), x_offset);
}
