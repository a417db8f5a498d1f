#include "output/glyph_writer.h"

#include <algorithm>
#include <cmath>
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

// Copies a piece of n bytes: in one move of kCopy bytes when it is no
// longer (the room behind every piece, and behind the text written, takes
// it), else as long as it is.
template <std::size_t kCopy>
char* copy_piece(char* to, const char* from, std::size_t n) {
    if (n <= kCopy) {
        std::memcpy(to, from, kCopy);
    } else {
        std::memcpy(to, from, n);
    }
    return to + n;
}

// Writes the four values of `quad`, each behind the piece that
// `piece(at, k)` copies at `at` before value k (returning its end). Four
// values of one sign and one whole part (a glyph's points mostly are) take
// the whole part's text once, and only their decimals are formatted.
template <typename Piece>
inline char* write_four(char* out, Fixed6Writer& writer, const Fixed6Quad& quad, Piece piece) {
    if (quad.one_whole && (quad.negative == 0 || quad.negative == 0xF)) {
        char whole[kFixed6Slack];
        const Fixed6Writer::Whole& text_of_whole = writer.whole_text(quad.whole[0]);
        std::memcpy(whole, text_of_whole.text, sizeof whole);
        const std::size_t sign = quad.negative != 0 ? 1 : 0;
        const std::size_t length = sign + text_of_whole.length;
        const auto point = [&](std::size_t k) {
            out = piece(out, k);
            *out = '-';
            std::memcpy(out + sign, whole, sizeof whole);
            out = Fixed6Writer::write_millionths(out + length, quad.millionths[k]);
        };
        point(0);
        point(1);
        point(2);
        point(3);
        return out;
    }
    const auto point = [&](std::size_t k) {
        out = writer.write_parts(piece(out, k), quad.whole[k], quad.millionths[k], (quad.negative >> k) & 1);
    };
    point(0);
    point(1);
    point(2);
    point(3);
    return out;
}

// The usual block: pieces of at most kCopy bytes and x values far below
// 2^32, written by a loop without a call or a branch on the piece, which
// keeps its values in registers; the numbers are split four at a time.
// Each piece (the y, the flag and the separators of the point before) is
// copied in one fixed-size move. Returns the end and where the last piece
// starts.
template <std::size_t kCopy>
char* write_short_pieces(char* out, const GlyphText& text, float x_offset, uint32_t& piece_start) {
    const char* literal = text.literal.data();
    const uint32_t* piece_ends = text.piece_end.data();
    const float* x = text.x.data();
    const std::size_t points = text.x.size();
    Fixed6Writer number;
    // The first piece (the glyph's header) is copied as it is; the loop
    // then copies an empty one before the first x.
    out = copy_piece<kShortPiece>(out, literal, piece_ends[0]);
    piece_start = piece_ends[0];
    std::size_t j = 0;
    Fixed6Quad quad;
    for (; j + 4 <= points; j += 4) {
        quad.split(x + j, x_offset);
        out = write_four(out, number, quad, [&](char* at, std::size_t k) {
            const uint32_t piece_end = piece_ends[j + k];
            std::memcpy(at, literal + piece_start, kCopy);
            at += piece_end - piece_start;
            piece_start = piece_end;
            return at;
        });
    }
    for (; j < points; ++j) {
        const uint32_t piece_end = piece_ends[j];
        std::memcpy(out, literal + piece_start, kCopy);
        out = number.write_small(out + (piece_end - piece_start), x[j] + x_offset);
        piece_start = piece_end;
    }
    return out;
}

// Writes the block at `out`, which has room for text.most bytes, and
// returns its end.
char* write_glyph_text_at(char* out, const GlyphText& text, float x_offset) {
    const char* literal = text.literal.data();
    const uint32_t* piece_ends = text.piece_end.data();
    const std::size_t points = text.x.size();
    uint32_t piece_start = 0;
    if (points > 0 && text.longest_piece <= kShortPiece && std::fabs(x_offset) + text.x_bound < Fixed6Quad::kBound) {
        // Most blocks' pieces fit in 32 bytes (a y, a flag, the separators).
        out = text.longest_piece <= 32 ? write_short_pieces<32>(out, text, x_offset, piece_start)
                                       : write_short_pieces<kShortPiece>(out, text, x_offset, piece_start);
    } else {
        const float* x = text.x.data();
        Fixed6Writer number;
        for (std::size_t j = 0; j < points; ++j) {
            const uint32_t piece_end = piece_ends[j];
            out = number.write(copy_piece<kShortPiece>(out, literal + piece_start, piece_end - piece_start),
                               x[j] + x_offset);
            piece_start = piece_end;
        }
    }
    const std::size_t n = piece_ends[points] - piece_start;
    std::memcpy(out, literal + piece_start, n);
    return out + n;
}

// The facts of a block formatted from `x` that let it take the shortest
// loop.
float bound_of(const std::vector<float>& x) {
    float bound = 0.0f;
    for (float v : x) {
        // A NaN takes the general loop, as an infinity does.
        bound = std::isnan(v) ? INFINITY : std::max(bound, std::fabs(v));
        if (std::isinf(bound)) break;
    }
    return bound;
}

void measure(GlyphText& text) {
    text.x_bound = bound_of(text.x);
    // The pieces between two x values; the first, before any, is copied
    // as it is.
    uint32_t longest = 0;
    for (std::size_t j = 1; j + 1 < text.piece_end.size(); ++j) {
        longest = std::max(longest, text.piece_end[j] - text.piece_end[j - 1]);
    }
    text.longest_piece = longest;
}

}  // namespace

namespace {

// The most a block of `outline` can take: its two lines, then per contour
// a header, and per point a y with its flag and separators.
std::size_t most_for(const OutlineView& outline, std::size_t points) {
    return 64 + 32 * outline.contour_count + (kMaxFixed6Length + 16) * points + kShortPiece;
}

std::size_t points_of(const OutlineView& outline) {
    return outline.contour_count > 0 ? outline.contour_end[outline.contour_count - 1] : 0;
}

// Writes the text of `outline` at p from the quote that closes the label
// on, and returns its end: `point(p, i)` writes point i from its '<' up to
// its flag (its x and y, or the holes a caller keeps for them); the lines,
// the contour headers, the flags and the separators are written here.
template <typename Point>
char* write_outline(char* p, const OutlineView& outline, Point point) {
    const std::size_t contours = outline.contour_count;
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
            p = point(p, i);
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
    return put(p, "   }\n");
}

}  // namespace

char* BlockFormatter::scratch(std::size_t most) {
    // The buffer is not cleared: only what is written is read, and
    // untouched pages cost nothing.
    if (scratch_size_ < most) {
        scratch_.reset(new char[most]);
        scratch_size_ = most;
    }
    return scratch_.get();
}

void BlockFormatter::format(GlyphText& text, const OutlineView& outline, bool move_y, float y_offset) {
    // Formatted in the scratch buffer, then copied at its exact size.
    const std::size_t points = points_of(outline);
    char* const start = scratch(most_for(outline, points));
    // Every point has its x and the piece before it: the arrays are sized
    // once and filled through pointers.
    text.piece_end.resize(points + 1);
    text.x.resize(points);
    uint32_t* piece_end = text.piece_end.data();
    float* x = text.x.data();
    Fixed6Writer y_text;
    char* p = write_outline(start, outline, [&](char* q, std::size_t i) {
        *q++ = '<';
        *piece_end++ = static_cast<uint32_t>(q - start);
        *x++ = outline.x[i];
        q = put(q, ", ");
        return y_text.write(q, move_y ? outline.y[i] + y_offset : outline.y[i]);
    });
    *piece_end = static_cast<uint32_t>(p - start);
    finish(text, start, p, points);
    measure(text);
}

void BlockFormatter::finish(GlyphText& text, const char* start, char* end, std::size_t points) {
    // Room behind the last piece for a fixed-size copy to read.
    std::memset(end, 0, kShortPiece);
    const std::size_t literal_size = static_cast<std::size_t>(end - start);
    text.literal.assign(start, literal_size + kShortPiece);
    text.most = literal_size + kShortPiece + points * kMaxFixed6Length + kFixed6Slack;
}

void BlockFormatter::make_template(BlockTemplate& block, const OutlineView& outline) {
    const std::size_t points = points_of(outline);
    char* const start = scratch(most_for(outline, points));
    block.piece_end.resize(points + 1);
    block.x.assign(outline.x, outline.x + points);
    block.y.assign(outline.y, outline.y + points);
    uint32_t* piece_end = block.piece_end.data();
    char* p = write_outline(start, outline, [&](char* q, std::size_t) {
        q = put(q, "<, ");
        *piece_end++ = static_cast<uint32_t>(q - start);
        return q;
    });
    *piece_end = static_cast<uint32_t>(p - start);
    std::memset(p, 0, kShortPiece);
    block.literal.assign(start, static_cast<std::size_t>(p - start) + kShortPiece);
    block.most = static_cast<std::size_t>(p - start) + kShortPiece + points * kMaxFixed6Length + kFixed6Slack;
    block.x_bound = bound_of(block.x);
    block.y_bound = bound_of(block.y);
    uint32_t longest = 0;
    for (std::size_t j = 1; j < points; ++j) longest = std::max(longest, block.piece_end[j] - block.piece_end[j - 1]);
    block.longest_piece = longest;
}

