// Text mode end to end: the built zelk with --text, against a reference
// computed from hb-shape's glyphs and positions and fontTools' outlines, and
// what text mode alone refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <regex>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kCollection = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

struct TextCase {
    const char* name;
    std::string font;
    std::string text;
    const char* char_offset = "0";
    const char* features = "";
    int index = 0;
};

std::vector<std::string> zelk_args(const TextCase& c) {
    // fontTools' points, one for one: the font's contours as they are.
    std::vector<std::string> args{"--text", "--keep-overlaps"};
    if (*c.features != '\0') args.insert(args.end(), {"--features", c.features});
    if (c.index != 0) args.insert(args.end(), {"--index", std::to_string(c.index)});
    args.insert(args.end(), {c.font, c.text, c.char_offset});
    return args;
}

RunResult reference(const TextCase& c) {
    return run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/text_scene.py", c.font,
                        std::to_string(c.index), hex(c.text), c.char_offset, c.features});
}

class TextModeReference : public testing::TestWithParam<TextCase> {};

TEST_P(TextModeReference, MatchesHbShapeAndFontTools) {
    const TextCase& c = GetParam();
    RunResult expected = reference(c);
    ASSERT_EQ(expected.status, 0) << expected.err;
    RunResult r = run_zelk(zelk_args(c));
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TextModeReference,
    testing::Values(TextCase{"SpacesBetweenWords", kSerif, "Hello, World", "0.05"},
                    TextCase{"CompositeAccent", kSerif, "Caf\xc3\xa9"},
                    TextCase{"Kerning", kSans, "AVAToy"},
                    TextCase{"KerningOff", kSans, "AVAToy", "0", "-kern"},
                    TextCase{"ArabicJoinedRightToLeft", kSans, "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
                    TextCase{"CombiningMark", kSans, "q\xcc\x83"},
                    TextCase{"Ligature", kSans, "office", "0.1"},
                    TextCase{"LigatureOff", kSans, "office", "0.1", "-liga"},
                    TextCase{"Empty", kSans, ""},
                    TextCase{"OneCharacterOfTwoBytes", kSerif, "\xc3\xa9"},
                    TextCase{"Collection0", kCollection, "Hi \xe4\xb8\xad\xe6\x96\x87", "0", "", 0},
                    TextCase{"Collection1", kCollection, "Hi \xe4\xb8\xad\xe6\x96\x87", "0", "", 1},
                    TextCase{"Collection2", kCollection, "Hi \xe4\xb8\xad\xe6\x96\x87", "0", "", 2}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The blocks of a scene text: each one's label and its smallest x.
struct Block {
    std::string label;
    double min_x;
};
std::vector<Block> blocks_of(const std::string& scene) {
    std::vector<Block> blocks;
    const std::regex opening("object \\{ // Char: '(.*)'");
    const std::regex point("<(-?[0-9.]+), ");
    std::istringstream lines(scene);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, opening)) {
            blocks.push_back({m[1], 1e9});
            continue;
        }
        for (auto it = std::sregex_iterator(line.begin(), line.end(), point); it != std::sregex_iterator(); ++it) {
            if (!blocks.empty()) blocks.back().min_x = std::min(blocks.back().min_x, std::stod((*it)[1]));
        }
    }
    return blocks;
}

