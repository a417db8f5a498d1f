// The default mode's scene text end to end (cli/character_layout.h: each
// character after the one before): the built binary on fixture fonts with
// hand-computed expectations, and on real fonts against a reference that
// fontTools computes independently.
#include <gtest/gtest.h>

#include "font_builder.h"
#include "process.h"

namespace {

TEST(Layout, TwoCharactersWithATenthOfAnEmBetween) {
    SimpleFont recipe;
    recipe.unitsPerEm = 2048;
    // Neither letter starts at x = 0, so the shift by xMin is covered too: 'a' spans 168 to 968, a
    // width of 800 units, and 'b' spans 70 to 500, a width of 430. The point made with false is
    // off the curve and gets 1 as its third value in the output; the others get 0.
    recipe.glyphs = {simple_glyph({{{0, 0}}}),
                   simple_glyph({{{168, 0}, {968, 1024, false}}}),
                   simple_glyph({{{70, 0}, {500, 2048}}})};
    recipe.code_to_glyph = {{'a', 1}, {'b', 2}};
    TempFile font(recipe.build());
    RunResult r = run_zelk({font.path(), "ab", "0.1"});
    // 'a' is written from its own left edge: 168 becomes 0 and 968 becomes 800 / 2048 = 0.390625.
    // 'b' starts at (800 - 168) / 2048 + 0.1 = 0.408594, as the xMin of 'a' stays subtracted from
    // the pen, and ends 430 / 2048 = 0.209961 further on, at 0.618555.
    EXPECT_EQ(r.out, "// Font: '" + font.path() + "'\n"
                     "object {\n"
                     "object { // Char: 'a'\n"
                     "   glyph 1\n"
                     "      contour 2, <0.000000, 0.000000, 0>, <0.390625, 0.500000, 1>\n"
                     "   }\n"
                     "+\n"
                     "object { // Char: 'b'\n"
                     "   glyph 1\n"
                     "      contour 2, <0.408594, 0.000000, 0>, <0.618555, 1.000000, 0>\n"
                     "   }\n"
                     "   }\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The width is xMax - xMin taken in 16 bits: a glyph 40000 units wide counts
// as -25536 units, and the next character comes back to its left.
TEST(Layout, TheWidthWrapsAtSixteenBits) {
    SimpleFont recipe;
    recipe.unitsPerEm = 1024;
    // Both -20000 and 20000 fit in 16 signed bits, but their difference does not: 40000 - 65536 =
    // -25536.
    recipe.glyphs = {simple_glyph({{{0, 0}}}), simple_glyph({{{-20000, 0}, {20000, 0}}}),
                     simple_glyph({{{0, 0}}})};
    recipe.code_to_glyph = {{'a', 1}, {'b', 2}};
    TempFile font(recipe.build());
    RunResult r = run_zelk({font.path(), "ab"});
    // The outline of 'a' keeps its full width, 40000 / 1024 = 39.0625; the wrapped value only
    // moves the pen. 'b' lands at -25536 less the xMin of -20000, which is -5536 units, and -5536
    // / 1024 = -5.40625.
    EXPECT_EQ(r.out, "// Font: '" + font.path() + "'\n"
                     "object {\n"
                     "object { // Char: 'a'\n"
                     "   glyph 1\n"
                     "      contour 2, <0.000000, 0.000000, 0>, <39.062500, 0.000000, 0>\n"
                     "   }\n"
                     "+\n"
                     "object { // Char: 'b'\n"
                     "   glyph 1\n"
                     "      contour 1, <-5.406250, 0.000000, 0>\n"
                     "   }\n"
                     "   }\n");
    EXPECT_EQ(r.status, 0);
}

// A character without a glyph writes no block and moves the pen by the char
// offset alone; "+" stands only between written blocks.
TEST(Layout, CharactersWithoutAGlyphLeaveOnlyTheirOffset) {
    // A contour count of -1 marks a composite glyph in the glyf table. No component has to be
    // described, because the program answers such a glyph with a message and no outline.
    RawGlyph composite(-1);
    SimpleFont recipe;
    recipe.unitsPerEm = 1000;
    // Glyph 0 is empty, and a character missing from the map, here the space, falls back to it and
    // so has nothing to draw.
    recipe.glyphs = {{}, simple_glyph({{{0, 0}, {500, 0}}}), raw_glyph(composite)};
    recipe.code_to_glyph = {{'i', 1}, {'c', 2}};
    TempFile font(recipe.build());
    // The first 'i' ends at 0.625. One offset of 0.125 then follows for each of 'i', space, 'c'
    // and space, which puts the second 'i' at 1.125. The trailing space must leave no trace, not
    // even a "+".
    RunResult r = run_zelk({font.path(), " i c i ", "0.125"});
    EXPECT_EQ(r.out, "// Font: '" + font.path() + "'\nobject {\n" +
                         // ' ' moves the pen to 0.125, 'i' is at 0.125 ...
                         "object { // Char: 'i'\n   glyph 1\n      contour 2, <0.125000, 0.000000, 0>, "
                         "<0.625000, 0.000000, 0>\n   }\n"
                         "+\n"
                         "Can't handle multiple component glyphs\n"
                         // ... and the second 'i' after 0.625 + 4 offsets of 0.125.
                         "object { // Char: 'i'\n   glyph 1\n      contour 2, <1.125000, 0.000000, 0>, "
                         "<1.625000, 0.000000, 0>\n   }\n"
                         "   }\n");
    EXPECT_EQ(r.status, 0);
}

// A "+" joins two blocks and comes right after the first, ahead of the
// messages of the characters in between; after the last block there is none.
TEST(Layout, MessagesStandAmongTheSceneTextWhereTheyArise) {
    // Builds the expected block of a character drawn as two on-curve points on the baseline. The x
    // values come as text, so their six decimals are compared as well.
    auto block = [](char c, const char* x0, const char* x1) {
        return std::string("object { // Char: '") + c + "'\n   glyph 1\n      contour 2, <" + x0 +
               ", 0.000000, 0>, <" + x1 + ", 0.000000, 0>\n   }\n";
    };
    const std::string format_message = "Unsupported index mapping format: 2\n";
    const std::string composite_message = "Can't handle multiple component glyphs\n";

    // An unsupported cmap format maps everything to glyph 0, reported on
    // every lookup: once per character until its glyph is cached.
    Bytes format2 = ByteWriter().u16(2).u16(6).u16(0).zeros(512).data();
    // The only glyph is 256 units wide at 256 units per em, so every character moves the pen by
    // exactly 1 and the block edges below are whole numbers.
    GlyfAndLoca gl = glyf_and_loca({simple_glyph({{{0, 0}, {256, 0}}})});
    TempFile unsupported(FontBuilder()
                             .table("head", head_table(256))
                             .table("maxp", maxp_table(1))
                             .table("cmap", cmap_table({{3, 1, format2}}))
                             .table("loca", loca_table(gl.offsets, false))
                             .table("glyf", gl.glyf)
                             .build());
    RunResult r = run_zelk({unsupported.path(), "AB"});
    EXPECT_EQ(r.out, "// Font: '" + unsupported.path() + "'\nobject {\n" + format_message +
                         block('A', "0.000000", "1.000000") + "+\n" + format_message +
                         block('B', "1.000000", "2.000000") + "   }\n");
    // The second 'a' finds its glyph in the cache, so no message precedes its block. 'b' still
    // gets a message of its own, although it ends at the same glyph 0.
    r = run_zelk({unsupported.path(), "aba"});
    EXPECT_EQ(r.out, "// Font: '" + unsupported.path() + "'\nobject {\n" + format_message +
                         block('a', "0.000000", "1.000000") + "+\n" + format_message +
                         block('b', "1.000000", "2.000000") + "+\n" + block('a', "2.000000", "3.000000") +
                         "   }\n");

    // Composites 'c' between letters and at the end.
    SimpleFont recipe;
    recipe.unitsPerEm = 256;
    recipe.glyphs = {{}, simple_glyph({{{0, 0}, {256, 0}}}), raw_glyph(RawGlyph(-1))};
    // 'a' and 'b' share one outline, so their blocks differ only in letter and position. 'c' leads
    // to the composite and, with no char offset given, leaves the pen where it was.
    recipe.code_to_glyph = {{'a', 1}, {'b', 1}, {'c', 2}};
    TempFile composites(recipe.build());
    const std::string h = "// Font: '" + composites.path() + "'\nobject {\n";
    // `out` stops short of the closing brace line, which the loop below adds to each case. Unlike
    // the format message, the composite message comes again for a repeated 'c'. In "ac" no block
    // follows the first, so a "+" there would join nothing.
    struct Case {
        const char* text;
        std::string out;
    } cases[] = {
        {"acb", h + block('a', "0.000000", "1.000000") + "+\n" + composite_message + block('b', "1.000000", "2.000000")},
        {"accb", h + block('a', "0.000000", "1.000000") + "+\n" + composite_message + composite_message +
                     block('b', "1.000000", "2.000000")},
        {"ac", h + block('a', "0.000000", "1.000000") + composite_message},
        {"abcc", h + block('a', "0.000000", "1.000000") + "+\n" + block('b', "1.000000", "2.000000") +
                     composite_message + composite_message},
        {"ca", h + composite_message + block('a', "0.000000", "1.000000")},
    };
    for (const Case& c : cases) {
        r = run_zelk({composites.path(), c.text});
        EXPECT_EQ(r.out, c.out + "   }\n") << c.text;
        EXPECT_EQ(r.status, 0) << c.text;
    }
}

// One run of the binary on an installed or bundled font. `name` becomes part of the test's name,
// so it must be unique and hold only letters, digits or underscores.
struct RealCase {
    const char* name;
    std::string font;
    std::string text;
    const char* char_offset;  // null: no third argument
};

class RealFontLayout : public testing::TestWithParam<RealCase> {};

// Runs the Python reference and the binary on the same font, text and offset and expects identical
// output, so no scene text has to be stored here.
TEST_P(RealFontLayout, MatchesTheFontToolsReference) {
    const RealCase& c = GetParam();
    std::vector<std::string> reference{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/scene_text.py", c.font,
                                       hex(c.text)};
    std::vector<std::string> args{c.font, c.text};
    // The offset is left out of both command lines or put in both; otherwise the two would lay out
    // different scenes.
    if (c.char_offset != nullptr) {
        reference.push_back(c.char_offset);
        args.push_back(c.char_offset);
    }
    RunResult expected = run_command(reference);
    // Without a working reference the comparison below means nothing, so the test stops here and
    // shows what the script wrote to stderr.
    ASSERT_EQ(expected.status, 0) << expected.err;
    RunResult r = run_zelk(args);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Starts at 1 because a zero byte would end the command line argument. The counter is an int, as
// an 8-bit one could never reach 256.
std::string all_bytes() {
    std::string s;
    for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

std::string printable_ascii() {
    std::string s;
    for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
    return s;
}

// The directory macro must be a quoted string literal, since it is joined to the path at compile
// time.
const std::string kDemo = ZELK_SOURCE_DIR "/demo/Go-Regular.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// In the text with \xe4 the literal is split before "b", as the hex escape would otherwise take
// the b as one more digit. The last case passes an offset that is no number, which both programs
// must treat alike.
INSTANTIATE_TEST_SUITE_P(
    Fonts, RealFontLayout,
    testing::Values(RealCase{"DemoWord", kDemo, "Hello, zelk!", "0.05"},
                    RealCase{"DemoRepeats", kDemo, "lullaby", "-0.02"},
                    RealCase{"DemoAllBytes", kDemo, all_bytes(), "0.1"},
                    RealCase{"DemoOneCharacter", kDemo, "X", nullptr},
                    RealCase{"DejaVuAscii", kDejaVu, printable_ascii(), "0.05"},
                    RealCase{"DejaVuSpaceAndComposite", kDejaVu, "a \xe9 b", "0.05"},
                    RealCase{"DejaVuCompositeBetweenLetters", kDejaVu, "a\xe4" "b", nullptr},
                    RealCase{"DejaVuAllBytes", kDejaVu, all_bytes(), "not a number"}),
    [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace
