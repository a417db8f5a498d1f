// Number formatting for the scene text, equal byte for byte to C's printf.
// A number is written for every x of every point of every character, so the
// usual paths are inline here.
#ifndef ZELK_OUTPUT_NUMBER_FORMAT_H
#define ZELK_OUTPUT_NUMBER_FORMAT_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Longest text format_fixed6 writes: sign, 39 integer digits of FLT_MAX, the
// point and six decimals.
constexpr int kMaxFixed6Length = 1 + 39 + 1 + 6;

namespace number_format_detail {

extern const char kPairs[];  // "00" to "99"

// "000" to "999", each in four bytes (the fourth unused), so that three
// digits are one four-byte move.
struct Triples {
    char text[1000][4];
    constexpr Triples() : text() {
        for (int i = 0; i < 1000; ++i) {
            text[i][0] = static_cast<char>('0' + i / 100);
            text[i][1] = static_cast<char>('0' + i / 10 % 10);
            text[i][2] = static_cast<char>('0' + i % 10);
            text[i][3] = '\0';
        }
    }
};
constexpr Triples kTriples{};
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

// |value| * 10^6 rounded to a whole number, ties to even. The product is
// exact in double precision (24 + 20 significant bits), so the only rounding
// is this one, in the default rounding mode, as printf rounds its decimals.
// `magnitude` is below 2^52. The portable path rounds by adding and taking
// away 2^52, which holds only where doubles are computed in double
// precision (FLT_EVAL_METHOD 0, as on x86-64 with SSE2 and on AArch64):
// with x87's extended precision the sum would not be rounded to a double.
inline uint64_t round_to_whole(double magnitude) {
#if defined(__SSE2__) && defined(__x86_64__)
    return static_cast<uint64_t>(_mm_cvtsd_si64(_mm_set_sd(magnitude)));
#else
    static_assert(FLT_EVAL_METHOD == 0, "the rounding below needs double arithmetic in double precision");
    return static_cast<uint64_t>(static_cast<int64_t>((magnitude + kTwoTo52) - kTwoTo52));
#endif
}

// |value| rounded to six decimals, as its whole part and its millionths.
struct Fixed6Parts {
    uint32_t whole;
    uint32_t millionths;
};

// False for magnitudes from 2^32 on, infinities and NaN: printf writes those.
inline bool split_fixed6(float value, Fixed6Parts& parts) {
    const double magnitude = std::fabs(static_cast<double>(value)) * 1e6;
    if (__builtin_expect(!(magnitude < kWholeBelow2To32), 0)) return false;
    const uint64_t rounded = round_to_whole(magnitude);
    const uint64_t whole = rounded / kMillion;
    parts.whole = static_cast<uint32_t>(whole);
    parts.millionths = static_cast<uint32_t>(rounded - whole * kMillion);
    return true;
}

}  // namespace number_format_detail

// Writes printf("%f", double(value)) at out (no terminator) and returns the
// end. Exact: the decimal is rounded from the float's binary value, ties to
// even, as glibc does.
inline char* format_fixed6(char* out, float value) {
    using namespace number_format_detail;
    Fixed6Parts parts;
    if (!split_fixed6(value, parts)) return through_printf(out, value);
    if (std::signbit(value)) *out++ = '-';  // printf keeps the sign of -0 and of values rounding to 0
    out = whole_digits(out, parts.whole);
    *out++ = '.';
    return six_digits(out, parts.millionths);
}

// Bytes a Fixed6Writer may store past the end it returns.
constexpr int kFixed6Slack = 16;

// printf("%f", double(value)) for many values in a row, as format_fixed6,
// for the x coordinates of a character: they share their whole part with
// their neighbours, so the text of the last two whole parts is kept (one
// for even, one for odd: a glyph that crosses a whole em uses both), and
// the decimals are written three at a time.
class Fixed6Writer {
public:
    // Writes at out and returns the end; may store up to kFixed6Slack bytes
    // beyond it, which the caller's room must hold.
    char* write(char* out, float value) {
        using namespace number_format_detail;
        if (__builtin_expect(!(std::fabs(value) < kSmall), 0)) return through_printf(out, value);
        return write_small(out, value);
    }

