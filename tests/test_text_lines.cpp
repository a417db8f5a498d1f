// Text as people have it, end to end: read from a file or standard input,
// in lines, in runs of mixed directions and scripts, vertical, with the
// direction, script and language set on the command line; against a
// reference that shapes each run with hb-shape and places lines by the
// font's own metrics (tests/oracle/runs_scene.py).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "font_builder.h"
#include "text/input/line_reader.h"
#include "text/shaping/runs.h"
#include "text/input/utf8.h"
#include "process.h"

namespace {

// Where lines end: LF, CR, CRLF, U+2028, U+2029, each once; a text that
// ends with a break ends with an empty line; 0xE2 that begins another
// character is text.
TEST(Lines, EndAtEveryBreakOfTheText) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"abc", {"abc"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\rb\n", {"a", "", "b", ""}},
        {"\n\r\n", {"", "", ""}},
        {"first line of text\xe2\x80\xa8second\xe2\x80\xa9third", {"first line of text", "second", "third"}},
        {"\xe2\x82\xac 12345678 \xe2\x80\x94", {"\xe2\x82\xac 12345678 \xe2\x80\x94"}},
        {"0123456789abcdef0123456789abcdef\n0123456789abcdef", {"0123456789abcdef0123456789abcdef", "0123456789abcdef"}},
    };
    // Each text held whole, and read from a file one byte at a time: every
    // break cut between two reads, a CR whose LF comes with the next read.
    for (const auto& c : cases) {
        const TempFile file(Bytes(c.text.begin(), c.text.end()));
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            std::unique_ptr<TextInput> input;
            if (piece == 0) {
                input = std::make_unique<TextInput>(c.text, TextInput::Whole{});
            } else {
                input = std::make_unique<TextInput>(file.path(), piece);
            }
            LineReader reader(*input, false);
            std::vector<std::string> lines;
            std::string_view line;
            LineReader::Read read;
            while ((read = reader.next(line)) == LineReader::Read::kLine) lines.emplace_back(line);
            EXPECT_EQ(read, LineReader::Read::kEnd) << c.text;
            EXPECT_EQ(lines, c.lines) << c.text << " in pieces of " << piece;
        }
    }
}

// A file's text: its byte-order mark is no text, and the first byte that
// does not begin a character is told where it stands in the file, the mark
// counted, whatever piece it came in; the lines before it are given.
TEST(Lines, TellWhereTheTextStopsBeingUtf8) {
    const std::string mark = "\xef\xbb\xbf";
    const struct {
        std::string text;
        std::vector<std::string> lines;  // given before the fault
        std::size_t invalid_at;           // npos: none
        unsigned char invalid_byte;
    } cases[] = {
        {mark + "a\nb", {"a", "b"}, std::string::npos, 0},
        {mark, {""}, std::string::npos, 0},
        {"\xef\xbb", {}, 0, 0xEF},                           // half a mark is no mark
        {"a" + mark, {"a" + mark}, std::string::npos, 0},       // a mark within is text
        {mark + "ab\ncd\xff\nef", {"ab"}, 8, 0xFF},
        {"ok\n\xc3\n", {"ok"}, 3, 0xC3},                        // a sequence cut by a break
        {"ok\r\n\xe2\x80", {"ok"}, 4, 0xE2},                   // cut by the end
        {"\xed\xa0\x80", {}, 0, 0xED},                          // a surrogate
    };
    for (const auto& c : cases) {
        const TempFile file(Bytes(c.text.begin(), c.text.end()));
        for (const std::size_t piece : {std::size_t{1}, TextInput::kPiece}) {
            TextInput input(file.path(), piece);
            LineReader reader(input, true);
            std::vector<std::string> lines;
            std::string_view line;
            LineReader::Read read;
            while ((read = reader.next(line)) == LineReader::Read::kLine) lines.emplace_back(line);
            EXPECT_EQ(lines, c.lines) << c.text << " in pieces of " << piece;
            if (c.invalid_at == std::string::npos) {
                EXPECT_EQ(read, LineReader::Read::kEnd) << c.text;
            } else {
                ASSERT_EQ(read, LineReader::Read::kNotUtf8) << c.text;
                EXPECT_EQ(reader.invalid_at(), c.invalid_at) << c.text;
                EXPECT_EQ(reader.invalid_byte(), c.invalid_byte) << c.text;
            }
        }
    }
}

