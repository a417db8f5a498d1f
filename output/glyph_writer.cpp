#include "output/glyph_writer.h"

#include <cstring>
#include <new>

#include "base/failure.h"
#include "base/standard_output.h"
#include "output/number_format.h"

namespace {

constexpr char kBlockStart[] = "object { // Char: '";
constexpr std::size_t kBlockStartSize = sizeof kBlockStart - 1;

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

GlyphText BlockFormatter::format(const OutlineView& outline, bool move_y, float y_offset) {
    // The most the block can take: its two lines, then per contour a
    // header, and per point a y with its flag and separators.
    const std::size_t contours = outline.contour_count;
    const std::size_t points = contours > 0 ? outline.contour_end[contours - 1] : 0;
    const std::size_t most = 64 + 32 * contours + (kMaxFixed6Length + 16) * points + kShortPiece;

    // Formatted in the scratch buffer, then copied at its exact size. The
    // buffer is not cleared: only what is written is read, and untouched
    // pages cost nothing.
    if (scratch_size_ < most) {
        scratch_.reset(new (std::nothrow) char[most]);
        if (scratch_ == nullptr) fail_out_of_memory();
        scratch_size_ = most;
    }
    GlyphText text;
    text.piece_end.reserve(points + 1);
    text.x.reserve(points);
    char* const start = scratch_.get();
    char* p = start;
    p = put(p, "'\n   glyph ");
    p = format_unsigned(p, static_cast<uint16_t>(contours));
    *p++ = '\n';
    uint32_t first = 0;
    for (std::size_t c = 0; c < contours; ++c) {
        // Ends never decrease; were one to, its contour would be empty.
        const uint32_t end = outline.contour_end[c] > first ? outline.contour_end[c] : first;
        const unsigned count = end - first;
        p = put(p, "      contour ");
        p = format_unsigned(p, count);
        p = put(p, ", ");
        for (unsigned j = 0; j < count; ++j) {
            const std::size_t i = first + j;
            *p++ = '<';
            text.piece_end.push_back(static_cast<uint32_t>(p - start));
            text.x.push_back(outline.x[i]);
            p = put(p, ", ");
            p = format_fixed6(p, move_y ? outline.y[i] + y_offset : outline.y[i]);
            p = put(p, ", ");
            *p++ = (outline.flags[i] & kOnCurve) ? '0' : '1';
            *p++ = '>';
            if (j + 1 == count) {
                *p++ = '\n';
            } else {
                p = put(p, ", ");
                if (line_breaks_after(j)) *p++ = '\n';
            }
        }
        first = end;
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

void write_block(std::string_view label, const GlyphText& text, float x_offset) {
    const std::size_t head = kBlockStartSize + label.size();
    if (head <= standard_output::kBufferSize && text.most <= standard_output::kBufferSize - head) {
        char* p = standard_output::reserve(head + text.most);
        p = put(p, kBlockStart);
        // Labels are mostly a character of a few bytes: copied by hand, not
        // through a call.
        for (char c : label) *p++ = c;
        standard_output::commit(write_glyph_text_at(p, text, x_offset));
        return;
    }
    // A block larger than the buffer: piece by piece.
    standard_output::write(kBlockStart, kBlockStartSize);
    standard_output::write(label.data(), label.size());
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
