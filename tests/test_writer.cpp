// The scene text byte for byte: one glyph's object block, and the framing
// of a run around the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/standard_output.h"
#include "output/block_memo.h"
#include "output/glyph_writer.h"
#include "output/scene.h"

namespace {

struct TestPoint {
    float x;
    float y;
    bool on_curve;
};

// An outline over vectors the test owns; contours may be empty.
class HandMadeOutline {
public:
    explicit HandMadeOutline(const std::vector<std::vector<TestPoint>>& contours) {
        for (const auto& contour : contours) {
            for (const TestPoint& p : contour) {
                x_.push_back(p.x);
                y_.push_back(p.y);
                flags_.push_back(p.on_curve ? 0x01 : 0x08);  // other bits do not count
            }
            ends_.push_back(static_cast<uint16_t>(x_.size()));
        }
    }
    OutlineView view() const { return {x_.data(), y_.data(), flags_.data(), ends_.data(), ends_.size()}; }

private:
    std::vector<float> x_, y_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> ends_;
};

// The block of `outline`, its y unmoved or, given one, moved by y_offset.
std::string written(const HandMadeOutline& outline, float x_offset, std::string_view label = "g",
                    const float* y_offset = nullptr) {
    BlockFormatter formatter;
    GlyphText text;
    if (y_offset) {
        formatter.format(text, outline.view(), *y_offset);
    } else {
        formatter.format(text, outline.view());
    }
    testing::internal::CaptureStdout();
    write_block(label, text, x_offset);
    standard_output::flush();
    return testing::internal::GetCapturedStdout();
}

TEST(Writer, TheLetterDAtAQuarterEm) {
    HandMadeOutline d({
        {{0, 0, true}, {0.5f, 0, true}, {0.75f, 0, false}, {0.75f, 0.375f, true},
         {0.75f, 0.75f, false}, {0.5f, 0.75f, true}, {0, 0.75f, true}},
        {{0.125f, 0.125f, true}, {0.5f, 0.125f, true}, {0.125f, 0.625f, true}},
    });
    EXPECT_EQ(written(d, 0.25f, "D"),
              "object { // Char: 'D'\n"
              "   glyph 2\n"
              "      contour 7, <0.250000, 0.000000, 0>, <0.750000, 0.000000, 0>, "
              "<1.000000, 0.000000, 1>, <1.000000, 0.375000, 0>, <1.000000, 0.750000, 1>, "
              "<0.750000, 0.750000, 0>, \n"
              "<0.250000, 0.750000, 0>\n"
              "      contour 3, <0.375000, 0.125000, 0>, <0.750000, 0.125000, 0>, <0.375000, 0.625000, 0>\n"
              "   }\n");
}

#define P "<1.000000, 2.000000, 0>"

TEST(Writer, LinesHoldSixPointsThenFive) {
    const struct {
        int points;
        const char* lines;
    } cases[] = {
        {1, "      contour 1, " P "\n"},
        {5, "      contour 5, " P ", " P ", " P ", " P ", " P "\n"},
        {6, "      contour 6, " P ", " P ", " P ", " P ", " P ", " P "\n"},
        {7, "      contour 7, " P ", " P ", " P ", " P ", " P ", " P ", \n" P "\n"},
        {11, "      contour 11, " P ", " P ", " P ", " P ", " P ", " P ", \n" P ", " P ", " P ", " P ", " P "\n"},
        {12, "      contour 12, " P ", " P ", " P ", " P ", " P ", " P ", \n" P ", " P ", " P ", " P ", " P ", \n" P
             "\n"},
    };
    for (const auto& c : cases) {
        HandMadeOutline outline({std::vector<TestPoint>(static_cast<std::size_t>(c.points), {1, 2, true})});
        EXPECT_EQ(written(outline, 0.0f), std::string("object { // Char: 'g'\n   glyph 1\n") + c.lines + "   }\n")
            << c.points << " points";
    }
}

#undef P

TEST(Writer, AnEmptyContourPrintsItsHeaderAlone) {
    HandMadeOutline outline({{}, {{1, 1, false}}, {}});
    EXPECT_EQ(written(outline, 0.0f, "e"),
              "object { // Char: 'e'\n   glyph 3\n"
              "      contour 0,       contour 1, <1.000000, 1.000000, 1>\n"
              "      contour 0,    }\n");
}

TEST(Writer, OffsetsAreAddedInSinglePrecision) {
    HandMadeOutline outline({{{0.1f, 0.1f, true}, {-0.5f, -0.0f, true}}});
    // x moves by x_offset: 0.1f + 12.3f is 12.400001 in single precision
    // (12.400000 in double); y stays, its sign of zero too.
    EXPECT_EQ(written(outline, 12.3f, "x"),
              "object { // Char: 'x'\n   glyph 1\n"
              "      contour 2, <12.400001, 0.100000, 0>, <11.800000, -0.000000, 0>\n"
              "   }\n");
    // A vertical offset (text mode's marks) moves y alike.
    const float up = 12.3f;
    EXPECT_EQ(written(outline, 0.0f, "x", &up),
              "object { // Char: 'x'\n   glyph 1\n"
              "      contour 2, <0.100000, 12.400001, 0>, <-0.500000, 12.300000, 0>\n"
              "   }\n");
}

// A block formatted again at another height from its template, and written
// at any x offset, prints what printf prints for every sum: small offsets
// (the loop without calls), offsets past 2^30 and 2^32 (printf's own
// path), huge heights whose texts make pieces longer than one move of 32
// bytes or of 48, the sign of zero, and an infinity.
TEST(Writer, ATemplateFormatsEveryHeightAndOffsetAsPrintf) {
    // Two contours: the second's header stands in a piece of its own.
    const std::vector<std::vector<TestPoint>> contours = {
        {{0.1f, 0.1f, true}, {-0.5f, -0.0f, false}, {0.0f, 0.0f, true}, {1.75f, 1e-7f, true}, {3.0f, -2.5f, false},
         {0.2f, 0.3f, true}, {7.0f, 7.0f, true}},
        {{0.5f, -0.25f, true}, {9.75f, 0.125f, false}},
    };
    HandMadeOutline outline(contours);
    BlockFormatter formatter;
    BlockTemplate block;
    formatter.make_template(block, outline.view());
    GlyphText text;
    for (const float height : {0.0f, -0.0f, -1.1640625f, 12.3f, -9999.5f, 3e9f, -1e20f, 3e38f, 0.0f}) {
        formatter.format(text, block, height);  // the same text, its memory reused
        for (const float x_offset : {0.0f, 0.25f, -7.5f, 123456.75f, 3e9f, -5e9f, 1e30f, INFINITY}) {
            std::string expected = "object { // Char: 'g'\n   glyph 2\n";
            for (const std::vector<TestPoint>& points : contours) {
                expected += "      contour " + std::to_string(points.size()) + ", ";
                for (std::size_t i = 0; i < points.size(); ++i) {
                    char point[256];
                    std::snprintf(point, sizeof point, "<%f, %f, %d>%s",
                                  static_cast<double>(points[i].x + x_offset),
                                  static_cast<double>(points[i].y + height), points[i].on_curve ? 0 : 1,
                                  i + 1 == points.size() ? "\n" : i == 5 ? ", \n" : ", ");
                    expected += point;
                }
            }
            expected += "   }\n";
            testing::internal::CaptureStdout();
            write_block("g", text, x_offset);
            standard_output::flush();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << height << " " << x_offset;
        }
    }
}

TEST(Writer, TheLabelIsPrintedRaw) {
    HandMadeOutline dot({{{0, 0, true}}});
    for (std::string label : {"'", "\\", "\"", "\x7f", "\x80", "\xe9", "\xff", "ffi", "\xc3\xa9"}) {
        const std::string out = written(dot, 0.0f, label);
        EXPECT_EQ(out.substr(0, 19 + label.size() + 2), "object { // Char: '" + label + "'\n");
    }
}

std::string framed(bool outer, const std::vector<std::string>& steps) {
    HandMadeOutline dot({{{0, 0, true}}});
    BlockFormatter formatter;
    GlyphText block;
    formatter.format(block, dot.view());
    testing::internal::CaptureStdout();
    Scene scene("f.ttf", outer);
    for (const std::string& step : steps) {
        if (step == "block") {
            scene.place("b", block, 0.0f);
        } else {
            scene.note(step);
        }
    }
    scene.finish();
    return testing::internal::GetCapturedStdout();
}

// "+" stands right behind a block that another block follows; messages
// that arise between two blocks come after it, and those behind the last
// block before the closing brace.
TEST(Scene, FramesBlocksAndPlacesMessagesWhereTheyArise) {
    const std::string b = "object { // Char: 'b'\n   glyph 1\n      contour 1, <0.000000, 0.000000, 0>\n   }\n";
    EXPECT_EQ(framed(false, {}), "// Font: 'f.ttf'\n");
    EXPECT_EQ(framed(false, {"block"}), "// Font: 'f.ttf'\n" + b);
    EXPECT_EQ(framed(true, {"m1\n", "block", "m2\n", "m3\n", "block", "m4\n"}),
              "// Font: 'f.ttf'\nobject {\nm1\n" + b + "+\nm2\nm3\n" + b + "m4\n   }\n");
    EXPECT_EQ(framed(true, {"m1\n", "m2\n"}), "// Font: 'f.ttf'\nobject {\nm1\nm2\n   }\n");
}

// The memo keeps the blocks used most recently within its budget, and
// finds exactly those: checked against a plain list of keys, most recently
// used first, over a long run of keys that collide in the table and come
// back after they went. Past its budget it lets the least recently used go
// until three quarters are left: of five blocks' room, three or four stay.
TEST(BlockMemo, KeepsTheBlocksUsedMostRecentlyWithinItsBudget) {
    const HandMadeOutline outline({std::vector<TestPoint>(100, {0.5f, 0.25f, true})});
    BlockFormatter formatter;
    GlyphText one;
    formatter.format(one, outline.view());
    const std::size_t block = one.literal.capacity() + 4 * one.piece_end.capacity() + 4 * one.x.capacity();
    BlockMemo<int> memo(5 * block + 5 * 200);

    std::vector<uint64_t> model;  // the keys held, most recently used first
    uint32_t state = 12345;
    std::size_t evictions = 0;
    for (int step = 0; step < 5000; ++step) {
        state = state * 1103515245u + 12345u;
        const uint64_t key = uint64_t{(state >> 16) % 12} << 32;  // 12 keys, all alike in their low bits
        BlockMemo<int>::Entry* entry = memo.find(key);
        const auto known = std::find(model.begin(), model.end(), key);
        ASSERT_EQ(entry != nullptr, known != model.end()) << "step " << step;
        if (entry != nullptr) {
            ASSERT_TRUE(entry->drawn);
            ASSERT_EQ(entry->extra, static_cast<int>(key >> 32));
            model.erase(known);
        } else {
            BlockMemo<int>::Entry& added = memo.add(key);
            memo.draw(added, outline.view());
            added.extra = static_cast<int>(key >> 32);
        }
        model.insert(model.begin(), key);
        // What stays is the most recently used part of the list.
        std::size_t held = 0;
        while (held < model.size() && memo.holds(model[held])) ++held;
        for (std::size_t i = held; i < model.size(); ++i) ASSERT_FALSE(memo.holds(model[i])) << "step " << step;
        if (held < model.size()) ++evictions;
        ASSERT_GE(held, std::min<std::size_t>(3, model.size())) << "step " << step;
        model.resize(held);
        ASSERT_LE(held, 5u) << "step " << step;
    }
    EXPECT_GT(evictions, 100u);
}

}  // namespace