// A read that fails is told as such wherever it is met, also while the
// characters are counted for the outer object: the text does not end
// there as if it were whole.
TEST(Lines, AFailedReadIsNeverTheEndOfTheText) {
    char directory[] = "/tmp/zelk-lines-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    for (const bool count_first : {false, true}) {
        TextInput input(directory);  // opens, but every read fails (EISDIR)
        ASSERT_TRUE(input.opened());
        LineReader reader(input, true);
        if (count_first) {
            EXPECT_FALSE(reader.more_than_one_character());
        }
        std::string_view line;
        EXPECT_EQ(reader.next(line), LineReader::Read::kUnreadable) << count_first;
        EXPECT_EQ(input.error(), EISDIR);
    }
    rmdir(directory);
}

// A text read again (to measure its widest line, then to draw it) is the
// text read first, or its reading says it changed: a line appended before
// a reading or while it goes on (never read), or bytes rewritten in place.
// Unchanged, each reading gives every line.
TEST(Lines, ATextReadAgainIsTheTextReadFirstOrSaysItChanged) {
    const std::vector<std::string> text{"first line", "second", ""};  // the text ends in a break
    const struct {
        const char* name;
        int change_in;  // the reading in which the file changes; 0: never
        bool before;    // before the reading's first line, else after it
        bool rewrite;   // bytes rewritten in place, else a line appended
    } cases[] = {{"unchanged", 0, true, false},
                 {"appended before the second reading", 2, true, false},
                 {"appended before the third reading", 3, true, false},
                 {"appended while the third reading goes on", 3, false, false},
                 {"rewritten in place", 2, true, true}};
    for (const auto& c : cases) {
        const std::string bytes = "first line\nsecond\n";
        TempFile file(Bytes(bytes.begin(), bytes.end()));
        const auto change = [&] {
            FILE* f = std::fopen(file.c_str(), c.rewrite ? "r+" : "a");
            ASSERT_NE(f, nullptr);
            std::fputs(c.rewrite ? "FIRST" : "appended line\n", f);
            std::fclose(f);
            // Another modification time, however coarse the clock.
            const timespec times[2] = {{0, UTIME_NOW}, {2000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        };
        TextInput input(file.path(), 4);
        LineReader reader(input, true);
        ASSERT_EQ(reader.check_whole_text(), LineReader::Read::kEnd) << c.name;
        for (int reading = 2; reading <= 3; ++reading) {
            if (reading == c.change_in && c.before) change();
            std::vector<std::string> lines;
            std::string_view line;
            LineReader::Read end;
            while ((end = reader.next(line)) == LineReader::Read::kLine) {
                lines.emplace_back(line);
                if (reading == c.change_in && !c.before && lines.size() == 1) change();
            }
            if (c.change_in != 0 && reading >= c.change_in) {
                EXPECT_EQ(end, LineReader::Read::kUnreadable) << c.name;
                EXPECT_EQ(input.error(), TextInput::kChanged) << c.name;
                for (const std::string& l : lines) EXPECT_NE(l, "appended line") << c.name;
                break;
            }
            EXPECT_EQ(end, LineReader::Read::kEnd) << c.name;
            EXPECT_EQ(lines, text) << c.name;
            if (reading == 2) {
                ASSERT_EQ(reader.check_whole_text(), LineReader::Read::kEnd) << c.name;
            }
        }
    }
}

// The order and direction of every character of a line, as the runs give
// them, against the fribidi program (GNU FriBiDi's own command line): its
// visual-to-logical map and its levels, on the lines that break
// implementations of the Bidirectional Algorithm. Marks are left out:
// fribidi reverses them with their base, HarfBuzz keeps them in its
// cluster.
TEST(Runs, OrderCharactersAsTheFribidiProgram) {
    // Each line in a paragraph of the direction of its first strong
    // character, then set left to right, then set right to left
    // (--direction ltr, rtl).
    const struct {
        hb_direction_t paragraph;
        const char* option;
    } paragraphs[] = {{HB_DIRECTION_INVALID, "--wltr"}, {HB_DIRECTION_LTR, "--ltr"}, {HB_DIRECTION_RTL, "--rtl"}};
    const std::string shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // שלום
    const std::string salam = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";   // سلام
    const std::string arabic_123 = "\xd9\xa1\xd9\xa2\xd9\xa3";        // ١٢٣
    const std::vector<std::string> lines = {
        "abc " + shalom + " 12  ",                 // trailing spaces back to the paragraph's level
        "  " + shalom + "  ",                      // a right-to-left paragraph's spaces on both sides
        shalom + " abc 12",                        // Latin and a number in right-to-left text
        "\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa: 3.14",  // a number with its separator
        "1 + 2 = " + shalom,                       // numbers and operators before right-to-left text
        shalom + " (abc) 3.14 " + shalom + "  ",   // a bracket pair around Latin
        "a (b " + shalom + ") c",                  // a bracket pair that closes after right-to-left text
        shalom + " [abc (def)] ghi",               // nested pairs
        "(" + shalom + ")",                        // a pair around right-to-left text alone
        shalom + " (abc",                          // a bracket without its pair
        arabic_123 + " " + salam + " 456",         // Arabic-Indic digits and European ones
        salam + " (123) ok!",
        "abc\t" + shalom + "\t12",                  // tabs: segment separators
        "abc def 12",                              // plain ASCII, which a right-to-left paragraph reorders
    };
    for (const auto& [paragraph, option] : paragraphs) {
    for (const std::string& line : lines) {
        RunResult fribidi =
            run_command({"fribidi", option, "--nopad", "--nobreak", "--vtol", "--levels", "--novisual"}, line);
        ASSERT_EQ(fribidi.status, 0) << fribidi.err;
        std::istringstream said(fribidi.out);
        std::string vtol_line;
        std::string levels_line;
        std::getline(said, vtol_line);
        std::getline(said, levels_line);
        std::vector<std::size_t> expected_order;
        std::vector<bool> expected_rtl;
        std::istringstream vtol(vtol_line);
        for (std::size_t k; vtol >> k;) expected_order.push_back(k);
        std::istringstream levels(levels_line);
        for (int level; levels >> level;) expected_rtl.push_back(level % 2 == 1);

        // The code point that begins at each byte of the line.
        std::vector<std::size_t> code_point_at(line.size() + 1);
        std::size_t count = 0;
        for (std::size_t i = 0; i < line.size(); ++count) {
            code_point_at[i] = count;
            next_code_point(line, i);
        }
        code_point_at[line.size()] = count;
        std::vector<TextRun> runs;
        RunSplitter().split(line, runs, paragraph, is_ascii(line));
        std::vector<std::size_t> order;
        std::vector<bool> rtl(count);
        for (const TextRun& run : runs) {
            const std::size_t first = code_point_at[run.start];
            const std::size_t last = code_point_at[run.end];
            const bool right_to_left = run.direction == HB_DIRECTION_RTL;
            for (std::size_t k = 0; k < last - first; ++k) {
                order.push_back(right_to_left ? last - 1 - k : first + k);
                rtl[first + k] = right_to_left;
            }
        }
        EXPECT_EQ(order, expected_order) << option << " " << line;
        EXPECT_EQ(rtl, expected_rtl) << option << " " << line;
    }
    }
}

// Runs by script as the anchors cut them: a mark stays with its base
// whatever its own script, a character of several scripts stays in a run
// of one of them, a closing bracket goes with its opening one.
TEST(Runs, KeepMarksBracketsAndSharedCharactersWithTheirRun) {
    const struct {
        const char* what;
        std::string line;
        std::vector<std::pair<std::string, hb_script_t>> runs;  // in logical order, left to right here
    } cases[] = {
        {"a Cyrillic titlo on a Greek letter", "\xce\xa0\xd2\x83", {{"\xce\xa0\xd2\x83", HB_SCRIPT_GREEK}}},
        {"a Kaithi anusvara on a Devanagari digit", "\xe0\xa5\xab\xf0\x91\x82\x81",
         {{"\xe0\xa5\xab\xf0\x91\x82\x81", HB_SCRIPT_DEVANAGARI}}},
        {"a Devanagari digit in Kaithi text", "\xf0\x91\x82\x8d\xf0\x91\x82\x8e\xe0\xa5\xab",
         {{"\xf0\x91\x82\x8d\xf0\x91\x82\x8e\xe0\xa5\xab", HB_SCRIPT_KAITHI}}},
        {"a Devanagari digit in Latin text", "ab\xe0\xa5\xab", {{"ab", HB_SCRIPT_LATIN}, {"\xe0\xa5\xab", HB_SCRIPT_DEVANAGARI}}},
        {"a mark that begins the line", "\xcc\x81" "ab", {{"\xcc\x81" "ab", HB_SCRIPT_LATIN}}},
        {"CJK in brackets in Latin text", "Hi (\xe6\x97\xa5\xe6\x9c\xac) ok",
         {{"Hi (", HB_SCRIPT_LATIN}, {"\xe6\x97\xa5\xe6\x9c\xac", HB_SCRIPT_HAN}, {") ok", HB_SCRIPT_LATIN}}},
        {"nested brackets", "a [\xe6\x97\xa5 (\xce\xb1) \xe6\x9c\xac] b",
         {{"a [", HB_SCRIPT_LATIN}, {"\xe6\x97\xa5 (", HB_SCRIPT_HAN}, {"\xce\xb1", HB_SCRIPT_GREEK},
          {") \xe6\x9c\xac", HB_SCRIPT_HAN}, {"] b", HB_SCRIPT_LATIN}}},
        {"a closing bracket without its pair", "\xe6\x97\xa5) a", {{"\xe6\x97\xa5) ", HB_SCRIPT_HAN}, {"a", HB_SCRIPT_LATIN}}},
        // Guillemets pair as brackets do, though Bidi_Paired_Bracket
        // leaves them out: the comma after goes with the closing one.
        {"guillemets around Latin after CJK", "\xe6\x97\xa5\xc2\xab" "ab\xc2\xbb, c",
         {{"\xe6\x97\xa5\xc2\xab", HB_SCRIPT_HAN}, {"ab", HB_SCRIPT_LATIN}, {"\xc2\xbb, ", HB_SCRIPT_HAN}, {"c", HB_SCRIPT_LATIN}}},
        // A closing bracket whose opening one is not open closes every
        // pair open before it: "]" closes nothing after "(" is closed so.
        {"a closing bracket closes the pairs below it", "a (\xe6\x97\xa5\xe2\x80\x9d ab] \xe6\x97\xa5)",
         {{"a (", HB_SCRIPT_LATIN}, {"\xe6\x97\xa5\xe2\x80\x9d ", HB_SCRIPT_HAN}, {"ab] ", HB_SCRIPT_LATIN},
          {"\xe6\x97\xa5)", HB_SCRIPT_HAN}}},
        {"one script", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", {{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", HB_SCRIPT_HAN}}},
    };
    RunSplitter splitter;
    for (const auto& c : cases) {
        std::vector<TextRun> runs;
        splitter.split(c.line, runs, HB_DIRECTION_INVALID, is_ascii(c.line));
        std::vector<std::pair<std::string, hb_script_t>> got;
        for (const TextRun& run : runs) got.emplace_back(c.line.substr(run.start, run.end - run.start), run.script);
        EXPECT_EQ(got, c.runs) << c.what;
    }
}

