// Rich text end to end: the built zelk with --text --markup. Each glyph in
// the style its span gives it, and markup that is wrong refused where it is
// wrong, before anything is drawn (or, for a stream, after the lines
// before it).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The comments of a scene's glyph blocks, in order.
std::vector<std::string> comments_of(const std::string& scene) {
    std::vector<std::string> comments;
    const std::regex block("object \\{ // (Char: .*)\n   glyph");
    for (auto m = std::sregex_iterator(scene.begin(), scene.end(), block); m != std::sregex_iterator(); ++m) {
        comments.push_back((*m)[1]);
    }
    return comments;
}

// Marked-up `text` in `font` with layout `options`, set by zelk and by
// Pango: every glyph from the same font, its first point (its place and
// size) within 1/1000 em, its colour Pango's.
void expect_as_pango_sets_it(const std::string& font, const std::string& text, std::vector<std::string> options) {
    std::vector<std::string> args{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/pango_fallback.py", ZELK_BINARY,
                                  font, text, "", "markup"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run_command(args);
    EXPECT_EQ(r.status, 0) << font << " " << text << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("first points within 1/1000 em"), std::string::npos) << r.out;
}

// Sizes, faces by family, weight and style, colours, rises, letter
// spacing, features, languages, underlines and strikethroughs, across
// wrapped, justified, centred and right-to-left lines and fonts that fill
// in.
TEST(RichText, SpansAreSetAsPangoSetsThem) {
    const struct {
        const char* font;
        const char* text;
        std::vector<std::string> options;
    } cases[] = {
        {"DejaVu Serif",
         "a<span size='200%' foreground='#cc0000'>x</span>y<b>b</b><i>c</i> <span font='Mono 1024'>m</span>", {}},
        // Lines as tall as their largest run; Pango's lines stand on whole
        // pixels, each a fraction of one apart at these sizes.
        {"DejaVu Sans",
         "Hello <big>big</big> world <small>small text</small> and <span size='x-large'>more words here</span> end",
         {"width=6", "pixel-lines"}},
        {"DejaVu Sans", "\u05e9\u05dc\u05d5\u05dd <b>\u05e2\u05d5\u05dc\u05dd</b> and "
                        "<span size='150%'>\u0645\u0631\u062d\u0628\u0627</span> \u6771\u4eac ok",
         {"width=5"}},
        {"DejaVu Sans", "<span font='DejaVu Serif 3000'>A</span> b c d e f g h i j", {"width=3", "justify"}},
        {"DejaVu Sans", "one <span size='200%'>two</span>\nthree <span font_family='DejaVu Serif'>four</span>",
         {"width=8", "align=center"}},
        // Rises, superscripts and subscripts (sized and raised by the
        // font's OS/2 metrics) and the taller lines they make.
        {"DejaVu Serif", "E=mc<sup>2</sup> and x<sub>i</sub><sup>2</sup> H<sub>2</sub>O", {}},
        {"DejaVu Sans", "x<span rise='204800'>r</span>y", {}},
        {"DejaVu Sans", "a b <span rise='1000000'>c</span> d e f g", {"width=2"}},
        {"DejaVu Sans", "one <sup>two</sup> three <sub>four five</sub> six seven", {"width=3"}},
        // Letters spaced (ligatures off, as Pango shapes them), features
        // and languages of a span's own.
        {"DejaVu Sans", "a<span letter_spacing='102400'>bcd</span>e", {}},
        {"DejaVu Sans", "<span letter_spacing='50000'>one two three four five</span> six", {"width=4"}},
        {"DejaVu Sans", "<span letter_spacing='50000'>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and more</span> x",
         {"width=4", "align=center"}},
        // A vowel sign and a combining mark of no width stay over their
        // letters; a spacing one stands after the room.
        {"DejaVu Sans", "<span letter_spacing='20480'>\u0926\u0947 \u092f\u093e</span>\u0939 ab", {}},
        {"DejaVu Sans", "<span letter_spacing='20480'>q\u0303ab</span> c", {}},
        {"DejaVu Sans", "fi <span font_features='liga=0'>fi</span> AV <span font_features='kern=0, liga=0'>AV</span>", {}},
        {"DejaVu Sans", "<span lang='sr'>\u0431\u0433\u0434\u043f</span> \u0431\u0433\u0434\u043f", {}},
        // Underlines and strikethroughs at the fonts' positions and sizes,
        // one rectangle across stretches that stand alike, none under the
        // white space a wrapped line hangs; colours that change no shaping
        // keep a ligature whole.
        {"DejaVu Sans", "a<u>bc</u> <s>de</s> <span underline='double' underline_color='#00ff00'>f</span>", {}},
        {"DejaVu Sans", "one <u>two three four</u> five <s>six seven</s> eight", {"width=4"}},
        {"DejaVu Serif", "<u>ab <span size='200%'>cd</span> <i>ef</i></u> <s>x<span size='150%'>y</span>z</s>", {}},
        {"DejaVu Sans", "<u>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d5\u05e2\u05d5\u05d3</u> x",
         {"width=3"}},
        {"DejaVu Sans", "<u>one two three four five</u>", {"width=4", "justify"}},
        {"DejaVu Sans", "x<sup><u>2</u></sup> <span rise='100000' underline='single'>r</span>", {}},
        {"DejaVu Serif", "<span foreground='#cc0000'>f</span>i <u>f</u>i <span foreground='blue'>ff</span>i", {}},
        // A style the font lacks slanted as fontconfig slants it (Cantarell
        // has no italic), its lines over its slanted box.
        {"Cantarell", "a <i>bcd</i> <u><i>ef</i></u> <s><i>gh</i></s>", {}},
        {"DejaVu Sans", "a <i>\u6771\u4eac b</i> <u><i>\u4eac</i></u>", {}},  // a font filling in, slanted too
        // A bold the font lacks emboldened as FreeType emboldens it for
        // fontconfig: the first font, and one filling in.
        {"Droid Sans Fallback", "<b>\u6771\u4eac</b>abc", {}},
        {"DejaVu Sans", "a <b>\u0926\u0947 \u6771\u4eac</b> b", {}},
        // Line heights of a span's own, and words broken without hyphens.
        {"DejaVu Sans", "one <span line_height='2'>two</span> three four five", {"width=3"}},
        {"DejaVu Sans", "one <span line_height='200pt'>two</span> three", {"width=3"}},
        {"DejaVu Sans", "<span insert_hyphens='false'>Donaudampfschifffahrt</span> Donaudampfschifffahrt",
         {"width=3", "wrap=char"}},
    };
    for (const auto& c : cases) expect_as_pango_sets_it(c.font, c.text, c.options);
}

