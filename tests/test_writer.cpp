// The object block of one glyph, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "output/glyph_writer.h"
#include "output/standard_output.h"

namespace {

struct TestPoint {
    float x;
    float y;
    bool on_curve;
};

// A GlyphEntry over vectors the test owns.
class HandMadeGlyph {
public:
    HandMadeGlyph(uint8_t character, std::vector<std::vector<TestPoint>> contours)
        : points_(std::move(contours)) {
        for (const auto& c : points_) {
            std::vector<uint8_t> flags;
            std::vector<float> xs, ys;
            for (const TestPoint& p : c) {
                flags.push_back(p.on_curve ? 0x01 : 0x08);
                xs.push_back(p.x);
                ys.push_back(p.y);
            }
            flags_.push_back(std::move(flags));
            x_.push_back(std::move(xs));
            y_.push_back(std::move(ys));
        }
        for (std::size_t c = 0; c < points_.size(); ++c) {
            contours_.push_back(Contour{0, static_cast<uint16_t>(points_[c].size()), flags_[c].data(),
                                        x_[c].data(), y_[c].data()});
        }
        glyph_.numberOfContours = static_cast<int16_t>(contours_.size());
        glyph_.contours = contours_.data();
        glyph_.character = character;
    }
    const GlyphEntry* get() const { return &glyph_; }

private:
    std::vector<std::vector<TestPoint>> points_;
    std::vector<std::vector<uint8_t>> flags_;
    std::vector<std::vector<float>> x_, y_;
    std::vector<Contour> contours_;
    GlyphEntry glyph_{};
};

std::string written(const GlyphEntry* glyph, float x_offset) {
    testing::internal::CaptureStdout();
    write_glyph_object(glyph, x_offset);
    standard_output::flush();
    return testing::internal::GetCapturedStdout();
}

TEST(Writer, TheLetterDAtAQuarterEm) {
    HandMadeGlyph d('D', {
        {{0, 0, true}, {0.5f, 0, true}, {0.75f, 0, false}, {0.75f, 0.375f, true},
         {0.75f, 0.75f, false}, {0.5f, 0.75f, true}, {0, 0.75f, true}},
        {{0.125f, 0.125f, true}, {0.5f, 0.125f, true}, {0.125f, 0.625f, true}},
    });
    EXPECT_EQ(written(d.get(), 0.25f),
              "object { // Char: 'D'\n"
              "   glyph 2\n"
              "      contour 7, <0.250000, 0.000000, 0>, <0.750000, 0.000000, 0>, "
              "<1.000000, 0.000000, 1>, <1.000000, 0.375000, 0>, <1.000000, 0.750000, 1>, "
              "<0.750000, 0.750000, 0>, \n"
              "<0.250000, 0.750000, 0>\n"
              "      contour 3, <0.375000, 0.125000, 0>, <0.750000, 0.125000, 0>, <0.375000, 0.625000, 0>\n"
              "   }\n");
}

// Builds the expected lines of one contour of n points at (i, -i), all
// on-curve, by the rule: six points behind the header, then five a line.
std::string expected_contour(int n) {
    std::string s = "      contour " + std::to_string(n) + ", ";
    for (int i = 0; i < n; ++i) {
        char point[64];
        std::snprintf(point, sizeof point, "<%d.000000, -%d.000000, 0>", i, i);
        if (i == 0) std::snprintf(point, sizeof point, "<0.000000, 0.000000, 0>");
        s += point;
        if (i == n - 1) {
            s += "\n";
        } else {
            s += ", ";
            if (i >= 1 && i % 5 == 0) s += "\n";
        }
    }
    return s;
}

TEST(Writer, LinesHoldSixPointsThenFive) {
    // The rule spelled out for the counts where it changes.
    EXPECT_EQ(expected_contour(7),
              "      contour 7, <0.000000, 0.000000, 0>, <1.000000, -1.000000, 0>, <2.000000, -2.000000, 0>, "
              "<3.000000, -3.000000, 0>, <4.000000, -4.000000, 0>, <5.000000, -5.000000, 0>, \n"
              "<6.000000, -6.000000, 0>\n");
    for (int n : {1, 2, 5, 6, 7, 10, 11, 12, 16, 17}) {
        std::vector<TestPoint> points;
        for (int i = 0; i < n; ++i) points.push_back({float(i), float(-i), true});
        HandMadeGlyph glyph('n', {points});
        EXPECT_EQ(written(glyph.get(), 0.0f),
                  "object { // Char: 'n'\n   glyph 1\n" + expected_contour(n) + "   }\n")
            << n << " points";
    }
}

TEST(Writer, AnEmptyContourPrintsItsHeaderAlone) {
    HandMadeGlyph glyph('e', {{}, {{1, 1, false}}, {}});
    EXPECT_EQ(written(glyph.get(), 0.0f),
              "object { // Char: 'e'\n   glyph 3\n"
              "      contour 0,       contour 1, <1.000000, 1.000000, 1>\n"
              "      contour 0,    }\n");
}

TEST(Writer, TheOffsetIsAddedInSinglePrecisionToXOnly) {
    HandMadeGlyph glyph('x', {{{0.1f, 0.1f, true}, {-0.5f, -0.0f, true}}});
    EXPECT_EQ(written(glyph.get(), 12.3f),
              "object { // Char: 'x'\n   glyph 1\n"
              "      contour 2, <12.400001, 0.100000, 0>, <11.800000, -0.000000, 0>\n"
              "   }\n");
}

TEST(Writer, TheCharacterIsPrintedRaw) {
    for (int c : {int('\''), int('\\'), int('"'), 0x7F, 0x80, 0xE9, 0xFF}) {
        HandMadeGlyph glyph(static_cast<uint8_t>(c), {{{0, 0, true}}});
        std::string out = written(glyph.get(), 0.0f);
        EXPECT_EQ(out.substr(0, 19), "object { // Char: '");
        EXPECT_EQ(static_cast<unsigned char>(out[19]), c);
        EXPECT_EQ(out.substr(20, 2), "'\n");
    }
}

}  // namespace