// More than 30 marks in a row are cut into pieces of at most 30, before
// the 31st; the pieces of a right-to-left run stand right to left. Real
// text is left as it is.
TEST(Runs, LongMarkSequencesAreCutAfterThirty) {
    const auto marks = [](const std::string& mark, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += mark;
        return s;
    };
    const std::string acute = "\xcc\x81";
    const std::string qamats = "\xd6\xb8";  // a Hebrew point
    const std::string shin = "\xd7\xa9";
    const struct {
        std::string line;
        std::vector<std::string> pieces;  // in visual order
    } cases[] = {
        {"a" + marks(acute, 30) + "b", {"a" + marks(acute, 30) + "b"}},
        {"a" + marks(acute, 31), {"a" + marks(acute, 30), acute}},
        {"x a" + marks(acute, 65) + " y", {"x a" + marks(acute, 30), marks(acute, 30), marks(acute, 5) + " y"}},
        {shin + marks(qamats, 61), {qamats, marks(qamats, 30), shin + marks(qamats, 30)}},
    };
    RunSplitter splitter;
    for (const auto& c : cases) {
        std::vector<TextRun> runs;
        splitter.split(c.line, runs, HB_DIRECTION_INVALID, is_ascii(c.line));
        cut_long_mark_sequences(c.line, runs, is_ascii(c.line));
        std::vector<std::string> pieces;
        for (const TextRun& run : runs) pieces.push_back(c.line.substr(run.start, run.end - run.start));
        EXPECT_EQ(pieces, c.pieces) << c.line.size();
    }
}

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kCjk = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One run of a line as the reference shapes it, in visual order.
struct Run {
    std::string text;
    std::string direction;
    std::string script = "";
    std::string language = "";
    std::string before = "";  // the line's text before the run and after it: its context
    std::string after = "";
};