    // The same for a value known to be below 2^32 in magnitude: no call to
    // printf on the way, so that a loop of them keeps its values in
    // registers.
    char* write_small(char* out, float value) {
        using namespace number_format_detail;
        const uint64_t rounded = round_to_whole(std::fabs(static_cast<double>(value)) * 1e6);
        const uint64_t whole = rounded / kMillion;
        return write_parts(out, static_cast<uint32_t>(whole), static_cast<uint32_t>(rounded - whole * kMillion),
                           std::signbit(value));
    }

    // The text of a value split into its whole part and its millionths
    // (split_fixed6, or Fixed6Quad), and its sign bit.
    char* write_parts(char* out, uint32_t whole, uint32_t millionths, bool negative) {
        *out = '-';
        out += negative ? 1 : 0;
        const Whole& slot = whole_text(whole);
        std::memcpy(out, slot.text, sizeof slot.text);
        return write_millionths(out + slot.length, millionths);
    }

    // A whole part's text with its point, kept for the values to come.
    struct Whole {
        uint64_t value = ~uint64_t{0};  // none yet: above every whole part
        uint32_t length = 0;            // with the point
        char text[kFixed6Slack] = {};   // at most ten digits and the point
    };
    const Whole& whole_text(uint32_t whole) {
        Whole& slot = slots_[whole & 1];
        if (__builtin_expect(slot.value != whole, 0)) {
            slot.value = whole;
            char* end = number_format_detail::whole_digits(slot.text, whole);
            *end++ = '.';
            slot.length = static_cast<uint32_t>(end - slot.text);
        }
        return slot;
    }

    // The six decimals; may store a byte past them.
    static char* write_millionths(char* out, uint32_t millionths) {
        using namespace number_format_detail;
        const uint32_t high = millionths / 1000;
        std::memcpy(out, kTriples.text[high], 4);
        std::memcpy(out + 3, kTriples.text[millionths - high * 1000], 4);
        return out + 6;
    }

    // Magnitudes below this go without printf (2^32: split_fixed6's bound).
    static constexpr float kSmall = 4294967296.0f;

private:
    Whole slots_[2];
};

// Four sums value[i] + offset split at once, as split_fixed6 splits each,
// where every |value[i]| + |offset| is below 2^30: the whole part by
// truncation, the rest (exact in single precision) times 10^6 rounded in
// double precision, ties to even as printf rounds (the whole part's
// millionths are even, so the ties fall alike), a rest that rounds up to a
// whole carried over.
struct Fixed6Quad {
    uint32_t whole[4];
    uint32_t millionths[4];
    unsigned negative;  // bit i: value[i] + offset has its sign bit set
    bool one_whole;     // the four share their whole part (a glyph's points mostly do)

    static constexpr float kBound = 1073741824.0f;  // 2^30

    void split(const float* value, float offset) {
#if defined(__SSE2__)
        const __m128 v = _mm_add_ps(_mm_loadu_ps(value), _mm_set1_ps(offset));
        negative = static_cast<unsigned>(_mm_movemask_ps(v));
        const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
        __m128i w = _mm_cvttps_epi32(a);
        const __m128 rest = _mm_sub_ps(a, _mm_cvtepi32_ps(w));
        const __m128d million = _mm_set1_pd(1e6);
        const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(rest), million));
        const __m128i high = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(rest, rest)), million));
        __m128i m = _mm_unpacklo_epi64(low, high);
        const __m128i carried = _mm_cmpeq_epi32(m, _mm_set1_epi32(1000000));
        w = _mm_sub_epi32(w, carried);
        m = _mm_andnot_si128(carried, m);
        one_whole = _mm_movemask_epi8(_mm_cmpeq_epi32(w, _mm_shuffle_epi32(w, 0))) == 0xFFFF;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(whole), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(millionths), m);
#else
        negative = 0;
        for (int i = 0; i < 4; ++i) {
            const float v = value[i] + offset;
            number_format_detail::Fixed6Parts parts;
            number_format_detail::split_fixed6(v, parts);
            whole[i] = parts.whole;
            millionths[i] = parts.millionths;
            negative |= (std::signbit(v) ? 1u : 0u) << i;
        }
        one_whole = whole[1] == whole[0] && whole[2] == whole[0] && whole[3] == whole[0];
#endif
    }
};

// Writes printf("%u", value) at out and returns the end.
inline char* format_unsigned(char* out, uint32_t value) {
    return number_format_detail::whole_digits(out, value);
}

#endif
