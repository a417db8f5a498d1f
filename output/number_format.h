// Number formatting for the scene text, equal byte for byte to C's printf.
// format_fixed6 runs once for every x of every point written, so its usual
// path is inline here.
#ifndef ZELK_OUTPUT_NUMBER_FORMAT_H
#define ZELK_OUTPUT_NUMBER_FORMAT_H

#include <cmath>
#include <cstdint>
#include <cstring>

// Longest text format_fixed6 writes: sign, 39 integer digits of FLT_MAX, the
// point and six decimals.
constexpr int kMaxFixed6Length = 1 + 39 + 1 + 6;

namespace number_format_detail {

extern const char kPairs[];  // "00" to "99"
constexpr uint64_t kMillion = 1000000;
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr double kWholeBelow2To32 = 4294967296e6;  // 2^32 in millionths, below 2^52

// printf itself, for infinities, NaN and magnitudes from 2^32 on.
char* through_printf(char* out, float value);

inline void two_digits(char* out, uint32_t value) {
    std::memcpy(out, kPairs + 2 * value, 2);
}

// Written in place from its last pair of digits to its first.
inline char* whole_digits(char* out, uint32_t value) {
    const int n = value < 10 ? 1
                : value < 100 ? 2
                : value < 1000 ? 3
                : value < 10000 ? 4
                : value < 100000 ? 5
                : value < 1000000 ? 6
                : value < 10000000 ? 7
                : value < 100000000 ? 8
                : value < 1000000000 ? 9
                : 10;
    char* p = out + n;
    while (value >= 100) {
        const uint32_t rest = value / 100;
        p -= 2;
        two_digits(p, value - rest * 100);
        value = rest;
    }
    if (value >= 10) {
        two_digits(p - 2, value);
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return out + n;
}

// Six decimals of `fraction` (below a million), zero-padded.
inline char* six_digits(char* out, uint32_t fraction) {
    const uint32_t high = fraction / 10000;
    const uint32_t rest = fraction - high * 10000;
    const uint32_t middle = rest / 100;
    two_digits(out, high);
    two_digits(out + 2, middle);
    two_digits(out + 4, rest - middle * 100);
    return out + 6;
}

}  // namespace number_format_detail

// Writes printf("%f", double(value)) at out (no terminator) and returns the
// end. Exact: the decimal is rounded from the float's binary value, ties to
// even, as glibc does.
inline char* format_fixed6(char* out, float value) {
    using namespace number_format_detail;
    // |value| * 10^6 is exact in double precision (24 + 20 significant
    // bits), and adding and taking away 2^52 rounds it to a whole number in
    // the default rounding mode, ties to even, as printf rounds its
    // decimals.
    const double magnitude = std::fabs(static_cast<double>(value)) * 1e6;
    if (__builtin_expect(!(magnitude < kWholeBelow2To32), 0)) return through_printf(out, value);
    const uint64_t rounded = static_cast<uint64_t>(static_cast<int64_t>((magnitude + kTwoTo52) - kTwoTo52));
    const uint64_t whole = rounded / kMillion;
    const uint32_t millionths = static_cast<uint32_t>(rounded - whole * kMillion);

    if (std::signbit(value)) *out++ = '-';  // printf keeps the sign of -0 and of values rounding to 0
    out = whole_digits(out, static_cast<uint32_t>(whole));
    *out++ = '.';
    return six_digits(out, millionths);
}

// Writes printf("%u", value) at out and returns the end.
inline char* format_unsigned(char* out, uint32_t value) {
    return number_format_detail::whole_digits(out, value);
}

#endif
