// Text mode's merged contours end to end: on real fonts, judged without
// zelk's geometry (tests/oracle/clean_contours.py: shapely over the
// flattened contours, rsvg-convert's pixels of the font filled nonzero
// against zelk's filled even-odd); and on a hostile font, bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

struct FontCase {
    const char* name;
    std::string font;
    std::string text;
    std::vector<std::string> options;
    bool merges;  // some of the text's glyphs overlap in this font
};

void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

class CleanContours : public testing::TestWithParam<FontCase> {};

TEST_P(CleanContours, FillAsTheFontUnderEitherRuleAndFollowItsOutline) {
    const FontCase& c = GetParam();
    std::vector<std::string> args{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/clean_contours.py", ZELK_BINARY,
                                  c.font, c.text};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = run_command(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::smatch figures;
    ASSERT_TRUE(std::regex_search(r.out, figures, std::regex("blocks (\\d+) merged (\\d+) unchanged (\\d+)"))) << r.out;
    EXPECT_EQ(std::stoi(figures[2]) > 0, c.merges) << r.out;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

INSTANTIATE_TEST_SUITE_P(
    Fonts, CleanContours,
    testing::Values(
        // Marks that meet their letters, a horn, a dot below drawn twice.
        FontCase{"DejaVuSansMarks", kDejaVu, "\xc3\xa7\xc3\x87\xc5\x9f\xc5\xa3\xc4\x85\xc4\x99\xc3\x85 \xe1\xbb\x9b\xe1\xbb\xa3"
                 "\xe1\xbb\xa9\xe1\xbb\xb1\xe1\xbb\x99\xe1\xbb\x87 abc", {}, true},
        // Strokes as contours that cross, at two instances.
        FontCase{"InterBlack", kInter, "\xc3\x98" "4$QAkt\xc3\xa9\xe2\x82\xac&", {"--variations", "wght=800"}, true},
        FontCase{"InterThin", kInter, "AGPQRefk", {"--variations", "wght=100"}, true},
        // PostScript outlines, counter-clockwise and clean: left as they are.
        FontCase{"CantarellCff", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                 "\xc3\xa7\xc4\x85\xc3\x85 Q&@", {}, false},
        FontCase{"TeXGyreHerosCff", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf",
                 "\xc3\xa7\xc4\x85\xc3\x85 Q&@", {}, false},
        // CJK: abutting strokes that overlap by a hair, and clean ones.
        FontCase{"DroidSansFallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                 "\xe5\xa2\xaa\xe6\xb0\xb8\xe9\xbe\x8d\xe4\xb8\xad", {}, true},
        FontCase{"NotoSansCjkCff", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                 "\xe6\x8d\x94\xe6\xb0\xb8\xe9\xbe\x8d\xe4\xb8\xad", {}, true},
        // Devanagari conjuncts, shaped from several glyphs.
        FontCase{"LohitDevanagariConjuncts", "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
                 "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7 \xe0\xa4\xa4\xe0\xa5\x8d\xe0\xa4\xb0 \xe0\xa4\x9c\xe0\xa5\x8d"
                 "\xe0\xa4\x9e \xe0\xa4\xb6\xe0\xa5\x8d\xe0\xa4\xb0",
                 {}, false}),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

// The scene's blocks, each from its "object { // Char:" line to its "   }".
std::vector<std::string> blocks_of(const std::string& scene) {
    std::vector<std::string> blocks;
    for (std::size_t at = scene.find("object { // Char: "); at != std::string::npos;
         at = scene.find("object { // Char: ", at + 1)) {
        const std::size_t end = scene.find("\n   }\n", at);
        if (end == std::string::npos) break;
        blocks.push_back(scene.substr(at, end + 6 - at));
    }
    return blocks;
}

std::vector<ContourPoints> overlapping_squares(int count, int step) {
    std::vector<ContourPoints> squares;
    for (int i = 0; i < count; ++i) {
        const int at = i * step;
        squares.push_back({{at, at}, {at, at + 500}, {at + 500, at + 500}, {at + 500, at}});
    }
    return squares;
}

// A glyph beyond the merge's bounds (2,000 overlapping squares) is drawn
// as the font has it, and its block says so; one within them (two
// overlapping squares) is merged; --keep-overlaps draws both as they are.
TEST(CleanContours, AGlyphBeyondTheBoundsIsDrawnAsItIsAndSaysSo) {
    GlyfAndLoca gl = glyf_and_loca({simple_glyph({{{0, 0}}}), simple_glyph(overlapping_squares(2000, 1)),
                                    simple_glyph(overlapping_squares(2, 250))});
    FontBuilder builder;
    builder.table("cmap", cmap_table({{3, 1, cmap_format4({{65, 66, 65472, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}))
        .table("glyf", gl.glyf)
        .table("head", head_table(1000))
        .table("loca", loca_table(gl.offsets, false))
        .table("maxp", maxp_table(3));
    TempFile font(builder.build());

    const auto start = std::chrono::steady_clock::now();
    const RunResult merged = run_zelk({"--text", font.path(), "AB"});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    const std::vector<std::string> blocks = blocks_of(merged.out);
    ASSERT_EQ(blocks.size(), 2u) << merged.out;
    EXPECT_EQ(blocks[0].substr(0, blocks[0].find('\n')),
              "object { // Char: 'A' Overlaps: 'kept, beyond the merge's bounds'");
    EXPECT_NE(blocks[0].find("   glyph 2000\n"), std::string::npos);
    EXPECT_EQ(blocks[1].substr(0, blocks[1].find('\n')), "object { // Char: 'B'");
    EXPECT_NE(blocks[1].find("   glyph 1\n      contour 8, "), std::string::npos) << blocks[1];

    const RunResult kept = run_zelk({"--text", "--keep-overlaps", font.path(), "AB"});
    EXPECT_EQ(kept.status, 0);
    const std::vector<std::string> kept_blocks = blocks_of(kept.out);
    ASSERT_EQ(kept_blocks.size(), 2u);
    EXPECT_EQ(kept_blocks[0].substr(kept_blocks[0].find('\n')), blocks[0].substr(blocks[0].find('\n')));
    EXPECT_EQ(kept_blocks[0].substr(0, kept_blocks[0].find('\n')), "object { // Char: 'A'");
    EXPECT_NE(kept_blocks[1].find("   glyph 2\n"), std::string::npos);
}

}  // namespace