namespace {

// The text of a block from its template with every y moved by y_offset,
// written at `start`, and where each piece between its x values ends, in
// `piece_end`. Returns the end. A template's
// piece (from the flag of the point before to the ", " after this point's
// x) is mostly short, copied in one move of kCopy bytes when the template
// has none longer; the y values are split four at a time where they are
// far below 2^32.
template <std::size_t kCopy>
char* fill_template(char* const start, const BlockTemplate& block, float y_offset, uint32_t* piece_end) {
    const std::size_t points = block.x.size();
    const char* literal = block.literal.data();
    const uint32_t* ends = block.piece_end.data();
    const float* y = block.y.data();
    Fixed6Writer y_text;
    // The first piece (the glyph's header) is copied as it is; the loop
    // then copies an empty one before the first y.
    char* p = copy_piece<kShortPiece>(start, literal, ends[0]);
    uint32_t piece_start = ends[0];
    const auto piece = [&](char* at, std::size_t j) {
        at = copy_piece<kCopy>(at, literal + piece_start, ends[j] - piece_start);
        piece_end[j] = static_cast<uint32_t>(at - 2 - start);
        piece_start = ends[j];
        return at;
    };
    std::size_t j = 0;
    if (std::fabs(y_offset) + block.y_bound < Fixed6Quad::kBound) {
        Fixed6Quad quad;
        for (; j + 4 <= points; j += 4) {
            quad.split(y + j, y_offset);
            p = write_four(p, y_text, quad, [&](char* at, std::size_t k) { return piece(at, j + k); });
        }
    }
    for (; j < points; ++j) p = y_text.write(piece(p, j), y[j] + y_offset);
    const std::size_t n = ends[points] - piece_start;
    std::memcpy(p, literal + piece_start, n);
    p += n;
    piece_end[points] = static_cast<uint32_t>(p - start);
    return p;
}

}  // namespace

void BlockFormatter::format(GlyphText& text, const BlockTemplate& block, float y_offset) {
    const std::size_t points = block.x.size();
    // Formatted straight into the block's own literal, which keeps its
    // memory from height to height.
    if (text.literal.size() < block.most) text.literal.resize(block.most);
    char* const start = &text.literal[0];
    text.piece_end.resize(points + 1);
    if (text.x.size() != points) text.x = block.x;
    char* const p = block.longest_piece <= 32 && points > 0
                        ? fill_template<32>(start, block, y_offset, text.piece_end.data())
                        : fill_template<kShortPiece>(start, block, y_offset, text.piece_end.data());
    // A piece between two x values is a template's piece with the y before
    // it: at most the longest piece and the longest y text, for
    // write_block's shortest loop.
    const float highest = std::fabs(y_offset) + block.y_bound;
    uint32_t longest_y = kMaxFixed6Length;
    if (highest < Fixed6Quad::kBound) {
        // A sign, the whole part's digits, the point and six decimals.
        longest_y = 9;
        for (uint32_t whole = static_cast<uint32_t>(highest) + 1; whole >= 10; whole /= 10) ++longest_y;
    }
    // Room behind the last piece for a fixed-size copy to read.
    std::memset(p, 0, kShortPiece);
    text.most = static_cast<std::size_t>(p - start) + kShortPiece + points * kMaxFixed6Length + kFixed6Slack;
    text.x_bound = block.x_bound;
    text.longest_piece = block.longest_piece + longest_y;
}


namespace {

// write_block, with the notes or (kNotes false: default mode's blocks and
// most of text mode's) without a word of them on the way.
template <bool kNotes>
void write_block_of(std::string_view label, std::string_view notes, const GlyphText& text, float x_offset) {
    const std::size_t labels = kNotes ? label.size() + notes.size() : label.size();
    const std::size_t head = kBlockStartSize + labels;
    if ((!kNotes || labels <= standard_output::kBufferSize) && head <= standard_output::kBufferSize &&
        text.most <= standard_output::kBufferSize - head) {
        char* p = standard_output::reserve(head + text.most);
        p = put(p, kBlockStart);
        // Labels are mostly a character of a few bytes: copied by hand, not
        // through a call. Notes are longer (a face's path).
        for (char c : label) *p++ = c;
        if (kNotes) {
            std::memcpy(p, notes.data(), notes.size());
            p += notes.size();
        }
        standard_output::commit(write_glyph_text_at(p, text, x_offset));
        return;
    }
    // A block larger than the buffer: piece by piece.
    standard_output::write(kBlockStart, kBlockStartSize);
    standard_output::write(label.data(), label.size());
    if (kNotes) standard_output::write(notes.data(), notes.size());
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

}  // namespace

void write_block(std::string_view label, const GlyphText& text, float x_offset) {
    write_block_of<false>(label, std::string_view(), text, x_offset);
}

void write_block(std::string_view label, std::string_view notes, const GlyphText& text, float x_offset) {
    if (notes.empty()) {
        write_block_of<false>(label, notes, text, x_offset);
    } else {
        write_block_of<true>(label, notes, text, x_offset);
    }
}
