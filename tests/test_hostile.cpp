// Hostile counts in files of a few hundred bytes: each run ends quickly,
// stays small in memory and prints only what its input says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/standard_output.h"
#include "cli/character_layout.h"
#include "font/font.h"
#include "font_builder.h"
#include "output/scene.h"
#include "process.h"

namespace {

std::size_t font_size(const TempFile& file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

std::string all_bytes() {
    std::string s;
    for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

// A font whose every character maps through `cmap` to the one glyph `glyf`
// holds, with the given numGlyphs and loca.
Bytes font_with(unsigned numGlyphs, const Bytes& cmap, const std::vector<uint32_t>& offsets, const Bytes& glyf) {
    return FontBuilder()
        .table("head", head_table(1000, 1))
        .table("maxp", maxp_table(numGlyphs))
        .table("cmap", cmap)
        .table("loca", loca_table(offsets, true))
        .table("glyf", glyf)
        .build();
}

Bytes everything_to_glyph(unsigned glyph) {
    std::vector<std::pair<unsigned, unsigned>> map;
    for (unsigned c = 0; c < 256; ++c) map.emplace_back(c, glyph);
    return cmap_table({{1, 0, cmap_format0(map)}});
}

struct HostileCase {
    const char* name;
    Bytes font;
    int status;
    // What standard output holds behind the header line of a complete run,
    // or all it holds when the run fails.
    std::string out;
    std::string text = all_bytes();
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RunsQuicklyInLittleMemory) {
    const HostileCase& c = GetParam();
    ASSERT_LT(c.font.size(), 1200u);
    TempFile font(c.font);
    RunResult r = run_zelk({font.path(), c.text});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    EXPECT_LT(r.seconds, 1.0);
    EXPECT_LT(r.max_rss_kb, 200 * 1024);
    std::string out = r.out;
    if (c.status == 0) {
        const std::string header = "// Font: '" + font.path() + "'\n";
        ASSERT_EQ(out.substr(0, header.size()), header);
        out.erase(0, header.size());
    }
    // The outputs can be megabytes: report where they part, not them.
    const auto parted = std::mismatch(out.begin(), out.end(), c.out.begin(), c.out.end());
    EXPECT_TRUE(out == c.out) << "output parts from the expected at byte " << (parted.first - out.begin())
                              << ": \"" << out.substr(static_cast<std::size_t>(parted.first - out.begin()), 60)
                              << "\"";
}

HostileCase many_glyphs() {
    // numGlyphs 65535 and a loca of two entries: every glyph but glyph 0
    // lacks its offsets, and glyph 254 is asked for by every character.
    return {"NumGlyphs65535", font_with(65535, everything_to_glyph(254), {0, 4}, Bytes(4, 0)),
            0, "object {\n   }\n"};
}

HostileCase many_contours() {
    RawGlyph g(32767);
    g.endPtsOfContours = {0, 1, 2};  // and the file ends
    Bytes glyph = raw_glyph(g);
    return {"NumberOfContours32767",
            font_with(1, everything_to_glyph(0), {0, 0x10000}, glyph), 0,
            "object {\n   }\n"};
}

HostileCase many_points_cut_short() {
    RawGlyph g(1);
    g.endPtsOfContours = {65534};
    g.flags = {0x01, 0x01};  // and the file ends
    return {"PointCount65535CutShort",
            font_with(1, everything_to_glyph(0), {0, 0x20000}, raw_glyph(g)), 0,
            "object {\n   }\n"};
}

// The contour line and points of points_at_origin_glyph(65535): six points
// on the contour's first line, then 13105 lines of five, then the last four.
std::string contour_at_origin_65535() {
#define O "<0.000000, 0.000000, 0>"
    std::string contour = "      contour 65535, " O ", " O ", " O ", " O ", " O ", " O ", \n";
    for (int line = 0; line < 13105; ++line) contour += O ", " O ", " O ", " O ", " O ", \n";
    contour += O ", " O ", " O ", " O "\n";
#undef O
    return contour;
}

HostileCase many_points_whole() {
    // 65535 points at the origin from 512 bytes of repeated flags: a real
    // glyph, printed twice.
    const std::string contour = contour_at_origin_65535();
    return {"PointCount65535Whole", font_with(1, everything_to_glyph(0), {0, 0x20000}, points_at_origin_glyph(65535)), 0,
            "object {\n"
            "object { // Char: 'a'\n   glyph 1\n" + contour + "   }\n+\n"
            "object { // Char: 'b'\n   glyph 1\n" + contour + "   }\n"
            "   }\n",
            "ab"};
}

HostileCase many_segments() {
    Bytes format4 = ByteWriter().u16(4).u16(0).u16(0).u16(0xFFFE).u16(0).u16(0).u16(0).zeros(100).data();
    return {"Format4SegCount32767",
            font_with(1, cmap_table({{3, 1, format4}}), {0, 4}, Bytes(4, 0)), 0,
            "object {\n   }\n"};
}

HostileCase many_tables() {
    Bytes directory = FontBuilder().table("pad ", {}).table("pad ", {}).num_tables(65535).build();
    directory.resize(300);  // 18 whole entries, then part of the 19th
    return {"Directory65535", directory, 255, "Read failed on table #18\n"};
}

INSTANTIATE_TEST_SUITE_P(Counts, Hostile,
                         testing::Values(many_glyphs(), many_contours(), many_points_cut_short(),
                                         many_points_whole(), many_segments(), many_tables()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Memory bounded by the work, not by repetition: a small font can make
// every character a glyph of 65,535 points, or make every glyph's data a
// half-megabyte stretch of the file overlapping the next glyph's. The run
// keeps a fixed budget of glyphs and blocks, and the file's bytes once.
TEST(Bounds, OneHugeGlyphForEveryCodeIsNotKeptOncePerCode) {
    TempFile font(font_with(1, everything_to_glyph(0), {0, 0x20000}, points_at_origin_glyph(65535)));
    ASSERT_LT(font_size(font), 1000u);
    RunSetup setup;
    setup.only_count_output = true;
    const std::string glyph = "   glyph 1\n" + contour_at_origin_65535() + "   }\n";
    setup.needle = glyph.substr(0, 200);
    RunResult r = run_zelk({font.path(), all_bytes()}, setup);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.needles, 255u);
    // The header, the outer object, 255 blocks of the one glyph each
    // behind its character, and "+" between them.
    const std::size_t header = ("// Font: '" + font.path() + "'\n").size();
    const std::size_t block = std::string("object { // Char: 'c'\n").size() + glyph.size();
    EXPECT_EQ(r.out_size, header + 9 + 255 * block + 254 * 2 + 5);
    expect_peak_within(r, 64);
}

// What `run` writes on zelk's standard output, in this process.
template <typename Run>
std::string standard_output_of(Run run) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    char path[] = "/tmp/zelk-output-XXXXXX";
    const int file = mkstemp(path);
    if (saved < 0 || file < 0 || dup2(file, STDOUT_FILENO) < 0) return "(standard output not captured)";
    run();
    standard_output::flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buffer[65536];
    ssize_t n;
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(file);
    unlink(path);
    return out;
}

// A character whose block and glyph went to keep the budgets is fetched
// again, but its lookup's messages are not printed again: the reader would
// have served its glyph without a lookup. Every character here is looked up
// through a cmap format zelk does not read (a message) and drawn as the
// 65,535-point glyph 0; the glyph list holds four such glyphs, the block
// memo's 8 MB about five of their blocks, so of eleven, "a" is let go by
// both and fetched again at the end: the glyph list then holds it first.
TEST(Bounds, AGlyphFetchedAgainRepeatsNoMessage) {
    TempFile file(font_with(1, cmap_table({{3, 1, ByteWriter().u16(2).u16(6).u16(0).data()}}), {0, 0x20000},
                            points_at_origin_glyph(65535)));
    release_fonts();
    FontEntry* font = load_font(file.c_str());
    const std::string out = standard_output_of([&] {
        Scene scene(font->path, true);
        CharacterLayout(scene, font, 0.0f).place("abcdefghijka", 12);
        scene.finish();
    });
    ASSERT_NE(font->glyphs, nullptr);
    EXPECT_EQ(font->glyphs->character, 'a') << "the second a was not fetched again: the test shows nothing";
    EXPECT_EQ(count_of(out, "// Char: 'a'"), 2u);
    EXPECT_EQ(count_of(out, "Unsupported index mapping format: 2\n"), 11u)
        << "one message for each of the 11 characters, none for the second a";
    release_fonts();
}

// 288 stretches of 16 KiB, one glyph at the start of each of the first 255.
// Each glyph claims 65,535 bytes of instructions: cut short by loca at 16
// KiB, it is read on from a window of half a megabyte, which overlaps the
// next 31 glyphs'. Its flags begin 13 bytes into the fourth stretch behind
// it, on the low byte of that glyph's instruction length (0xFF: a repeated
// flag) and the byte after it, the repeat count, where `repeat` says.
// With one point (end point 0) and any repeat count, the glyph is
// malformed; with 65,535 points, repeat 254 and then repeated 0xFF flags
// (255 more points each), it is a whole glyph of 65,535 points, one x and
// one y byte each, taken from whatever stretch follows.
Bytes overlapping_windows_font(unsigned last_end_point, uint8_t repeat) {
    constexpr std::size_t kStretch = 16384;
    Bytes glyf;
    for (int stretch = 0; stretch < 288; ++stretch) {
        Bytes piece = ByteWriter().i16(1).zeros(8).u16(last_end_point).u16(0xFFFF).u8(repeat).data();
        piece.resize(kStretch, 0xFF);
        glyf.insert(glyf.end(), piece.begin(), piece.end());
    }
    std::vector<uint32_t> offsets;
    for (uint32_t g = 0; g <= 255; ++g) offsets.push_back(g * kStretch);
    std::vector<std::pair<unsigned, unsigned>> map;
    for (unsigned c = 0; c < 256; ++c) map.emplace_back(c, c % 255);
    return font_with(255, cmap_table({{1, 0, cmap_format0(map)}}), offsets, glyf);
}

TEST(Bounds, OverlappingGlyphWindowsHoldTheFileOnce) {
    struct Case {
        const char* what;
        unsigned last_end_point;
        uint8_t repeat;
        std::size_t blocks;
        long megabytes;
    };
    for (const Case& c : {Case{"malformed glyphs", 0, 0xFF, 0, 64}, Case{"65,535-point glyphs", 65534, 254, 255, 128}}) {
        TempFile font(overlapping_windows_font(c.last_end_point, c.repeat));
        RunSetup setup;
        setup.only_count_output = true;
        setup.needle = "   glyph 1\n      contour 65535, ";
        RunResult r = run_zelk({font.path(), all_bytes()}, setup);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.needles, c.blocks) << c.what;
        expect_peak_within(r, c.megabytes);
    }
}

// Running out of memory anywhere ends the run with "Out of memory" and
// status 1, never with a signal: a long string of one font's letters, and
// glyphs of 65,535 points, under limits from the least under which zelk
// starts to ones under which it completes. (A glyph entry that cannot be
// allocated ends the run with status 1 alone, as the reader has always
// done: such runs are counted, not faulted.)
TEST(OutOfMemory, EndsTheDefaultModeWithItsMessage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than any limit tested";
    const std::string letters(3000, 'a');
    TempFile huge(font_with(1, everything_to_glyph(0), {0, 0x20000}, points_at_origin_glyph(65535)));
    const struct {
        std::vector<std::string> args;
        std::size_t step;
    } cases[] = {{{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", letters + "bcdefgh", "0.05"}, 16 * 1024},
                 {{huge.path(), "abcdef"}, 1024 * 1024}};
    for (const auto& c : cases) {
        const LimitSweep sweep = sweep_memory_limits(c.args, c.step);
        EXPECT_EQ(sweep.faults, std::vector<std::string>{}) << c.args[0];
        EXPECT_GT(sweep.out_of_memory, 0u) << c.args[0] << ": no limit was tight enough";
    }
}

}  // namespace