struct LinesCase {
    const char* name;
    std::string font;
    std::string text;
    std::vector<std::string> options;  // besides --text and --text-file
    std::vector<std::vector<Run>> lines;
    std::string vertical = "";
    const char* char_offset = "0";
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

std::string spec_of(const LinesCase& c) {
    std::string spec = "{\"text\": " + json_string(c.text) + ", \"vertical\": " + json_string(c.vertical) +
                       ", \"lines\": [";
    for (std::size_t l = 0; l < c.lines.size(); ++l) {
        spec += l ? ", [" : "[";
        for (std::size_t r = 0; r < c.lines[l].size(); ++r) {
            const Run& run = c.lines[l][r];
            spec += std::string(r ? ", " : "") + "{\"text\": " + json_string(run.text) +
                    ", \"direction\": " + json_string(run.direction) + ", \"script\": " + json_string(run.script) +
                    ", \"language\": " + json_string(run.language) + ", \"before\": " + json_string(run.before) +
                    ", \"after\": " + json_string(run.after) + "}";
        }
        spec += "]";
    }
    return spec + "]}";
}

class TextLines : public testing::TestWithParam<LinesCase> {};

TEST_P(TextLines, MatchHbShapeRunByRun) {
    const LinesCase& c = GetParam();
    RunResult expected = run_command(
        {"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/runs_scene.py", c.font, c.char_offset, spec_of(c)});
    ASSERT_EQ(expected.status, 0) << expected.err;
    TempFile text(Bytes(c.text.begin(), c.text.end()));
    std::vector<std::string> args{"--text", "--keep-overlaps", "--text-file", text.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {c.font, c.char_offset});
    RunResult r = run_zelk(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected.out);
}

const std::string kShalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // שלום
const std::string kSalam = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";   // سلام

INSTANTIATE_TEST_SUITE_P(
    Texts, TextLines,
    testing::Values(
        // Lines end at CRLF, LF and U+2028; an empty line still moves down.
        LinesCase{"LinesWithAnEmptyOneAndCrLf", kSans, "Hello\r\n\r\nWorld\nA\xe2\x80\xa8" "B",
                  {},
                  {{{"Hello", "ltr"}}, {}, {{"World", "ltr"}}, {{"A", "ltr"}}, {{"B", "ltr"}}},
                  "", "0.05"},
        // Latin, then Hebrew: a left-to-right paragraph; the space goes
        // with the Latin before it.
        LinesCase{"LatinThenHebrew", kSans, "Hello " + kShalom, {},
                  {{{"Hello ", "ltr", "Latn", "", "", kShalom}, {kShalom, "rtl", "Hebr", "", "Hello ", ""}}}},
        // Hebrew, then Latin: a right-to-left paragraph; the Latin word
        // stands left of the Hebrew one.
        LinesCase{"HebrewThenLatin", kSans, kShalom + " Hello", {},
                  {{{"Hello", "ltr", "Latn", "", kShalom + " ", ""},
                    {kShalom + " ", "rtl", "Hebr", "", "", "Hello"}}}},
        LinesCase{"LatinThenArabic", kSans, "ok " + kSalam, {},
                  {{{"ok ", "ltr", "Latn", "", "", kSalam}, {kSalam, "rtl", "Arab", "", "ok ", ""}}}},
        LinesCase{"ArabicThenLatin", kSans, kSalam + " ok", {},
                  {{{"ok", "ltr", "Latn", "", kSalam + " ", ""}, {kSalam + " ", "rtl", "Arab", "", "", "ok"}}}},
        // A Cyrillic mark on a Greek letter is shaped with it, and CJK in
        // brackets in Latin text closes in Latin.
        LinesCase{"AMarkStaysWithItsBase", kSans, "\xce\xa0\xd2\x83", {},
                  {{{"\xce\xa0\xd2\x83", "ltr", "Grek"}}}, "", "0.1"},
        LinesCase{"BracketsCloseInTheScriptTheyOpenIn", kCjk, "Hi (\xe6\x97\xa5\xe6\x9c\xac) ok", {},
                  {{{"Hi (", "ltr", "Latn", "", "", "\xe6\x97\xa5\xe6\x9c\xac) ok"},
                    {"\xe6\x97\xa5\xe6\x9c\xac", "ltr", "Hani", "", "Hi (", ") ok"},
                    {") ok", "ltr", "Latn", "", "Hi (\xe6\x97\xa5\xe6\x9c\xac", ""}}}},
        // The language picks Serbian letter forms, and Turkish keeps f and
        // i apart.
        LinesCase{"SerbianLetterForms", kSans, "\xd0\xb1\xd0\xb3\xd0\xb4", {"--language", "sr"},
                  {{{"\xd0\xb1\xd0\xb3\xd0\xb4", "ltr", "", "sr"}}}},
        LinesCase{"TurkishWithoutTheFiLigature", kSerif, "fi", {"--language", "tr", "--script", "Latn"},
                  {{{"fi", "ltr", "Latn", "tr"}}}},
        // Vertical lines of CJK, top to bottom, the second left of the
        // first; the char offset goes down the line.
        LinesCase{"VerticalCjk", kCjk, "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\n\xe6\x97\xa5\xe6\x9c\xac",
                  {"--direction", "ttb"},
                  {{{"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", "ttb"}}, {{"\xe6\x97\xa5\xe6\x9c\xac", "ttb"}}},
                  "ttb", "0.1"},
        // Bottom to top: the pen and the char offset go up.
        LinesCase{"VerticalBottomToTop", kCjk, "\xe4\xb8\xad\xe6\x96\x87\n\xe5\xad\x97", {"--direction", "btt"},
                  {{{"\xe4\xb8\xad\xe6\x96\x87", "btt"}}, {{"\xe5\xad\x97", "btt"}}}, "btt", "0.1"},
        // --direction rtl sets a right-to-left paragraph: its Latin words
        // still read left to right.
        LinesCase{"LatinSetRightToLeft", kSans, "abc", {"--direction", "rtl"}, {{{"abc", "ltr", "Latn"}}}},
        // 3,000 letters with an offset: the last one stands where whole
        // font units and 3,000 offsets put it, converted once.
        LinesCase{"ALongLetterSpacedLine", kSans, std::string(3000, 'a'), {}, {{{std::string(3000, 'a'), "ltr"}}},
                  "", "0.1"}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

}  // namespace
