// zelk-svg: scene text read back, TrueType contours drawn as SVG paths, and
// the program end to end with a real SVG renderer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "preview/scene_text.h"
#include "preview/svg.h"
#include "process.h"

namespace {

// Checks the way from scene text to picture in three stages. Contours built by hand go through
// contour_path, whose exact path strings are compared; scene text goes through parse_scene_text,
// both well formed and broken; and the built programs are run, with the scene printed by one fed
// to the other as standard input. Paths have y negated, because SVG's y axis points down, and
// leave the last straight edge to Z.
TEST(PreviewPath, OnCurvePointsAreJoinedByLines) {
    EXPECT_EQ(contour_path({{0, 0, true}, {1, 0, true}, {1, 1, true}, {0, 1, true}}), "M0 0L1 0L1 -1L0 -1Z");
}

// With y negated, the control points (2, 0) and (2, 2) imply the on-curve point (2, 1), written 2
// -1. With no on-curve point at all, the last point (0, 0) and the first (2, 0) give the start (1,
// 0), and the path must come back to it with a final curve through the last control point.
TEST(PreviewPath, OffCurvePointsMakeQuadraticsWithImpliedMidpoints) {
    // A first point off the curve: the path starts on the last point.
    EXPECT_EQ(contour_path({{1, 0, false}, {2, 0, true}, {0, 0, true}}), "M0 0Q1 0 2 0Z");
    // Two off-curve points in a row imply the on-curve point between them.
    EXPECT_EQ(contour_path({{0, 0, true}, {2, 0, false}, {2, 2, false}, {0, 2, true}}),
              "M0 0Q2 0 2 -1Q2 -2 0 -2Z");
    // All off the curve: start midway between the last and the first point.
    EXPECT_EQ(contour_path({{2, 0, false}, {2, 2, false}, {0, 2, false}, {0, 0, false}}),
              "M1 0Q2 0 2 -1Q2 -2 1 -2Q0 -2 0 -1Q0 0 1 0Z");
    // An empty contour gives an empty string, without even a lone M or Z.
    EXPECT_EQ(contour_path({}), "");
}

TEST(PreviewParse, ReadsBlocksWithEveryLineLayoutAndSkipsMessages) {
    const std::string text =
        "// Font: 'x.ttf'\n"
        "object {\n"
        "Unsupported index mapping format: 2\n"
        "object { // Char: '\n'\n"
        "   glyph 3\n"
        "      contour 0,       contour 7, <0.000000, 0.000000, 0>, <1.000000, 0.000000, 1>, "
        "<2.000000, 0.000000, 0>, <3.000000, 0.000000, 0>, <4.000000, 0.000000, 0>, <5.000000, -0.500000, 0>, \n"
        "<6.000000, 0.000000, 0>\n"
        "      contour 0,    }\n"
        "+\n"
        "object { // Char: '''\n"
        "   glyph 1\n"
        "      contour 1, <0.250000, 0.750000, 1>\n"
        "   }\n"
        "+\n"
        "object { // Char: '\xe6\x9d\xb1' Face 2 of '/fonts/a b.ttc'\n"
        "   glyph 1\n"
        "      contour 1, <0.500000, 0.750000, 0>\n"
        "   }\n"
        "+\n"
        "object { // Char: 'x' Face 1 of 'c.ttf' Colour: '#cc00007f'\n"
        "   glyph 1\n"
        "      contour 1, <0.500000, 0.750000, 0>\n"
        "   }\n"
        "+\n"
        "object { // Char: 'y' Colour: '#00ff00'\n"
        "   glyph 1\n"
        "      contour 1, <0.500000, 0.750000, 0>\n"
        "   }\n"
        "   }\n";
    Scene scene = parse_scene_text(text);
    ASSERT_EQ(scene.glyphs.size(), 5u);
    EXPECT_EQ(scene.glyphs[0].label, "\n");
    ASSERT_EQ(scene.glyphs[0].contours.size(), 3u);
    EXPECT_EQ(scene.glyphs[0].contours[0].size(), 0u);
    ASSERT_EQ(scene.glyphs[0].contours[1].size(), 7u);
    EXPECT_EQ(scene.glyphs[0].contours[1][5].y, -0.5);
    EXPECT_FALSE(scene.glyphs[0].contours[1][1].on_curve);
    EXPECT_EQ(scene.glyphs[1].label, "'");
    EXPECT_EQ(scene.glyphs[1].contours[0][0].x, 0.25);
    EXPECT_EQ(scene.glyphs[1].face, "");
    // A glyph from another face: the face is not part of the label.
    EXPECT_EQ(scene.glyphs[2].label, "\xe6\x9d\xb1");
    EXPECT_EQ(scene.glyphs[2].face, "Face 2 of '/fonts/a b.ttc");
    EXPECT_EQ(scene.glyphs[2].colour, "");
    // A colour, after a face or alone.
    EXPECT_EQ(scene.glyphs[3].label, "x");
    EXPECT_EQ(scene.glyphs[3].face, "Face 1 of 'c.ttf");
    EXPECT_EQ(scene.glyphs[3].colour, "#cc00007f");
    EXPECT_EQ(scene.glyphs[4].label, "y");
    EXPECT_EQ(scene.glyphs[4].colour, "#00ff00");
    ASSERT_EQ(scene.skipped_lines.size(), 1u);
    EXPECT_EQ(scene.skipped_lines[0].first, 3u);
}

TEST(PreviewParse, MalformedSceneTextNamesTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"object { // Char: 'a'\n   glyph 1\n      contour 2, <0.000000, 0.000000, 0>\n   }\n",
         "line 3: expected ', ' between points"},
        {"object { // Char: 'a'\n   glyph 1\n      contour 1, <0.000000, nan, 0>\n   }\n",
         "line 3: expected a coordinate"},
        {"object { // Char: 'a'\n   glyph 1\n      contour 1, <0.000000, 1e999, 0>\n   }\n",
         "line 3: expected ', ' after y"},
        {"object { // Char: 'a'\n   glyph 2\n      contour 1, <0.000000, 0.000000, 2>\n   }\n",
         "line 3: expected the flag 0 or 1"},
        {"object { // Char: 'a'\n   glyph 1\n", "line 3: expected 'contour <points>, '"},
        {"object {\n", "line 2: the outer object is not closed"},
    };
    for (const Case& c : cases) {
        try {
            parse_scene_text(c.text);
            // This does not stop the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SceneTextError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PreviewProgram, DrawsTheDemoFontForARealRenderer) {
    RunResult scene = run_zelk({ZELK_SOURCE_DIR "/demo/Go-Regular.ttf", "Quiz", "0.05"});
    ASSERT_EQ(scene.status, 0);
    for (const std::vector<std::string>& svg_command :
         {std::vector<std::string>{ZELK_SVG_BINARY}, std::vector<std::string>{ZELK_SVG_BINARY, "--points"}}) {
        RunResult svg = run_command(svg_command, scene.out);
        ASSERT_EQ(svg.status, 0) << svg.err;
        // An empty error stream also shows that no line of the scene was skipped, since that would
        // print a warning.
        EXPECT_EQ(svg.err, "");
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);
        RunResult png = run_command({"rsvg-convert", "--format=png"}, svg.out);
        EXPECT_EQ(png.status, 0) << png.err;
        // The eight bytes of the PNG signature, so the renderer did produce an image.
        EXPECT_EQ(png.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
}

// The fill rule the picture's paths are filled by: nonzero unless asked.
TEST(PreviewProgram, FillsByTheRuleAsked) {
    RunResult scene = run_zelk({ZELK_SOURCE_DIR "/demo/Go-Regular.ttf", "o"});
    ASSERT_EQ(scene.status, 0);
    for (const auto& [arguments, rule] :
         {std::pair<std::vector<std::string>, std::string>{{ZELK_SVG_BINARY}, "nonzero"},
          {{ZELK_SVG_BINARY, "--fill-rule", "nonzero"}, "nonzero"},
          {{ZELK_SVG_BINARY, "--fill-rule", "evenodd"}, "evenodd"}}) {
        RunResult svg = run_command(arguments, scene.out);
        ASSERT_EQ(svg.status, 0) << svg.err;
        // The trailing M also requires that the path is not empty.
        EXPECT_NE(svg.out.find("<path fill=\"black\" fill-rule=\"" + rule + "\" d=\"M"), std::string::npos) << rule;
    }
}

// The exit status tells the outcomes apart: 0 with a warning for skipped lines, 1 for malformed
// scene text, 2 for wrong arguments.
TEST(PreviewProgram, MessagesAreSkippedWithAWarningAndBadInputFails) {
    RunResult warned = run_command({ZELK_SVG_BINARY}, "// Font: 'f'\nCan't handle multiple component glyphs\n");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err,
              "zelk-svg: warning: line 2 is not scene text, skipped: Can't handle multiple component glyphs\n");

    RunResult bad = run_command({ZELK_SVG_BINARY}, "object { // Char: 'a'\n   glyph 1\n      contour 9, <\n");
    EXPECT_EQ(bad.status, 1);
    // Nothing may be written before the error is found, so a failed run leaves no partial picture.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "zelk-svg: malformed scene text at line 3: expected a coordinate\n");

    RunResult rule = run_command({ZELK_SVG_BINARY, "--fill-rule", "winding"}, "");
    EXPECT_EQ(rule.status, 2);
    EXPECT_EQ(rule.err, "zelk-svg: --fill-rule is nonzero or evenodd, not 'winding'\n");

    RunResult usage = run_command({ZELK_SVG_BINARY, "--frobnicate"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("unknown argument '--frobnicate'"), std::string::npos);
}

}  // namespace
