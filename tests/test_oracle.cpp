// Every glyph and the character mapping of codes 0-255 of real fonts,
// compared with what fontTools reads from the same files.
#include <sstream>

#include "process.h"
#include "font/messages.h"
#include "reader_fixture.h"

namespace {

// Runs a script over a font file, gathers its output in one Expected, then decodes the same glyphs
// with the reader and compares the two. Glyph lines are stored unparsed; the test takes their
// tokens in order: kind, index, contour count, bounding box, contour ends, a separator, then the
// points. The character mapping is checked last, on the same loaded font.
struct Expected {
    unsigned units = 0;
    std::vector<std::string> glyph_lines;
    std::vector<std::pair<unsigned, unsigned>> mapping;
};

Expected read_reference(const std::string& font_path) {
    RunResult r = run_command(
        {"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/dump_glyphs.py", font_path});
    // An ASSERT cannot stand here, since it returns no value from a function that must return one.
    // After a failed run the size checks in the test stop it.
    EXPECT_EQ(r.status, 0) << r.err;
    Expected e;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "units") {
            fields >> e.units;
        } else if (kind == "map") {
            unsigned code, glyph;
            fields >> code >> glyph;
            e.mapping.emplace_back(code, glyph);
        } else {
            e.glyph_lines.push_back(line);
        }
    }
    return e;
}

class OracleTest : public ReaderTest, public testing::WithParamInterface<const char*> {};

TEST_P(OracleTest, EveryGlyphAndTheMappingMatchFontTools) {
    const std::string path = GetParam();
    Expected expected = read_reference(path);
    ASSERT_GT(expected.glyph_lines.size(), 100u);
    ASSERT_EQ(expected.mapping.size(), 256u);

    FontEntry* font = load_font(path.c_str());
    ASSERT_EQ(font->unitsPerEm, expected.units);
    const float units = static_cast<float>(expected.units);

    int compared = 0;
    for (const std::string& line : expected.glyph_lines) {
        std::istringstream fields(line);
        std::string kind;
        unsigned index;
        fields >> kind >> index;
        GlyphEntry* glyph = decode_glyph_outline(font, static_cast<uint16_t>(index), 'a');
        // Composite and empty glyphs both decode to null; the message, or its absence, is what
        // tells them apart.
        std::string printed = take_reader_messages(font);
        if (kind == "composite") {
            EXPECT_EQ(glyph, nullptr) << line;
            EXPECT_EQ(printed, "Can't handle multiple component glyphs\n");
            continue;
        }
        if (kind == "empty") {
            EXPECT_EQ(glyph, nullptr) << line;
            EXPECT_EQ(printed, "");
            continue;
        }
        ASSERT_NE(glyph, nullptr) << line;
        int contours, xMin, yMin, xMax, yMax;
        fields >> contours >> xMin >> yMin >> xMax >> yMax;
        EXPECT_EQ(glyph->numberOfContours, contours) << line;
        EXPECT_EQ(glyph->xMin, xMin) << line;
        EXPECT_EQ(glyph->yMin, yMin) << line;
        EXPECT_EQ(glyph->xMax, xMax) << line;
        EXPECT_EQ(glyph->yMax, yMax) << line;
        std::vector<unsigned> ends(static_cast<std::size_t>(contours));
        for (unsigned& end : ends) fields >> end;
        std::string separator;
        fields >> separator;
        unsigned first = 0;
        // A differing contour count did not stop the test above, so both bounds are needed to stay
        // inside both arrays.
        for (int c = 0; c < glyph->numberOfContours && c < contours; ++c) {
            const Contour& contour = glyph->contours[c];
            // Ends are inclusive point indices over the whole glyph: with ends 3 and 6 the first
            // contour has 3 - 0 + 1 = 4 points, then `first` becomes 4 and the second has 6 - 4 +
            // 1 = 3. A mismatch must stop the test, or the tokens read below fall out of step.
            ASSERT_EQ(contour.point_count, ends[c] - first + 1) << line;
            for (unsigned j = 0; j < contour.point_count; ++j) {
                int x, y, on;
                fields >> x >> y >> on;
                // Compared exactly: the reader must arrive at the same single-precision quotient,
                // not a close one.
                ASSERT_EQ(contour.x[j], static_cast<float>(x) / units) << "glyph " << index << " point " << first + j;
                ASSERT_EQ(contour.y[j], static_cast<float>(y) / units) << "glyph " << index << " point " << first + j;
                ASSERT_EQ(contour.flags[j] & ON_CURVE_POINT, on) << "glyph " << index << " point " << first + j;
            }
            first = ends[c] + 1;
        }
        release_glyph_entry(glyph);
        ++compared;
    }
    // Composite and empty glyphs leave the loop early and are not counted here.
    EXPECT_GT(compared, 100);

    for (auto [code, glyph_index] : expected.mapping) {
        EXPECT_EQ(map_char_to_glyph(font, static_cast<uint8_t>(code)), glyph_index) << "code " << code;
    }
}

INSTANTIATE_TEST_SUITE_P(RealFonts, OracleTest,
                         testing::Values(ZELK_SOURCE_DIR "/demo/Go-Regular.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));

}  // namespace
