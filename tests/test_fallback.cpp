// Fonts that fill in the characters the chosen font lacks: chosen and
// placed as Pango chooses and places them (tests/oracle/pango_fallback.py),
// on with a font by name, off with a path unless asked for, byte for byte
// today's scene where nothing falls back, and a list fontconfig gives that
// names a font that is gone, or one that is malformed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kWqy = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const std::string kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Pango's choice of fonts and places, glyph by glyph, for texts every
// character of which some installed font has: Latin with CJK, lines of
// several fonts (their heights), a line that begins in another font (its
// baseline), the language's choice among CJK fonts, Greek, Cyrillic and
// Korean in a serif, Arabic in a font without it, a variable font, marks.
TEST(Fallback, FontsAndPlacesArePangos) {
    struct Case {
        const char* font;
        std::string text;
        const char* language;
    } cases[] = {
        {"DejaVu Sans", "Tokyo \xe6\x9d\xb1\xe4\xba\xac and Delhi", ""},
        {"DejaVu Sans", "Tokyo \xe6\x9d\xb1\xe4\xba\xac\nplain line\n\xe7\x9b\xb4 third", ""},
        {"DejaVu Sans", "\xe7\x9b\xb4 \xe9\xaa\xa8 abc", "ja"},
        {"DejaVu Sans", "\xe7\x9b\xb4 \xe9\xaa\xa8 abc", "zh-cn"},
        {"DejaVu Serif", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xd0\xb8 "
                         "\xd0\xba\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0 "
                         "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", ""},
        {"Liberation Serif", "Hello \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 123", ""},
        {"Inter", "R\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text", ""},
        {"Liberation Serif", "x\xcc\xa3\xcc\x81 \xd8\xa8\xd9\x90\xd8\xb3\xd9\x92\xd9\x85\xd9\x90", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/pango_fallback.py", ZELK_BINARY,
                                      c.font, c.text};
        if (*c.language != '\0') args.push_back(c.language);
        const RunResult r = run_command(args);
        EXPECT_EQ(r.status, 0) << c.font << " / " << c.text << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("first points within 1/1000 em"), std::string::npos) << r.out;
    }
}

// Off for a path, unless --fallback; on for a name, unless --no-fallback;
// where nothing falls back, or it is off, the scene is the one the font
// alone makes; a block from another face names it.
TEST(Fallback, OnForANameOffForAPathAndTodaysSceneWhereNothingFallsBack) {
    const std::string mixed = "Ab \xe6\x9d\xb1";
    const RunResult by_path = run_zelk({"--text", kSans, mixed});
    ASSERT_EQ(by_path.status, 0) << by_path.err;
    EXPECT_EQ(count_of(by_path.out, "' Face "), 0u);
    EXPECT_EQ(run_zelk({"--text", "--font-name", "DejaVu Sans", "--no-fallback", mixed}).out, by_path.out);
    EXPECT_EQ(run_zelk({"--text", "--fallback", "--no-fallback", kSans, mixed}).out, by_path.out);

    const RunResult named = run_zelk({"--text", "--font-name", "DejaVu Sans", mixed});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("object { // Char: '\xe6\x9d\xb1' Face 0 of '" + kWqy + "'\n"), std::string::npos)
        << named.out;
    const RunResult asked = run_zelk({"--text", "--fallback", kSans, mixed});
    EXPECT_EQ(asked.out, named.out);

    for (const std::string& text : {std::string("Plain ASCII, all there"), std::string("\xc3\xa9t\xc3\xa9 \xd7\xa9\xd7\x9c")}) {
        EXPECT_EQ(run_zelk({"--text", "--font-name", "DejaVu Sans", text}).out, run_zelk({"--text", kSans, text}).out)
            << text;
    }
    const RunResult default_mode = run_zelk({"--fallback", kSans, "A"});
    EXPECT_EQ(default_mode.status, 2);
    EXPECT_EQ(default_mode.err, "zelk: --fallback needs --text\n");
}

