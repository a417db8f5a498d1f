// The command line end to end: the built binary, its output streams and its
// exit status, on fonts that need no glyph data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>

#include "font_builder.h"
#include "process.h"

namespace {

const char kUsage[] =
    "usage: zelk *.ttf string [char offset]\n"
    "e.g.\n"
    "       zelk arialb.ttf Foo 0.1\n"
    "       zelk \\windows\\system\\times.ttf Foo\n";

std::string header(const std::string& path) { return "// Font: '" + path + "'\n"; }

TEST(Cli, WithoutAFontPathPrintsUsage) {
    RunResult r = run_zelk({});
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
}

// A font without glyph tables: every character yields no glyph, which shows
// the lines that frame the scene text on their own.
TEST(Cli, TheOuterObjectFramesStringsOfTwoOrMoreCharacters) {
    TempFile font(FontBuilder().build());
    const std::string h = header(font.path());
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{font.path()}, h},
        {{font.path(), ""}, h},
        {{font.path(), "A"}, h},
        {{font.path(), "ab"}, h + "object {\n   }\n"},
        {{font.path(), "abc"}, h + "object {\n   }\n"},
        {{font.path(), "abc", "0.5", "ignored", "also ignored"}, h + "object {\n   }\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_zelk(c.args);
        EXPECT_EQ(r.out, c.out) << c.args.size() << " arguments";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Cli, TheHeaderRepeatsThePathByteForByte) {
    TempFile font(FontBuilder().build());
    std::string odd = font.path() + " C:\\Fonts\\It's.TTF";
    ASSERT_EQ(std::rename(font.c_str(), odd.c_str()), 0);
    RunResult r = run_zelk({odd, "x"});
    std::rename(odd.c_str(), font.c_str());
    EXPECT_EQ(r.out, header(odd));
    EXPECT_EQ(r.status, 0);
}

TEST(Cli, AnUnopenableFontIsReportedOnStandardError) {
    const std::string missing = "/nonexistent/zelk/Missing.ttf";
    RunResult r = run_zelk({missing, "abc"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't open font file: '" + missing + "'\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Cli, ADirectoryCutShortIsReportedWithTheEntryIndex) {
    Bytes five_promised_three_whole = FontBuilder()
                                          .table("aaaa", {})
                                          .table("bbbb", {})
                                          .table("cccc", {})
                                          .table("dddd", {})
                                          .num_tables(5)
                                          .build();
    five_promised_three_whole.resize(12 + 16 * 3 + 10);  // half of the fourth entry
    TempFile cut(five_promised_three_whole);
    TempFile five_bytes(Bytes{0, 1, 0, 0, 0});
    TempFile empty(Bytes{});
    const char* tmp = std::getenv("TMPDIR");
    const std::string directory = tmp ? tmp : "/tmp";

    struct Case {
        std::string path;
        std::string out;
    } cases[] = {
        {cut.path(), "Read failed on table #3\n"},
        {five_bytes.path(), "Read failed on table #0\n"},
        {empty.path(), "Read failed on table #0\n"},
        {directory, "Read failed on table #0\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_zelk({c.path, "ab"});
        EXPECT_EQ(r.out, c.out) << c.path;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
    }
}

// Output that cannot be written is a failure, reported once on standard
// error with its reason, whatever was being written when it happened.
TEST(Cli, AFailedWriteOnStandardOutputEndsTheRunWithStatusOne) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string long_text(5000, 'a');  // far more than one buffer of scene text
    struct Case {
        const char* what;
        Stdout how;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"full disk, one glyph", Stdout::kDevFull, {dejavu, "hello"}, "No space left on device"},
        {"full disk, many glyphs", Stdout::kDevFull, {dejavu, long_text}, "No space left on device"},
        {"full disk, usage text", Stdout::kDevFull, {}, "No space left on device"},
        {"closed descriptor", Stdout::kClosed, {dejavu, "hello"}, "Bad file descriptor"},
        {"reader gone, SIGPIPE ignored", Stdout::kBrokenPipe, {dejavu, long_text}, "Broken pipe"},
    };
    for (const Case& c : cases) {
        RunResult r = run_zelk_writing_to(c.how, c.args);
        EXPECT_EQ(r.err, "Write failed on standard output: " + c.err + "\n") << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }

    // With SIGPIPE's default action, a closed pipe ends zelk as it ends cat.
    RunResult r = run_zelk_writing_to(Stdout::kBrokenPipeSignal, {dejavu, long_text});
    EXPECT_EQ(r.status, -SIGPIPE);
    EXPECT_EQ(r.err, "");
}

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCollection = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

TEST(Cli, WrongCommandLinesEndWithStatusTwoAndNoOutput) {
    TempFile single(SimpleFont{1000, false, {simple_glyph({{{0, 0}}})}, {}}.build());
    expect_refused({
        {{"--features", "-kern", kSans, "A"}, "zelk: --features needs --text\n"},
        {{"--variations", "wght=700", kSans, "A"}, "zelk: --variations needs --text\n"},
        {{"--keep-overlaps", kSans, "A"}, "zelk: --keep-overlaps needs --text\n"},
        {{"--index", "3", kCollection, "A"}, "zelk: --index 3: the collection '.*' holds 3 fonts, 0 to 2\n"},
        {{"--index", "1", single.path(), "A"}, "zelk: --index 1: '.*' is a single font, not a collection.*\n"},
        {{"--index", "one", kSans}, "zelk: --index needs a font number .*\n"},
        {{"--index"}, "zelk: option '--index' needs a value\n"},
        {{"--txt", kSans}, "zelk: unknown option '--txt' \\(see zelk --help\\)\n"},
        {{"--text=yes", kSans}, "zelk: option '--text' takes no value\n"},
        {{"--direction", "ttb", kSans}, "zelk: --direction needs --text\n"},
        {{"--text", "--direction", "up", kSans}, "zelk: --direction is ltr, rtl, ttb or btt, not 'up'\n"},
        {{"--text", "--script", "Arabic", kSans}, "zelk: --script needs an ISO 15924 script code .*, not 'Arabic'\n"},
        {{"--text", "--language", "en_US", kSans}, "zelk: --language needs a BCP 47 language tag .*, not 'en_US'\n"},
        {{"--text", "--language", "-sr", kSans}, "zelk: --language needs a BCP 47 language tag .*, not '-sr'\n"},
        {{"--text-file"}, "zelk: option '--text-file' needs a value\n"},
    });
}

TEST(Cli, OptionsComeBeforeTheFontPath) {
    // --help names every option; --version the version.
    RunResult help = run_zelk({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--text", "--text-file", "--features", "--variations", "--direction", "--script",
                               "--language", "--index", "--keep-overlaps", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    RunResult version = run_zelk({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zelk [0-9]+\\.[0-9]+\\.[0-9]+\n")));

    // "--" makes the next argument the font path.
    RunResult after = run_zelk({"--", kSans, "A"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, run_zelk({kSans, "A"}).out);
    // Options without a font path: the usage text, as without any argument.
    EXPECT_EQ(run_zelk({"--text"}).out, kUsage);
    EXPECT_EQ(run_zelk({"--text"}).status, 255);
    // --index 0 of a single font is the font itself; of a collection, its
    // first font.
    EXPECT_EQ(run_zelk({"--index", "0", kSans, "Ab"}).out, run_zelk({kSans, "Ab"}).out);
    RunResult first = run_zelk({"--index", "0", kCollection, "Ab"});
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.out.find("object { // Char: 'b'"), std::string::npos);
}

// zelk runs the zelk-text that lies beside it, and says why when it cannot:
// here a zelk-text that is no program at all.
TEST(Cli, TextModeThatCannotRunSaysWhy) {
    char directory[] = "/tmp/zelk-program-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string zelk = std::string(directory) + "/zelk";
    const std::string text = std::string(directory) + "/zelk-text";
    ASSERT_EQ(run_command({"cp", ZELK_BINARY, zelk}).status, 0);
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a program\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(chmod(text.c_str(), 0755), 0);
    RunResult r = run_command({zelk, "--text", kSans, "A"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zelk: can't run zelk-text: Exec format error\n");
    std::remove(text.c_str());
    std::remove(zelk.c_str());
    rmdir(directory);
}

// --text-file: the string is the file's bytes, exactly as the same bytes
// on the command line would be (a NUL byte, which no argument can hold, is
// a character like any other), with the char offset after the font path;
// "-" reads standard input; a file that cannot be read says why, status 1.
TEST(Cli, TheStringCanComeFromAFile) {
    const std::string bytes = "AVATAR\nzelk \xe9\xff";
    TempFile file(Bytes(bytes.begin(), bytes.end()));
    RunResult from_file = run_zelk({"--text-file", file.path(), kSans, "0.05"});
    RunResult from_argument = run_zelk({kSans, bytes, "0.05"});
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.out, from_argument.out);
    EXPECT_NE(from_file.out.find("object { // Char: 'z'"), std::string::npos);

    RunSetup piped;
    piped.input = bytes;
    RunResult from_input = run_zelk({"--text-file", "-", kSans, "0.05"}, piped);
    EXPECT_EQ(from_input.out, from_argument.out);

    const std::string with_nul("A\0A", 3);
    TempFile nul(Bytes(with_nul.begin(), with_nul.end()));
    RunResult three = run_zelk({"--text-file", nul.path(), kSans});
    EXPECT_EQ(three.status, 0);
    EXPECT_NE(three.out.find(std::string("object { // Char: '\0'\n", 22)), std::string::npos) << "a block for NUL";

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--text-file", "/nonexistent/words.txt", kSans},
                                                 std::vector<std::string>{"--text", "--text-file", "/", kSans}}) {
        RunResult r = run_zelk(args);
        EXPECT_EQ(r.status, 1) << args[args.size() - 2];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::regex_match(r.err, std::regex("zelk: can't read '" + args[args.size() - 2] + "': .+\n")))
            << r.err;
    }
}

}  // namespace