TEST(RichText, ColoursAreSaidInTheComments) {
    const RunResult r = run_zelk({"--text", "--markup", kSans,
                                  "<span foreground='#cc0000'>a</span>b"
                                  "<span color='blue' alpha='50%'>c</span><span fgcolor='green'>d</span>"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> expected{"Char: 'a' Colour: '#cc0000'", "Char: 'b'",
                                            "Char: 'c' Colour: '#0000ff7f'", "Char: 'd' Colour: '#008000'"};
    EXPECT_EQ(comments_of(r.out), expected);
    // A line in its own colour where the markup gives one, else its glyphs'.
    const RunResult lines = run_zelk({"--text", "--markup", kSans,
                                      "<span underline='double' underline_color='#00ff00' foreground='#cc0000'>e</span>"
                                      "<span strikethrough='true' foreground='#0000ff'>f</span>"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    const std::vector<std::string> lines_expected{"Char: 'e' Colour: '#cc0000'", "Char: 'f' Colour: '#0000ff'",
                                                  "Char: 'e' Line: 'double underline' Colour: '#00ff00'",
                                                  "Char: 'f' Line: 'strikethrough' Colour: '#0000ff'"};
    EXPECT_EQ(comments_of(lines.out), lines_expected);
    // Without tags, the scene of the text without --markup, byte for byte.
    EXPECT_EQ(run_zelk({"--text", "--markup", kSans, "a &amp; b"}).out, run_zelk({"--text", kSans, "a & b"}).out);
}

TEST(RichText, WrongMarkupIsRefusedWhereItIsWrong) {
    TempFile two_lines(Bytes{'o', 'k', '\n', '<', 'b', '>', 'x'});
    expect_refused({
        {{"--text", "--markup", kSans, "<q>a</q>"}, "zelk: the string: Unknown tag 'q' on line 1 char 4\n"},
        {{"--text", "--markup", kSans, "a & b"}, "zelk: the string: Error on line 1: .*escape ampersand as &amp;\n"},
        {{"--text", "--markup", "--text-file", two_lines.path(), kSans},
         "zelk: '.*': Error on line 2: Element \xe2\x80\x9c" "b\xe2\x80\x9d is still open at the end\n"},
        {{"--text", "--markup", kSans, "<span size='0'>a</span>"}, "zelk: the string: Value of 'size' attribute .*\n"},
        {{"--text", "--markup", kSans, "<span size='-3'>a</span>"}, "zelk: the string: Value of 'size' attribute .*\n"},
        {{"--text", "--markup", kSans, "<span size='1e30'>a</span>"}, "zelk: the string: Value of 'size' attribute .*\n"},
        {{"--text", "--markup", kSans, "<span size='2000000000'>a</span>"},
         "zelk: the string: a size of 1.95312e\\+06 points is past what zelk draws: .*\n"},
        {{"--text", "--markup", kSans, "<span size='1'>a</span>"},
         "zelk: the string: a size of 0.000976562 points is past what zelk draws: .*\n"},
        {{"--text", "--font-size", "12", kSans, "a"}, "zelk: --font-size needs --markup: .*\n"},
        {{"--text", "--markup", "--font-size", "0", kSans, "a"}, "zelk: --font-size needs a size in points .*\n"},
    });
    // A stream's lines are markup each: those before the wrong one are
    // drawn. (A file is read whole first: nothing of it is drawn.)
    const RunResult stream = run_command(
        {"/bin/sh", "-c", "printf 'ok\\nab <q>x\\nthree' | \"$0\" --text --markup --text-file - \"$1\"", ZELK_BINARY,
         kSans},
        RunSetup{});
    EXPECT_EQ(stream.status, 2);
    EXPECT_EQ(stream.err, "zelk: '-': Unknown tag 'q' on line 2 char 7\n");
    EXPECT_EQ(comments_of(stream.out), (std::vector<std::string>{"Char: 'o'", "Char: 'k'"}));
    // Empty lines and an empty text are markup too.
    const RunResult empty = run_command(
        {"/bin/sh", "-c", "printf 'a\\n\\n<b>b</b>\\n' | \"$0\" --text --markup --text-file - \"$1\"", ZELK_BINARY, kSans},
        RunSetup{});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(comments_of(empty.out).size(), 2u);
    EXPECT_EQ(run_zelk({"--text", "--markup", kSans, ""}).status, 0);
    // A line's underline is drawn once the next line has begun, which a
    // stream has read in its place: it says its own line's text.
    const RunResult underlined = run_command(
        {"/bin/sh", "-c", "printf '<u>ab</u>\\ncd' | \"$0\" --text --markup --text-file - \"$1\"", ZELK_BINARY, kSans},
        RunSetup{});
    EXPECT_NE(underlined.out.find("// Char: 'ab' Line: 'underline'\n"), std::string::npos) << underlined.out;
}

// A marked-up file long enough to be shaped ahead, on the shaping thread,
// is drawn as the same lines from a stream, shaped line by line: letter
// spacing, features, languages, faces and lines alike.
TEST(RichText, ShapedAheadAsLineByLine) {
    std::string markup;
    for (int i = 0; i < 400; ++i) {
        markup += "<span letter_spacing='2048'>spaced " + std::to_string(i) +
                  "</span> <span font_features='liga=0'>fi</span> <span lang='sr'>\u0431\u0433\u0434</span> "
                  "<b>b</b> <u>u</u> <sup>2</sup>\n";
    }
    TempFile file(Bytes(markup.begin(), markup.end()));
    const RunResult ahead = run_zelk({"--text", "--markup", "--text-file", file.path(), kSans});
    RunSetup piped;
    const RunResult in_turn = run_command(
        {"/bin/sh", "-c", "cat \"$0\" | \"$1\" --text --markup --text-file - \"$2\"", file.path(), ZELK_BINARY, kSans},
        piped);
    ASSERT_EQ(ahead.status, 0) << ahead.err;
    ASSERT_EQ(in_turn.status, 0) << in_turn.err;
    EXPECT_EQ(ahead.out, in_turn.out);
    EXPECT_NE(ahead.out.find("Line: 'underline'"), std::string::npos);
}

// Hostile markup: 100,000 spans nested, a span for each character of 10 MB
// of markup in wrapped paragraphs, and in one: drawn whole, in time and in
// memory linear in the text (the text without its tags: the tags of a span
// per character are most of the markup, and no line is shaped with them).
TEST(RichText, HostileMarkupIsDrawnInTimeAndMemory) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<span rise='1'>";
    deep += "deep";
    for (int i = 0; i < 100000; ++i) deep += "</span>";
    std::string many;
    std::string one_line;
    const char* colours[] = {"#cc0000", "#00cc00", "#0000cc"};
    std::size_t letters = 0;  // each a block in its colour
    std::size_t letters_on_one_line = 0;
    for (std::size_t i = 0; many.size() < 10u << 20; ++i) {
        many += std::string("<span foreground='") + colours[i % 3] + "'>" + "abcdefgh "[i % 9] + "</span>";
        letters += i % 9 != 8 ? 1 : 0;
        if (i % 200 == 199) many += '\n';
    }
    for (std::size_t i = 0; one_line.size() < 10u << 20; ++i) {
        one_line += std::string("<span foreground='") + colours[i % 3] + "'>" + "abcdefgh "[i % 9] + "</span>";
        letters_on_one_line += i % 9 != 8 ? 1 : 0;
    }
    const struct {
        const char* what;
        const std::string* markup;
        std::vector<std::string> options;
        const char* needle;
        std::size_t blocks;
        long megabytes;  // peak, unsanitized
    } cases[] = {
        {"100,000 nested spans", &deep, {}, "object { // Char: ", 4, 400},
        {"a span per character over 10 MB", &many, {"--width", "40"}, "Colour: '#", letters, 200},
        {"a span per character over 10 MB of one line", &one_line, {"--width", "40"}, "Colour: '#",
         letters_on_one_line, 200},
    };
    // A size for each of 20,000 characters: each size of a font is a face
    // of its own, and past 64 of them the run is refused where they are
    // asked, in a moment, not drawn in gigabytes.
    std::string sizes;
    for (int i = 0; i < 20000; ++i) sizes += "<span size='" + std::to_string(10240 + i) + "'>x</span>";
    TempFile sizes_file(Bytes(sizes.begin(), sizes.end()));
    const RunResult refused = run_zelk({"--text", "--markup", "--text-file", sizes_file.path(), kSans});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "zelk: the markup asks for more than 64 sizes of its fonts, the most a run draws\n");
    EXPECT_LT(refused.seconds, kSanitized ? 60.0 : 10.0);
    expect_peak_within(refused, 400);
    for (const auto& c : cases) {
        TempFile file(Bytes(c.markup->begin(), c.markup->end()));
        RunSetup setup;
        setup.only_count_output = true;
        setup.needle = c.needle;
        std::vector<std::string> args = {"--text", "--markup"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--text-file", file.path(), kSans});
        const RunResult r = run_zelk(args, setup);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.needles, c.blocks) << c.what;
        EXPECT_LT(r.seconds, kSanitized ? 60.0 : 10.0) << c.what;
        expect_peak_within(r, c.megabytes);
    }
}

}  // namespace