// What each behaviour looks like in the output, beside the byte-for-byte
// comparison above.
TEST(TextMode, ShapesWhatTheDefaultModeCannot) {
    // A space advances the pen: "World" starts well after the comma.
    std::vector<Block> hello = blocks_of(run_zelk({"--text", kSerif, "Hello, World"}).out);
    ASSERT_EQ(hello.size(), 11u);
    EXPECT_EQ(hello[5].label, ",");
    EXPECT_EQ(hello[6].label, "W");
    EXPECT_GT(hello[6].min_x - hello[5].min_x, 0.4);

    // é is a composite glyph in DejaVu Serif: the default mode leaves it
    // out, text mode draws it.
    EXPECT_NE(run_zelk({kSerif, "\xe9"}).out.find("Can't handle multiple component glyphs"), std::string::npos);
    std::vector<Block> cafe = blocks_of(run_zelk({"--text", kSerif, "Caf\xc3\xa9"}).out);
    ASSERT_EQ(cafe.size(), 4u);
    EXPECT_EQ(cafe[3].label, "\xc3\xa9");

    // Kerning pulls V towards A; --features -kern turns it off.
    std::vector<Block> kerned = blocks_of(run_zelk({"--text", kSans, "AV"}).out);
    std::vector<Block> plain = blocks_of(run_zelk({"--text", "--features", "-kern", kSans, "AV"}).out);
    ASSERT_EQ(kerned.size(), 2u);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_LT(kerned[1].min_x, plain[1].min_x - 0.05);

    // Arabic comes right to left, joined: meem, the lam-alef ligature, seen.
    std::vector<Block> salam = blocks_of(run_zelk({"--text", kSans, "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"}).out);
    ASSERT_EQ(salam.size(), 3u);
    EXPECT_EQ(salam[0].label, "\xd9\x85");
    EXPECT_EQ(salam[1].label, "\xd9\x84\xd8\xa7");
    EXPECT_EQ(salam[2].label, "\xd8\xb3");

    // A combining tilde is its own glyph in q's cluster, moved back over q.
    std::vector<Block> mark = blocks_of(run_zelk({"--text", kSans, "q\xcc\x83"}).out);
    ASSERT_EQ(mark.size(), 2u);
    EXPECT_EQ(mark[0].label, "q\xcc\x83");
    EXPECT_EQ(mark[1].label, "q\xcc\x83");
    EXPECT_LT(mark[1].min_x, 0.6);
}

// zelk-svg reads text mode's blocks, whatever their clusters hold: UTF-8,
// a quote, a line break.
TEST(TextMode, ZelkSvgDrawsTextModeOutput) {
    for (const char* text : {"Caf\xc3\xa9 \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", "it's\nfine"}) {
        RunResult scene = run_zelk({"--text", kSans, text, "0.02"});
        ASSERT_EQ(scene.status, 0);
        RunResult svg = run_command({ZELK_SVG_BINARY}, scene.out);
        EXPECT_EQ(svg.status, 0) << svg.err;
        EXPECT_EQ(svg.err, "") << text;
        EXPECT_NE(svg.out.find("<path fill=\"black\""), std::string::npos) << text;
    }
}

TEST(TextMode, WrongStringsAndFeaturesEndWithStatusTwoAndNoOutput) {
    // A file's offsets count from its first byte, byte-order mark included.
    const std::string marked_bad = "\xef\xbb\xbf" "caf\xc3\xa9 \xc0\xaf";
    TempFile bad_file(Bytes(marked_bad.begin(), marked_bad.end()));
    expect_refused({
        {{"--text", kSans, "ab\xff"}, "zelk: the string is not UTF-8: byte 2 \\(0xFF\\) .*\n"},
        {{"--text", kSans, "\xc3"}, "zelk: the string is not UTF-8: byte 0 \\(0xC3\\) .*\n"},
        {{"--text", kSans, "\xed\xa0\x80"}, "zelk: the string is not UTF-8: byte 0 .*\n"},  // a surrogate
        {{"--text", "--text-file", bad_file.path(), kSans},
         "zelk: '" + bad_file.path() + "' is not UTF-8: byte 9 \\(0xC0\\) does not begin a character\n"},
        {{"--text", "--features", "kern=abc", kSans, "A"}, "zelk: --features: 'kern=abc' .*\n"},
        {{"--text", "--features", "-kern,,liga", kSans, "A"}, "zelk: --features: .*\n"},
        {{"--text", "--index", "3", kCollection, "A"}, "zelk: --index 3: .* holds 3 fonts, 0 to 2\n"},
        // Four letters that name no script, a private-use singleton alone,
        // and offsets that would put glyphs nowhere.
        {{"--text", "--script", "Xxxx", kSans, "A"}, "zelk: --script Xxxx: not one of Unicode's scripts .*\n"},
        {{"--text", "--language", "x", kSans, "A"}, "zelk: --language needs a BCP 47 language tag .*, not 'x'\n"},
        {{"--text", kSans, "AB", "inf"}, "zelk: CHAR_OFFSET 'inf' is not a finite number\n"},
        {{"--text", kSans, "AB", "-nan"}, "zelk: CHAR_OFFSET '-nan' is not a finite number\n"},
        {{"--text", kSans, "AB", "1e39"}, "zelk: CHAR_OFFSET '1e39' is not a finite number\n"},
        // HarfBuzz would read the high bits as a named instance.
        {{"--text", "--index", "65536", kCollection, "A"},
         "zelk: --index 65536: text mode reads fonts 0 to 65535 of a collection\n"},
    });
}

