// The scene text's number formatting pinned to printf("%f") itself, on every
// float of whole binades and on a sweep of all the others, both the one-off
// formatter and the writer of x coordinates, which keeps the text of recent
// whole parts, and the split of four values at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "output/number_format.h"

namespace {

std::string printf_text(float value) {
    char text[128];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

std::string zelk_text(float value) {
    char text[kMaxFixed6Length + 8];
    char* end = format_fixed6(text, value);
    return std::string(text, end);
}

// The writer may store up to kFixed6Slack bytes past its end, and no more.
std::string writer_text(Fixed6Writer& writer, float value) {
    constexpr char kUntouched = '\x7f';
    char text[kMaxFixed6Length + kFixed6Slack + 16];
    std::memset(text, kUntouched, sizeof text);
    char* end = writer.write(text, value);
    for (const char* p = end + kFixed6Slack; p < text + sizeof text; ++p) {
        if (*p != kUntouched) {
            ADD_FAILURE() << "a byte written " << (p - end) << " bytes past the end of " << std::string(text, end);
            break;
        }
    }
    return std::string(text, end);
}

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float from_bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The last four values split at once, as blocks split their coordinates
// (an offset of -0 leaves every value as it is, the sign of zero too).
std::string quad_text(Fixed6Writer& writer, const float* four, int i) {
    Fixed6Quad quad;
    quad.split(four, -0.0f);
    char text[kMaxFixed6Length + kFixed6Slack + 16];
    char* end = writer.write_parts(text, quad.whole[i], quad.millionths[i], (quad.negative >> i) & 1);
    return std::string(text, end);
}

// Compares every float whose bits run from `first` to `last` in `step`s, with
// both signs, through both formatters and, below 2^30, four at a time; one
// writer serves the whole sweep, so its remembered whole parts are both hit
// and replaced. Stops at the first difference.
void expect_same_on_bits(uint32_t first, uint32_t last, uint32_t step) {
    Fixed6Writer writer;
    float four[4];
    int held = 0;
    for (uint64_t bits = first; bits <= last; bits += step) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float value = from_bits(static_cast<uint32_t>(bits) | sign);
            const std::string expected = printf_text(value);
            const std::string actual = zelk_text(value);
            const std::string written = writer_text(writer, value);
            if (expected != actual || expected != written) {
                ADD_FAILURE() << "bits 0x" << std::hex << (bits | sign) << ": printf " << expected << ", zelk "
                              << actual << ", writer " << written;
                return;
            }
            if (!(std::fabs(value) < Fixed6Quad::kBound)) continue;
            four[held++] = value;
            if (held < 4) continue;
            held = 0;
            for (int i = 0; i < 4; ++i) {
                const std::string split = quad_text(writer, four, i);
                if (split != printf_text(four[i])) {
                    ADD_FAILURE() << "bits 0x" << std::hex << bits_of(four[i]) << ": printf " << printf_text(four[i])
                                  << ", four at a time " << split;
                    return;
                }
            }
        }
    }
}

// The sweeps are pure arithmetic on millions of values: the release build
// runs them, where a difference from printf would show; under the
// sanitizers they would only take minutes.
#ifdef ZELK_SANITIZED
#define SKIP_SWEEP_UNDER_SANITIZERS() GTEST_SKIP() << "pure arithmetic: swept in the release build"
#else
#define SKIP_SWEEP_UNDER_SANITIZERS() (void)0
#endif

TEST(NumberFormat, EveryFloatOfTheBinadeAroundTheFirstTies) {
    SKIP_SWEEP_UNDER_SANITIZERS();
    // [2^-7, 2^-6): 0.0078125 is here, a tie that rounds to even.
    expect_same_on_bits(bits_of(0.0078125f), bits_of(0.015625f) - 1, 1);
}

TEST(NumberFormat, EveryFloatFromOneToTwo) {
    SKIP_SWEEP_UNDER_SANITIZERS();
    expect_same_on_bits(bits_of(1.0f), bits_of(2.0f) - 1, 1);
}

TEST(NumberFormat, ASweepOfAllFloats) {
    SKIP_SWEEP_UNDER_SANITIZERS();
    // Every exponent, subnormals, the largest magnitudes, infinity and NaN.
    expect_same_on_bits(0, 0x7FFFFFFF, 997);
    expect_same_on_bits(0x7F7FF000, 0x7FFFFFFF, 1);
    expect_same_on_bits(0, 0x1000, 1);
}

TEST(NumberFormat, NamedValues) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {0.0078125f, "0.007812"},   // tie, down to even
        {0.0234375f, "0.023438"},   // tie, up to even
        {-0.0000004f, "-0.000000"}, // rounds to zero, keeps its sign
        {0.0000005f, "0.000000"},   // just below half a millionth as a float
        {0.0000006f, "0.000001"},
        {12.400001f, "12.400001"},
        {1e30f, "1000000015047466219876688855040.000000"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.000000"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zelk_text(c.value), c.text);
        EXPECT_EQ(printf_text(c.value), c.text);
    }
    EXPECT_EQ(zelk_text(std::nanf("")), printf_text(std::nanf("")));
    EXPECT_EQ(zelk_text(-std::nanf("")), printf_text(-std::nanf("")));
}

TEST(NumberFormat, TheWriterAcrossWholePartsSignsAndRounding) {
    // As a line of glyphs gives them: x values that cross whole ems back and
    // forth, change sign, round up into the next whole, and leave for printf
    // and come back.
    const float values[] = {0.25f,        0.75f,       1.5f,      0.999999f, 0.9999996f, 1.0000004f, -0.5f,
                            -1.25f,       1.25f,       -0.0f,     0.0f,      -0.0000004f, 2.0f,      3.5f,
                            2.25f,        12345.678f,  12346.01f, 12345.99f, 99999.99f,  100000.0f, 4294967040.0f,
                            4294967296.0f, 1e30f,      2.5f,      3.0000002f, 7.0078125f, -7.0078125f, 0.0078125f};
    Fixed6Writer writer;
    for (int pass = 0; pass < 2; ++pass) {
        for (const float value : values) EXPECT_EQ(writer_text(writer, value), printf_text(value)) << value;
    }
}

TEST(NumberFormat, UnsignedIntegers) {
    for (uint32_t value : {0u, 7u, 10u, 65535u, 4294967295u}) {
        char text[16];
        char* end = format_unsigned(text, value);
        EXPECT_EQ(std::string(text, end), std::to_string(value));
    }
}

}  // namespace
