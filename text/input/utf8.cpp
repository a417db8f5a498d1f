/*
 * Validates UTF-8 by walking it one sequence at a time, where a helper's length of 0 stops the
 * walk at that offset, and counts code points in a simpler pass that relies on the text being well
 * formed.
 */
#include "text/input/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the well-formed sequence at text[i], or 0 (RFC 3629, the
// table of well-formed byte sequences).
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    const std::size_t left = text.size() - i;
    if (c < 0x80) return 1;
    // C0 and C1 are left out because they could only encode values below 0x80; like a stray
    // continuation byte, they fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && is_continuation_byte(text[i + 1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !is_continuation_byte(text[i + 1]) || !is_continuation_byte(text[i + 2])) return 0;
        if (c == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
        if (c == 0xED && at(i + 1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !is_continuation_byte(text[i + 1]) || !is_continuation_byte(text[i + 2]) || !is_continuation_byte(text[i + 3])) return 0;
        if (c == 0xF0 && at(i + 1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && at(i + 1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::size_t first_invalid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Eight ASCII bytes at a time: most text is mostly ASCII.
        uint64_t eight;
        // The subtraction cannot wrap: a sequence's length never exceeds the bytes left, so i
        // stays at most text.size().
        if (text.size() - i >= sizeof eight) {
            std::memcpy(&eight, text.data() + i, sizeof eight);
            if ((eight & 0x8080808080808080u) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        const std::size_t n = sequence_length(text, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string::npos;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    // Adds 1 for each byte that begins a character: E2 82 AC adds 1, 0 and 0.
    for (const char c : text) n += !is_continuation_byte(c);
    return n;
}