// After the font path, arguments are the string and the char offset,
// whatever they look like.
TEST(TextMode, ArgumentsAfterTheFontPathAreTheString) {
    RunResult dashes = run_zelk({"--text", kSans, "--help"});
    EXPECT_EQ(dashes.status, 0);
    EXPECT_EQ(blocks_of(dashes.out).size(), 6u);
}

const std::string kPostScript = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
const std::string kVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// PostScript outlines are drawn, their cubic curves as quadratic splines:
// on-curve points and control points both.
TEST(TextMode, DrawsPostScriptOutlines) {
    RunResult r = run_zelk({"--text", kPostScript, "ab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Block> blocks = blocks_of(r.out);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].label, "a");
    EXPECT_EQ(blocks[1].label, "b");
    EXPECT_NE(r.out.find(", 1>"), std::string::npos);
    EXPECT_NE(r.out.find(", 0>"), std::string::npos);
}

// A face with nothing to draw says so, and never reads a table that is not
// there; the default instance of a variable font is today's glyf decoding,
// another instance draws other outlines.
TEST(TextMode, FontsWithoutOutlinesFailAndVariationsPickAnInstance) {
    Bytes bitmap_only = FontBuilder()
                            .table("head", head_table(1000))
                            .table("maxp", maxp_table(2))
                            .table("cmap", cmap_table({{3, 1, cmap_format4({{65, 65, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}))
                            .build();
    TempFile font(bitmap_only);
    RunResult none = run_zelk({"--text", font.path(), "A"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "zelk: '" + font.path() + "' has no outlines to draw: no glyf, CFF or CFF2 table\n");

    // The default instance (wght=400) set by hand is drawn by HarfBuzz, not
    // by zelk's glyf decoder, to the same bytes.
    const RunResult regular = run_zelk({"--text", kVariable, "a"});
    EXPECT_EQ(run_zelk({"--text", "--variations", "wght=400", kVariable, "a"}).out, regular.out);
    const RunResult black = run_zelk({"--text", "--variations", "wght=900", kVariable, "a"});
    EXPECT_EQ(black.status, 0);
    EXPECT_EQ(blocks_of(black.out).size(), 1u);
    EXPECT_NE(black.out, regular.out);

    expect_refused({
        {{"--text", "--variations", "wght=700", kSans, "a"}, "zelk: --variations: the font has no variations\n"},
        {{"--text", "--variations", "wdth=50", kVariable, "a"},
         "zelk: --variations: the font has no axis 'wdth' \\(its axes: wght, slnt\\)\n"},
        {{"--text", "--variations", "wght", kVariable, "a"},
         "zelk: --variations: 'wght' is not an axis setting \\(such as wght=700\\)\n"},
        {{"--text", "--variations", "wght=700,,slnt=-5", kVariable, "a"},
         "zelk: --variations: an empty axis setting in 'wght=700,,slnt=-5'\n"},
    });
}

// Drawn outlines against fontTools' pens and cu2qu (within a thousandth of
// an em, no more points than cu2qu, smooth joins kept smooth), and their
// places against hb-shape at the same instance
// (tests/oracle/drawn_outlines.py).
struct DrawnCase {
    const char* name;
    std::string font;
    int index;
    const char* variations;
    const char* text;
};

void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }

class DrawnOutlines : public testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnOutlines, StayWithinAThousandthOfAnEmOfFontTools) {
    const DrawnCase& c = GetParam();
    RunResult r = run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/drawn_outlines.py", ZELK_BINARY,
                               c.font, std::to_string(c.index), c.variations, c.text});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ok positions"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DrawnOutlines,
    testing::Values(
        DrawnCase{"StaticCff", kPostScript, 0, "", "abgS Q&@\xc3\xa9"},
        DrawnCase{"StaticCffItalic", "/usr/share/fonts/opentype/stix/STIXGeneral-Italic.otf", 0, "", "abcefgptS&@Q"},
        DrawnCase{"StaticCffBold", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-bold.otf", 0, "",
                  "abcefgS&@Q"},
        DrawnCase{"CffCollectionFace", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1, "",
                  "\xe4\xb8\xad\xe6\x96\x87" "Ag"},
        DrawnCase{"VariableGlyfBlack", kVariable, 0, "wght=900", "a\xc3\xa9 \xc3\x85Rg&"},
        DrawnCase{"VariableGlyfThinSlanted", kVariable, 0, "wght=100,slnt=-10", "a\xc3\xa9 \xc3\x85Rg&"}),
    [](const testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

// A glyph of 65,535 curves, half of them through control points tens of
// thousands of units away, drawn for each of 20 characters: cheap, as its
// outline is drawn once and each curve costs a bounded number of pieces.
TEST(TextMode, HostilePostScriptOutlinesStayCheap) {
    char directory[] = "/tmp/zelk-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string font = std::string(directory) + "/hostile.otf";
    RunResult made = run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/hostile_cff.py", font, "65535"});
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult r = run_zelk({"--text", font, std::string(20, 'a')});
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t blocks = 0;
    for (std::size_t at = r.out.find("object { // Char: 'a'"); at != std::string::npos;
         at = r.out.find("object { // Char: 'a'", at + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 20u);
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_LT(r.max_rss_kb, 128 * 1024);
    std::remove(font.c_str());
    rmdir(directory);
}

// A font whose substitutions multiply the text past what HarfBuzz shapes
// (three letters, 30,000 glyphs) is refused for what it is, not as out of
// memory; 300 glyphs are drawn.
TEST(TextMode, SubstitutionsPastTheShapersLimitAreNamed) {
    char directory[] = "/tmp/zelk-multiplying-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    for (const auto& [times, status] : {std::pair<const char*, int>{"100", 1}, {"10", 0}}) {
        const std::string font = std::string(directory) + "/multiplying" + times + ".ttf";
        RunResult made =
            run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/multiplying_font.py", font, times});
        ASSERT_EQ(made.status, 0) << made.err;
        RunResult r = run_zelk({"--text", font, "aaa"});
        EXPECT_EQ(r.status, status) << times;
        if (status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(blocks_of(r.out).size(), 300u);
        } else {
            EXPECT_EQ(r.err, "zelk: line 1: the font's substitutions grow the text past the glyphs HarfBuzz shapes\n");
        }
        std::remove(font.c_str());
    }
    rmdir(directory);
}

// A font that holds both kinds of outlines is drawn from the kind its
// sfntVersion names: 'OTTO' from CFF (a square here), 0x00010000 from glyf
// (a triangle). The default mode reads glyf whatever the font says.
TEST(TextMode, TheSfntVersionDecidesTheOutlines) {
    char directory[] = "/tmp/zelk-two-kinds-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string square =
        "contour 4, <0.100000, 0.000000, 0>, <0.100000, 0.600000, 0>, <0.700000, 0.600000, 0>, "
        "<0.700000, 0.000000, 0>\n";
    const std::string triangle = "contour 3, <0.000000, 0.000000, 0>, <0.400000, 0.700000, 0>, <0.800000, 0.000000, 0>\n";
    for (const auto& [version, drawn] : {std::pair<std::string, std::string>{"OTTO", square}, {"00010000", triangle}}) {
        const std::string font = std::string(directory) + "/two-kinds-" + version;
        RunResult made =
            run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/two_kinds_font.py", font, version});
        ASSERT_EQ(made.status, 0) << made.err;
        RunResult text = run_zelk({"--text", font, "a"});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find("   glyph 1\n      " + drawn), std::string::npos) << version << "\n" << text.out;
        RunResult plain = run_zelk({font, "a"});
        EXPECT_NE(plain.out.find("   glyph 1\n      " + triangle), std::string::npos) << version << "\n" << plain.out;
        std::remove(font.c_str());
    }
    rmdir(directory);
}

// Fonts whose only character map is a Macintosh one: the text is
// translated into the map's encoding (Roman and its Turkish, Icelandic,
// Croatian and Romanian variants, Central European, Cyrillic, Greek), in
// formats 0, 4 and 6, against Python's codecs (tests/oracle/macintosh_cmaps.py).
TEST(TextMode, MacintoshCharacterMapsTranslateTheText) {
    char directory[] = "/tmp/zelk-macintosh-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    RunResult r = run_command(
        {"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/macintosh_cmaps.py", ZELK_BINARY, directory});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    rmdir(directory);
}

// What the caller sets around zelk does not steer zelk-text or end it
// with a false message: a ZELK_STDERR in the environment names no
// descriptor (here one open on a copy of the font, which must not be
// written), a limit on open files does not end a run under a memory limit,
// a library that cannot be loaded is named in the loader's own words,
// status 127 (zelk has become zelk-text), or under a memory limit, where
// zelk watches zelk-text start, as zelk names any failure to run it; and so
// is a zelk that cannot tell its own path (/proc hidden, where the test
// may make a mount namespace).
TEST(TextMode, TheCallersEnvironmentAndLimitsDoNotSteerIt) {
    TempFile copy(read_bytes(kSans));
    RunResult steered = run_command({"sh", "-c", "ZELK_STDERR=3 exec \"$0\" --text --features '[' \"$1\" A 3<>\"$1\"",
                                     ZELK_BINARY, copy.path()});
    EXPECT_EQ(steered.status, 2);
    EXPECT_EQ(steered.err, "zelk: --features: '[' is not a HarfBuzz feature setting\n");
    EXPECT_EQ(read_bytes(copy.path()), read_bytes(kSans)) << "the font's copy was written";

    if (!kSanitized) {
        RunResult limited = run_command(
            {"sh", "-c",
             "for d in 3 4 5 6 7 8 9; do eval \"exec $d>&-\"; done; "
             "ulimit -v 4000000 && ulimit -n 5 && exec \"$0\" --text \"$1\" A",
             ZELK_BINARY, kSans});
        EXPECT_EQ(limited.status, 0) << limited.err;
        EXPECT_EQ(blocks_of(limited.out).size(), 1u);
    }

    char directory[] = "/tmp/zelk-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string library = std::string(directory) + "/libharfbuzz.so.0";
    {
        std::FILE* f = std::fopen(library.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a library\n", f);
        std::fclose(f);
    }
    RunResult broken = run_command({"env", "LD_LIBRARY_PATH=" + std::string(directory), ZELK_BINARY, "--text", kSans, "A"});
    EXPECT_EQ(broken.status, 127);
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(std::regex_match(
        broken.err, std::regex(".*zelk: error while loading shared libraries: .*libharfbuzz\\.so\\.0: .*\n")))
        << broken.err;
    if (!kSanitized) {
        RunResult watched = run_command({"sh", "-c", "ulimit -v 4000000 && exec env LD_LIBRARY_PATH=\"$1\" \"$0\" --text \"$2\" A",
                                         ZELK_BINARY, directory, kSans});
        EXPECT_EQ(watched.status, 2);
        EXPECT_TRUE(std::regex_match(watched.err, std::regex("zelk: can't run zelk-text: .*libharfbuzz\\.so\\.0: .*\n")))
            << watched.err;
    }
    std::remove(library.c_str());
    rmdir(directory);

    // The sanitizers' own runtime reads /proc: without it, it fails at exit.
    if (kSanitized) GTEST_SKIP() << "hiding /proc leaves the sanitizers' runtime without it";
    RunResult hidden = run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                    "mount -t tmpfs tmpfs /proc || exit 77; exec \"$0\" --text \"$1\" A", ZELK_BINARY,
                                    kSans});
    if (hidden.status == 77 || hidden.err.find("unshare") != std::string::npos) {
        GTEST_SKIP() << "no mount namespace here to hide /proc in";
    }
    EXPECT_EQ(hidden.status, 2);
    EXPECT_TRUE(std::regex_match(hidden.err, std::regex("zelk: can't run zelk-text: it is not at .* \\(zelk could not "
                                                         "tell where it is itself: /proc/self/exe cannot be read\\)\n")))
        << hidden.err;
}

// Fonts by name: the file and face fc-match finds for the name, drawn as
// that file and face would be; --index, when given, picks the face; a
// name whose family no installed font has is refused, status 1; the
// default mode says --font-name needs --text.
TEST(TextMode, FontsByNameAreTheOnesFontconfigMatches) {
    for (const std::string name : {"DejaVu Sans", "DejaVu Serif:bold", "Noto Sans CJK KR", "Inter:weight=900"}) {
        RunResult match = run_command({"fc-match", "-f", "%{file}\n%{index}", name});
        ASSERT_EQ(match.status, 0) << match.err;
        const std::string file = match.out.substr(0, match.out.find('\n'));
        const unsigned long index = std::stoul(match.out.substr(match.out.find('\n') + 1));
        // Without fallback: the font alone, its .notdef where it lacks 가.
        RunResult named = run_zelk({"--text", "--no-fallback", "--font-name", name, "Ab\xea\xb0\x80", "0.05"});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out.substr(0, named.out.find('\n')), "// Font: '" + file + "'") << name;
        // The face in the index's low 16 bits, a named instance above them.
        std::vector<std::string> by_path{"--text", "--index", std::to_string(index & 0xFFFF)};
        if (index >> 16 == 9) by_path.insert(by_path.end(), {"--variations", "wght=900"});  // Inter's Black
        by_path.insert(by_path.end(), {file, "Ab\xea\xb0\x80", "0.05"});
        EXPECT_EQ(named.out, run_zelk(by_path).out) << name;
    }
    RunResult chosen = run_zelk({"--text", "--font-name", "Noto Sans CJK KR", "--index", "0", "A"});
    EXPECT_EQ(chosen.out, run_zelk({"--text", "--index", "0", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "A"}).out);
    RunResult unknown = run_zelk({"--text", "--font-name", "No Such Family Anywhere", "A"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "zelk: --font-name: no installed font is of the family 'No Such Family Anywhere' "
                           "(fc-list : family names them)\n");
    expect_refused({{{"--font-name", "DejaVu Sans", "A"}, "zelk: --font-name needs --text\n"},
                    // Properties alone name no family: not fontconfig's default font.
                    {{"--text", "--font-name", ":", "A"},
                     "zelk: --font-name: ':' names no family \\(such as \"DejaVu Serif:bold\"\\)\n"},
                    {{"--text", "--font-name", ":weight=900", "A"},
                     "zelk: --font-name: ':weight=900' names no family \\(such as \"DejaVu Serif:bold\"\\)\n"}});
}

// Web fonts made from installed fonts by fontTools draw in text mode
// byte for byte as the fonts they hold (but for the header's path); the
// default mode says it reads them not, status 1. A web font cut short, one
// whose header claims more than its tables hold, and one that claims a
// decompression bomb's size are refused, status 1, before anything is
// allocated for them.
TEST(TextMode, WebFontsDrawAsTheFontsTheyHold) {
    char directory[] = "/tmp/zelk-web-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string text = "Hello, w\xc3\xb6rld AVA \xef\xac\x81";
    const auto body = [](const std::string& scene) { return scene.substr(scene.find('\n') + 1); };
    for (const std::string& source : {kSans, kPostScript}) {
        const std::string expected = body(run_zelk({"--text", source, text}).out);
        for (const std::string flavor : {"woff", "woff2"}) {
            const std::string web = std::string(directory) + "/font." + flavor;
            RunResult made =
                run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/web_font.py", source, web, flavor});
            ASSERT_EQ(made.status, 0) << made.err;
            RunResult drawn = run_zelk({"--text", web, text});
            EXPECT_EQ(drawn.status, 0) << drawn.err;
            EXPECT_EQ(drawn.out.substr(0, drawn.out.find('\n')), "// Font: '" + web + "'");
            EXPECT_EQ(body(drawn.out), expected) << source << " as " << flavor;
            const std::string name = flavor == "woff" ? "WOFF" : "WOFF2";
            RunResult plain = run_zelk({web, "A"});
            EXPECT_EQ(plain.status, 1);
            EXPECT_EQ(plain.out, "");
            EXPECT_EQ(plain.err, "zelk: '" + web + "' is a web font (" + name +
                                     "): the default mode reads TrueType files as they are; draw it with --text\n");

            // Cut short; the font's size in the header (bytes 16-19 in
            // both formats) 2 GiB, and one byte more than its tables.
            const Bytes whole = read_bytes(web);
            Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
            Bytes more = whole;
            Bytes bomb = whole;
            const uint32_t claimed = (uint32_t{more[16]} << 24 | uint32_t{more[17]} << 16 | uint32_t{more[18]} << 8 | more[19]) + 1;
            for (int i = 0; i < 4; ++i) {
                more[16 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
                bomb[16 + i] = static_cast<uint8_t>(0x7FFFFFFFu >> (24 - 8 * i));
            }
            // (WOFF2's size is a bound for its decoder, not a sum to match.)
            // A WOFF2 table directory whose first entry's flags name another
            // table: it no longer fits the font libwoff2dec rebuilds, which
            // says so on standard error in words of its own.
            Bytes misplaced = whole;
            misplaced[48] = 0xFF;
            std::vector<Bytes> broken_ones{cut, bomb};
            broken_ones.push_back(flavor == "woff" ? more : misplaced);
            for (const Bytes& broken : broken_ones) {
                TempFile file(broken);
                RunResult refused = run_zelk({"--text", file.path(), "A"});
                EXPECT_EQ(refused.status, 1) << flavor;
                EXPECT_EQ(refused.out, "");
                EXPECT_EQ(refused.err.rfind("zelk: '" + file.path() + "' is a malformed " + name + " font: ", 0), 0u)
                    << refused.err;
                EXPECT_EQ(count_of(refused.err, "\n"), 1u) << refused.err;
                expect_peak_within(refused, 64);  // the claimed size was not allocated
            }
            std::remove(web.c_str());
        }
    }
    rmdir(directory);
}

// A font of more than 40 tables, its outline tables behind the 40th entry
// (tags in order, as the format asks: capitals first): the default mode
// reads only the first 40 entries (and finds no glyph), text mode the whole
// directory, as HarfBuzz does.
TEST(TextMode, ReadsTheWholeTableDirectory) {
    GlyfAndLoca gl = glyf_and_loca({simple_glyph({{{0, 0}}}), simple_glyph({{{0, 0}, {500, 0}, {500, 500}}})});
    FontBuilder builder;
    for (int i = 0; i < 40; ++i) builder.table("PD" + std::to_string(10 + i), {});
    builder.table("cmap", cmap_table({{3, 1, cmap_format4({{65, 65, 65472, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}))
        .table("glyf", gl.glyf)
        .table("head", head_table(1000))
        .table("loca", loca_table(gl.offsets, false))
        .table("maxp", maxp_table(2));
    TempFile font(builder.build());
    RunResult text = run_zelk({"--text", font.path(), "A"});
    EXPECT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(blocks_of(text.out).size(), 1u);
    EXPECT_NE(text.out.find("      contour 3, "), std::string::npos) << text.out;
    RunResult plain = run_zelk({font.path(), "A"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "// Font: '" + font.path() + "'\n");
}

// A cluster's text in a block's comment stops after 64 bytes, where a
// character begins, and says so: a letter with 40 marks is one cluster of
// some 40 glyphs (HarfBuzz may compose the first mark with the letter),
// each with an outline.
TEST(TextMode, LongClustersAreCutInComments) {
    std::string text = "a";
    for (int i = 0; i < 25; ++i) text += "\xe2\x83\x97";  // U+20D7, a combining arrow: three bytes
    RunResult r = run_zelk({"--text", kSans, text});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Block> blocks = blocks_of(r.out);
    ASSERT_GE(blocks.size(), 25u);
    // "a" and 21 arrows are 64 bytes.
    for (const Block& b : blocks) EXPECT_EQ(b.label, text.substr(0, 64) + "...");
    // Up to 64 bytes, the whole text stands.
    RunResult whole = run_zelk({"--text", kSans, text.substr(0, 64)});
    EXPECT_EQ(blocks_of(whole.out).front().label, text.substr(0, 64));
}

// A text file may begin with a byte-order mark, which is not text, and
// standard input is a file like any other.
TEST(TextMode, ReadsTheStringFromAFileOrStandardInput) {
    const std::string text = "Caf\xc3\xa9\nAVATAR";
    const std::string marked = "\xef\xbb\xbf" + text;
    TempFile file(Bytes(marked.begin(), marked.end()));
    RunResult from_file = run_zelk({"--text", "--text-file", file.path(), kSans, "0.05"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    RunSetup piped;
    piped.input = text;
    RunResult from_input = run_zelk({"--text", "--text-file", "-", kSans, "0.05"}, piped);
    EXPECT_EQ(from_input.out, from_file.out);
    const std::vector<Block> blocks = blocks_of(from_file.out);
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks.front().label, "C");
    EXPECT_EQ(blocks[3].label, "\xc3\xa9");
    EXPECT_EQ(blocks[4].label, "A");
    // The second line starts again at the left.
    EXPECT_LT(blocks[4].min_x, blocks[1].min_x);
}

}  // namespace
