#include "output/glyph_writer.h"

#include <cstring>
#include <memory>
#include <new>

#include "font/failure.h"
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

// Writes the block at `out`, which has room for text.most bytes, and
// returns its end.
char* write_glyph_text_at(char* out, const GlyphText& text, float x_offset) {
    const char* literal = text.literal.data();
    const uint32_t* piece_ends = text.piece_end.data();
    const float* x = text.x.data();
    const std::size_t points = text.x.size();
    Fixed6Writer number;
    uint32_t piece_start = 0;
    for (std::size_t j = 0; j < points; ++j) {
        const uint32_t piece_end = piece_ends[j];
        const std::size_t n = piece_end - piece_start;
        // The usual piece (the y, the flag and the separators of the point
        // before) is copied in one fixed-size move.
        if (n <= kShortPiece) {
            std::memcpy(out, literal + piece_start, kShortPiece);
        } else {
            std::memcpy(out, literal + piece_start, n);
        }
        out = number.write(out + n, x[j] + x_offset);
        piece_start = piece_end;
    }
    const std::size_t n = piece_ends[points] - piece_start;
    std::memcpy(out, literal + piece_start, n);
    return out + n;
}

}  // namespace

GlyphText format_glyph_text(const GlyphEntry* glyph) {
    return format_block_text(std::string(1, static_cast<char>(glyph->character)), glyph->numberOfContours,
                             glyph->contours);
}

GlyphText format_block_text(const std::string& label, int16_t numberOfContours, const Contour* contour_array) {
    // The most the block can take: its two lines, then per contour a
    // header, and per point a y with its flag and separators.
    const std::size_t contours = numberOfContours > 0 ? static_cast<std::size_t>(numberOfContours) : 0;
    std::size_t points = 0;
    for (std::size_t c = 0; c < contours; ++c) points += contour_array[c].point_count;
    const std::size_t most = 64 + label.size() + 32 * contours + (kMaxFixed6Length + 16) * points + kShortPiece;

    // Formatted in a scratch buffer kept from glyph to glyph, then copied at
    // its exact size: fresh memory costs a page fault per page.
    // It is not cleared: only what is written is read, and untouched pages
    // cost nothing.
    static std::unique_ptr<char[]> scratch;
    static std::size_t scratch_size = 0;
    if (scratch_size < most) {
        scratch.reset(new (std::nothrow) char[most]);
        if (scratch == nullptr) fail_out_of_memory();
        scratch_size = most;
    }
    GlyphText text;
    text.piece_end.reserve(points + 1);
    text.x.reserve(points);
    char* const start = scratch.get();
    char* p = start;
    p = put(p, "object { // Char: '");
    std::memcpy(p, label.data(), label.size());
    p += label.size();
    p = put(p, "'\n   glyph ");
    p = format_unsigned(p, static_cast<uint16_t>(numberOfContours));
    *p++ = '\n';
    for (std::size_t c = 0; c < contours; ++c) {
        const Contour& contour = contour_array[c];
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
    const std::size_t literal_size = static_cast<std::size_t>(p - start);
    text.literal.assign(start, literal_size + kShortPiece);
    text.most = literal_size + kShortPiece + points * kMaxFixed6Length + kFixed6Slack;
    return text;
}

void write_glyph_text(const GlyphText& text, float x_offset) {
    if (text.most <= standard_output::kBufferSize) {
        standard_output::commit(write_glyph_text_at(standard_output::reserve(text.most), text, x_offset));
        return;
    }
    // A block larger than the buffer: piece by piece.
    const char* literal = text.literal.data();
    Fixed6Writer number;
    uint32_t piece_start = 0;
    for (std::size_t j = 0; j < text.x.size(); ++j) {
        const uint32_t piece_end = text.piece_end[j];
        standard_output::write(literal + piece_start, piece_end - piece_start);
        char* p = standard_output::reserve(kMaxFixed6Length + kFixed6Slack);
        standard_output::commit(number.write(p, text.x[j] + x_offset));
        piece_start = piece_end;
    }
    standard_output::write(literal + piece_start, text.piece_end.back() - piece_start);
}

void write_glyph_object(const GlyphEntry* glyph, float x_offset) {
    write_glyph_text(format_glyph_text(glyph), x_offset);
}