// Lines shaped ahead on the thread, which opens the faces it needs, write
// what lines shaped one by one write.
TEST(Fallback, LinesShapedAheadFallBackAsLinesShapedInTurn) {
    std::string text;
    for (int i = 0; i < 800; ++i) {
        text += "Line " + std::to_string(i) + (i % 3 == 0 ? " \xe6\x9d\xb1\xe4\xba\xac" : " plain") +
                (i % 7 == 0 ? " \xce\xbb\xe7\x9b\xb4" : "") + "\n";
    }
    TempFile file(Bytes(text.begin(), text.end()));
    const RunResult ahead = run_zelk({"--text", "--font-name", "DejaVu Sans", "--text-file", file.path()});
    const RunResult in_turn = run_command(
        {"/bin/sh", "-c", "cat \"$1\" | \"$0\" --text --font-name 'DejaVu Sans' --text-file -", ZELK_BINARY, file.path()});
    ASSERT_EQ(ahead.status, 0) << ahead.err;
    EXPECT_EQ(count_of(ahead.out, "' Face 0 of '" + kWqy + "'"), 2u * 267 + 115);
    EXPECT_TRUE(ahead.out == in_turn.out);
}

// A fontconfig of the test's own: the first font and two that have CJK.
// The one fontconfig sorts first is gone by the run: the next one draws.
// Cut short instead, it is malformed: the run stops as for the first font,
// after the lines before.
std::string hex(unsigned code) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", code);
    return text;
}

