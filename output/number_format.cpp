#include "output/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kMillion = 1000000;
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr double kWholeBelow2To32 = 4294967296e6;  // 2^32 in millionths, below 2^52

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* two_digits(char* out, uint32_t value) {
    std::memcpy(out, kPairs + 2 * value, 2);
    return out + 2;
}

// Six decimals of `fraction` (below a million), zero-padded.
char* six_digits(char* out, uint32_t fraction) {
    const uint32_t high = fraction / 10000;
    const uint32_t rest = fraction - high * 10000;
    const uint32_t middle = rest / 100;
    two_digits(out, high);
    two_digits(out + 2, middle);
    two_digits(out + 4, rest - middle * 100);
    return out + 6;
}

// The integer part of a coordinate: most often one to five digits, written
// in place from its last pair of digits to its first.
inline __attribute__((always_inline)) char* whole_digits(char* out, uint32_t value) {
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

// The values that need no integer wider than 64 bits take the fast path;
// infinities, NaN and magnitudes of 2^40 and above go through printf itself.
char* through_printf(char* out, float value) {
    char text[kMaxFixed6Length + 1];
    const int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    std::memcpy(out, text, static_cast<std::size_t>(n));
    return out + n;
}

}  // namespace

char* format_fixed6(char* out, float value) {
    // |value| * 10^6 is exact in double precision (24 + 20 significant
    // bits), and adding and taking away 2^52 rounds it to a whole number in
    // the default rounding mode, ties to even, as printf rounds its
    // decimals. From 2^32 on (and for infinities and NaN) printf itself does
    // the work.
    const double magnitude = std::fabs(static_cast<double>(value)) * 1e6;
    if (!(magnitude < kWholeBelow2To32)) return through_printf(out, value);
    const uint64_t rounded = static_cast<uint64_t>((magnitude + kTwoTo52) - kTwoTo52);
    const uint64_t whole = rounded / kMillion;
    const uint32_t millionths = static_cast<uint32_t>(rounded - whole * kMillion);

    if (std::signbit(value)) *out++ = '-';  // printf keeps the sign of -0 and of values rounding to 0
    out = whole_digits(out, static_cast<uint32_t>(whole));
    *out++ = '.';
    return six_digits(out, millionths);
}

char* format_unsigned(char* out, uint32_t value) {
    return whole_digits(out, value);
}
