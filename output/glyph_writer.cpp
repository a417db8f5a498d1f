#include "output/glyph_writer.h"

#include <cstdio>
#include <cstring>

#include "font/font.h"
#include "output/number_format.h"

namespace {

// A block is assembled in memory and handed to standard output in a few
// large writes: one print call per point would cost more than the rest of a
// run. Everything goes through stdout's own stream, so the reader's messages
// printed between blocks keep their place.
class BlockBuffer {
public:
    ~BlockBuffer() { flush(); }

    // Room for one point at least: "<", two numbers, ", ", flag, ">, \n".
    static constexpr std::size_t kRoomForAPoint = 2 * kMaxFixed6Length + 16;

    // The pieces are a few bytes each, far below the buffer's size.
    void text(const char* s, std::size_t n) {
        char* p = reserve(n);
        std::memcpy(p, s, n);
        commit(p + n);
    }
    template <std::size_t N>
    void literal(const char (&s)[N]) {
        text(s, N - 1);
    }
    // Space for `n` bytes, filled by the caller and then committed.
    char* reserve(std::size_t n) {
        if (n > sizeof data_ - used_) flush();
        return data_ + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - data_); }
    void flush() {
        if (used_ != 0) std::fwrite(data_, 1, used_, stdout);
        used_ = 0;
    }

private:
    char data_[32768];
    std::size_t used_ = 0;
};

// Six points on a contour's first line (behind its header), five on every
// further line.
bool line_breaks_after(unsigned point_index) {
    return point_index >= 1 && point_index % 5 == 0;
}

}  // namespace

void write_glyph_object(const GlyphEntry* glyph, float x_offset) {
    BlockBuffer out;
    out.literal("object { // Char: '");
    const char character = static_cast<char>(glyph->character);
    out.text(&character, 1);
    out.literal("'\n   glyph ");
    char* p = out.reserve(16);
    p = format_unsigned(p, static_cast<uint16_t>(glyph->numberOfContours));
    *p++ = '\n';
    out.commit(p);

    for (int c = 0; c < glyph->numberOfContours; ++c) {
        const Contour& contour = glyph->contours[c];
        out.literal("      contour ");
        p = out.reserve(16);
        p = format_unsigned(p, contour.point_count);
        *p++ = ',';
        *p++ = ' ';
        out.commit(p);
        const unsigned last = contour.point_count - 1u;
        for (unsigned j = 0; j < contour.point_count; ++j) {
            const float x = contour.x[j] + x_offset;
            p = out.reserve(BlockBuffer::kRoomForAPoint);
            *p++ = '<';
            p = format_fixed6(p, x);
            *p++ = ',';
            *p++ = ' ';
            p = format_fixed6(p, contour.y[j]);
            *p++ = ',';
            *p++ = ' ';
            *p++ = (contour.flags[j] & ON_CURVE_POINT) ? '0' : '1';
            *p++ = '>';
            if (j == last) {
                *p++ = '\n';
            } else {
                *p++ = ',';
                *p++ = ' ';
                if (line_breaks_after(j)) *p++ = '\n';
            }
            out.commit(p);
        }
    }
    out.literal("   }\n");
}