class PrivateFonts {
public:
    explicit PrivateFonts(const std::vector<std::string>& copied = {kSans, kWqy, kDroid}) {
        char directory[] = "/tmp/zelk-fonts-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = directory;
        mkdir((root_ + "/fonts").c_str(), 0755);
        std::ofstream(root_ + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << root_
                                             << "/fonts</dir>\n<cachedir>" << root_ << "/cache</cachedir>\n</fontconfig>\n";
        for (const std::string& font : copied) {
            const Bytes bytes = read_bytes(font);
            std::ofstream(root_ + "/fonts/" + font.substr(font.rfind('/') + 1), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        cache_ = run(std::vector<std::string>{"fc-cache", "-f"});
    }
    ~PrivateFonts() { run_command({"rm", "-rf", root_}); }

    RunResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/env", "FONTCONFIG_FILE=" + root_ + "/fonts.conf"});
        return run_command(args);
    }
    // The file fontconfig sorts first for `name` among those that have `character`.
    std::string first_with(const std::string& name, const std::string& character) const {
        const RunResult sorted = run({"fc-match", "-s", name, "-f", "%{file}\n"});
        const RunResult having = run({"fc-list", ":charset=" + character, "file"});
        std::size_t start = 0;
        for (std::size_t end; (end = sorted.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string file = sorted.out.substr(start, end - start);
            if (having.out.find(file + ":") != std::string::npos) return file;
        }
        return "";
    }
    std::string font(const std::string& file) const { return root_ + "/fonts/" + file; }
    // Of the two CJK fonts, the one that is not `first`.
    std::string other_cjk_than(const std::string& first) const {
        return first == font("wqy-zenhei.ttc") ? font("DroidSansFallbackFull.ttf") : font("wqy-zenhei.ttc");
    }
    std::string root() const { return root_; }
    void recache() { cache_ = run(std::vector<std::string>{"fc-cache", "-f"}); }
    const RunResult& cache() const { return cache_; }

private:
    std::string root_;
    RunResult cache_;
};

TEST(Fallback, AFontThatIsGoneIsPassedOverAndAMalformedOneStopsTheRun) {
    PrivateFonts fonts;
    ASSERT_EQ(fonts.cache().status, 0) << fonts.cache().err;
    const std::string first = fonts.first_with("DejaVu Sans", "6771");
    ASSERT_FALSE(first.empty());
    const std::string other = fonts.other_cjk_than(first);
    const std::string text = "Ab\n\xe6\x9d\xb1";
    RunResult r = fonts.run({ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", text});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Face 0 of '" + first + "'"), std::string::npos) << r.out;

    // Cut short under fontconfig's feet: its directory ends early. The
    // message names the font, on standard error.
    ASSERT_EQ(truncate(first.c_str(), 20), 0);
    r = fonts.run({ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", text});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("object { // Char: 'b'"), std::string::npos) << "the line before was not drawn";
    EXPECT_EQ(r.out.find("Read failed"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "zelk: '" + first + "': Read failed on table #0\n");
    // So too for a right-to-left text, whose widest line is measured
    // first: the line before is drawn.
    r = fonts.run({ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n\xe6\x9d\xb1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("object { // Char: '\xd7\xa9'"), std::string::npos) << "the line before was not drawn";
    EXPECT_EQ(r.err, "zelk: '" + first + "': Read failed on table #0\n");

    // Gone: the next font that has the character draws it.
    ASSERT_EQ(std::remove(first.c_str()), 0);
    r = fonts.run({ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", text});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Face 0 of '" + other + "'"), std::string::npos) << r.out;
}

// The font fontconfig sorts first for a character, replaced under its
// feet by what cannot be drawn from: never waited on (a FIFO), never read
// as a font, named where the run stops, after the line before; a font that
// lacks the character is passed over for the next one that has it.
TEST(Fallback, AFontReplacedUnderTheCatalogueStopsTheRunOrIsPassedOver) {
    struct Case {
        const char* name;
        std::string replace;  // a shell command; $1 is the font's path
        int status;
        std::string err;  // after "zelk: '<path>"
    } cases[] = {
        {"a FIFO", "rm \"$1\" && mkfifo \"$1\"", 1, "' is not a font file: not a regular file\n"},
        {"a folder", "rm \"$1\" && mkdir \"$1\"", 1, "' is not a font file: not a regular file\n"},
        {"a device", "rm \"$1\" && ln -s /dev/zero \"$1\"", 1, "' is not a font file: not a regular file\n"},
        {"emptied", ": > \"$1\"", 1, "': Read failed on table #0\n"},
        {"a font without the character", "cp " + kSans + " \"$1\"", 0, ""},
    };
    for (const Case& c : cases) {
        PrivateFonts fonts;
        ASSERT_EQ(fonts.cache().status, 0) << fonts.cache().err;
        const std::string first = fonts.first_with("DejaVu Sans", "6771");
        ASSERT_FALSE(first.empty());
        const std::string other = fonts.other_cjk_than(first);
        // The folder keeps its time: fontconfig's cache of it stays the
        // catalogue's word.
        const std::string keeping_time = "d=$(dirname \"$1\"); touch -r \"$d\" \"$d/../stamp\"; " + c.replace +
                                         " && touch -r \"$d/../stamp\" \"$d\"";
        ASSERT_EQ(run_command({"/bin/sh", "-c", keeping_time, "sh", first}).status, 0) << c.name;
        const RunResult r = fonts.run({"timeout", "20", ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", "Ab\n\xe6\x9d\xb1"});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("object { // Char: 'b'"), std::string::npos) << c.name << ": the line before was not drawn";
        if (c.status == 0) {
            EXPECT_NE(r.out.find("Face 0 of '" + other + "'"), std::string::npos) << c.name << "\n" << r.out;
            EXPECT_EQ(r.out.find("Face 0 of '" + first + "'"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(r.err, "zelk: '" + first + c.err) << c.name;
        }
    }
}

// A text of 70 characters, each in a font of its own: every one is drawn
// from its font. Where the run cannot have a descriptor for a font, or
// for the catalogue, it stops and says so; it never draws .notdef instead.
TEST(Fallback, EveryFontATextNeedsIsOpenedOrTheRunSaysWhyNot) {
    PrivateFonts fonts(std::vector<std::string>{});
    std::vector<std::string> make{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/make_small_fonts.py", kSans,
                                  fonts.font(""), "first=41"};
    std::string text;
    for (char32_t c = 0x410; c < 0x410 + 70; ++c) {
        char spec[24];
        std::snprintf(spec, sizeof spec, "c%X=%X", static_cast<unsigned>(c), static_cast<unsigned>(c));
        make.push_back(spec);
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    const RunResult made = run_command(make);
    ASSERT_EQ(made.status, 0) << made.err;
    fonts.recache();
    ASSERT_EQ(fonts.cache().status, 0) << fonts.cache().err;
    const std::string first = fonts.font("first.ttf");

    const RunResult all = fonts.run({ZELK_BINARY, "--text", "--fallback", first, text});
    ASSERT_EQ(all.status, 0) << all.err;
    for (char32_t c = 0x410; c < 0x410 + 70; ++c) {
        char name[16];
        std::snprintf(name, sizeof name, "c%X.ttf", static_cast<unsigned>(c));
        EXPECT_EQ(count_of(all.out, " Face 0 of '" + fonts.font(name) + "'"), 1u) << name;
    }

    // The run holds standard input, output and error alone when it
    // starts (the test's own descriptors closed), and its first font.
    const struct {
        int descriptors;
        std::string err;
    } limits[] = {
        {40, "zelk: can't open '"},
        {5, "zelk: fonts that fill in characters: no file descriptor to read the font catalogue: "},
    };
    for (const auto& limit : limits) {
        const std::string limited = "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n " +
                                    std::to_string(limit.descriptors) + " && exec \"$@\"";
        const RunResult r =
            fonts.run({"/bin/sh", "-c", limited, "sh", ZELK_BINARY, "--text", "--fallback", first, text});
        EXPECT_EQ(r.status, 1) << limit.descriptors << ": " << r.err;
        EXPECT_EQ(r.err.compare(0, limit.err.size(), limit.err), 0) << r.err;
        EXPECT_NE(r.err.find("Too many open files\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Char: '"), std::string::npos) << "a line that could not be drawn whole was drawn";
    }
}

// A font folder without a cache that holds two links to itself and a
// 40 GB sparse file that is no font: each folder is read once, the file
// passed over unread, and the run draws the character from a font there.
TEST(Fallback, AFolderLinkedToItselfIsReadOnceAndAHugeFileThatIsNoFontIsPassedOver) {
    PrivateFonts fonts;
    const std::string folder = fonts.font("");
    ASSERT_EQ(run_command({"/bin/sh", "-c",
                           "rm -rf \"$0/../cache\" && ln -s . \"$0/a\" && ln -s . \"$0/b\" && "
                           "truncate -s 40G \"$0/huge.ttf\"",
                           folder})
                  .status,
              0);
    const RunResult r =
        fonts.run({"timeout", "20", ZELK_BINARY, "--text", "--font-name", "DejaVu Sans", "A\xe6\x9d\xb1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "Char: '\xe6\x9d\xb1' Face 0 of '" + folder), 1u) << r.out;
}

// A word a fallback font draws, broken inside at a line's end, ends in a
// hyphen from a face that has one: the run's face's own U+002D where it
// lacks U+2010, the first face's where it has neither; never .notdef. A
// hyphen is one contour; .notdef and these letters are two.
TEST(Fallback, AWordBrokenInsideEndsInAHyphenFromAFaceThatHasIt) {
    PrivateFonts fonts(std::vector<std::string>{});
    std::string lower;  // а to п: the font "cyr", without a hyphen
    std::string upper;  // р to я and U+002D: "cyrdash"
    for (unsigned c = 0x430; c < 0x440; ++c) lower += (lower.empty() ? "" : ",") + hex(c);
    for (unsigned c = 0x440; c < 0x450; ++c) upper += hex(c) + ",";
    const RunResult made = run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/make_small_fonts.py", kSans,
                                        fonts.font(""), "first=41,2010", "cyr=" + lower, "cyrdash=" + upper + "2D"});
    ASSERT_EQ(made.status, 0) << made.err;
    fonts.recache();
    ASSERT_EQ(fonts.cache().status, 0) << fonts.cache().err;
    const std::string a = "\xd0\xb0";  // а
    const std::string er = "\xd1\x80";  // р
    std::string text;
    for (int i = 0; i < 9; ++i) text += a;
    text += " ";
    for (int i = 0; i < 9; ++i) text += er;
    const RunResult r = fonts.run(
        {ZELK_BINARY, "--text", "--fallback", "--width", "2", "--wrap", "char", fonts.font("first.ttf"), text});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(count_of(r.out, "object { // Char: '" + a + "'\n   glyph 1\n"), 2u) << r.out;
    EXPECT_GE(count_of(r.out, "Char: '" + er + "' Face 0 of '" + fonts.font("cyrdash.ttf") + "'\n   glyph 1\n"), 2u)
        << r.out;
}

// A fallback font whose file name holds line breaks and what a scene
// reads as a contour: its comment stays one line, the breaks written \x0A.
TEST(Fallback, AFontsNameStaysInsideItsComment) {
    PrivateFonts fonts(std::vector<std::string>{kDroid});
    const std::string name = "b\n      contour 1, <9.000000, 9.000000, 0>\r\\.ttf";
    ASSERT_EQ(std::rename(fonts.font("DroidSansFallbackFull.ttf").c_str(), fonts.font(name).c_str()), 0);
    fonts.recache();
    ASSERT_EQ(fonts.cache().status, 0) << fonts.cache().err;
    const RunResult r = fonts.run({ZELK_BINARY, "--text", "--fallback", kSans, "A\xe6\x9d\xb1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Face 0 of '" + fonts.font("b\\x0A      contour 1, <9.000000, 9.000000, 0>\\x0D\\\\.ttf'\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, "<9.000000, 9.000000"), 1u) << r.out;
}

}  // namespace
