#include "output/number_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kMillion = 1000000;

// Six decimals of `fraction` (below a million), zero-padded.
char* six_digits(char* out, uint32_t fraction) {
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + 6;
}

char* digits_of(char* out, uint64_t value) {
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = reversed[--n];
    return out;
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
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased_exponent = (bits >> 23) & 0xFF;
    const uint32_t fraction_bits = bits & 0x7FFFFF;
    if (biased_exponent == 0xFF) return through_printf(out, value);

    // |value| = significand * 2^exponent exactly.
    const uint64_t significand = biased_exponent == 0 ? fraction_bits : (fraction_bits | 0x800000);
    const int exponent = biased_exponent == 0 ? -149 : static_cast<int>(biased_exponent) - 150;

    uint64_t whole;
    uint32_t millionths;
    if (exponent >= 0) {
        // A whole number, below 2^63 up to this exponent.
        if (exponent > 39) return through_printf(out, value);
        whole = significand << exponent;
        millionths = 0;
    } else {
        // |value| * 10^6 rounded to nearest, ties to even.
        const int shift = -exponent;
        const uint64_t scaled = significand * kMillion;  // below 2^44
        uint64_t rounded = 0;                            // below half a millionth, never a tie
        if (shift <= 44) {
            rounded = scaled >> shift;
            const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
            const uint64_t half = uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1))) ++rounded;
        }
        whole = rounded / kMillion;
        millionths = static_cast<uint32_t>(rounded % kMillion);
    }

    if (bits >> 31) *out++ = '-';  // printf keeps the sign of -0 and of values rounding to 0
    out = digits_of(out, whole);
    *out++ = '.';
    return six_digits(out, millionths);
}

char* format_unsigned(char* out, uint32_t value) {
    return digits_of(out, value);
}
