#include "output/glyph_writer.h"

#include "font/font.h"
#include "output/number_format.h"
#include "output/standard_output.h"

namespace {

// Six points on a contour's first line (behind its header), five on every
// further line.
bool line_breaks_after(unsigned point_index) {
    return point_index >= 1 && point_index % 5 == 0;
}

void append_unsigned(std::string& out, uint32_t value) {
    char digits[16];
    out.append(digits, format_unsigned(digits, value));
}

void append_fixed6(std::string& out, float value) {
    char digits[kMaxFixed6Length];
    out.append(digits, format_fixed6(digits, value));
}

}  // namespace

GlyphText format_glyph_text(const GlyphEntry* glyph) {
    GlyphText text;
    std::string& out = text.literal;
    out += "object { // Char: '";
    out += static_cast<char>(glyph->character);
    out += "'\n   glyph ";
    append_unsigned(out, static_cast<uint16_t>(glyph->numberOfContours));
    out += '\n';
    for (int c = 0; c < glyph->numberOfContours; ++c) {
        const Contour& contour = glyph->contours[c];
        out += "      contour ";
        append_unsigned(out, contour.point_count);
        out += ", ";
        const unsigned last = contour.point_count - 1u;
        for (unsigned j = 0; j < contour.point_count; ++j) {
            out += '<';
            text.piece_end.push_back(static_cast<uint32_t>(out.size()));
            text.x.push_back(contour.x[j]);
            out += ", ";
            append_fixed6(out, contour.y[j]);
            out += ", ";
            out += (contour.flags[j] & ON_CURVE_POINT) ? '0' : '1';
            out += '>';
            if (j == last) {
                out += '\n';
            } else {
                out += ", ";
                if (line_breaks_after(j)) out += '\n';
            }
        }
    }
    out += "   }\n";
    text.piece_end.push_back(static_cast<uint32_t>(out.size()));
    // Room behind the last piece for a fixed-size copy to read.
    out.append(kShortPiece, '\0');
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
