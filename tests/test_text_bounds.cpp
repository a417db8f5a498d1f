// Text mode's cost bounded by its work: fonts and strings a few kilobytes
// long that would make a run keep every outline, repeat a cluster's text in
// every block, or assemble the same components again for every glyph.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

// `count` characters from U+4E00 on, each its own, in UTF-8.
std::string ideographs(unsigned count) {
    std::string text;
    for (unsigned c = 0x4E00; c < 0x4E00 + count; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// A font whose characters U+4E00 on map to glyph `first`, `first` + 1, ...
Bytes font_of(const std::vector<Bytes>& glyphs, unsigned first, unsigned characters) {
    const GlyfAndLoca gl = glyf_and_loca(glyphs);
    const unsigned delta = (first - 0x4E00u) & 0xFFFF;
    return FontBuilder()
        .table(
            "cmap",
            cmap_table({{3, 1, cmap_format4({{0x4E00, 0x4E00 + characters - 1, delta, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}))
        .table("glyf", gl.glyf)
        .table("head", head_table(1000, 1))
        .table("loca", loca_table(gl.offsets, true))
        .table("maxp", maxp_table(static_cast<unsigned>(glyphs.size())))
        .build();
}

// 1,000 composite glyphs, each one 65,535-point glyph moved by its own
// offset: every one a different block of some 1.6 MB, none of them kept
// beyond the memo's budget.
TEST(TextBounds, DistinctHugeGlyphsAreNotAllKept) {
    std::vector<Bytes> glyphs{{}, points_at_origin_glyph(65535)};
    for (int k = 0; k < 1000; ++k) glyphs.push_back(composite_glyph({{1, k + 1, 0}}));
    TempFile font(font_of(glyphs, 2, 1000));
    RunSetup setup;
    setup.only_count_output = true;
    setup.needle = "   glyph 1\n      contour 65535, ";
    RunResult r = run_zelk({"--text", font.path(), ideographs(1000)}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.needles, 1000u);
    // The last glyph's first point: moved by 1,000 units.
    EXPECT_NE(r.out.find("contour 65535, <0.001000, 0.000000, 0>"), std::string::npos);
    expect_peak_within(r, 128);
}

// A letter and 40,000 combining acutes: HarfBuzz's work on one cluster
// grows with the square of its marks, so the run is cut after every 30 of
// them (the Stream-Safe Text Format's bound): every mark is drawn, in
// time and output that grow with the text, each block's comment cut to 64
// bytes of its cluster's text. Before the cut this took 2.6 s.
TEST(TextBounds, AHugeClusterCostsLinearTime) {
    std::string text = "a";
    for (int i = 0; i < 40000; ++i) text += "\xcc\x81";
    RunSetup setup;
    setup.only_count_output = true;
    setup.needle = "object { // Char: '";
    RunResult r = run_zelk({"--text", kSans, text}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.needles, 40000u);  // "a" and its first acute make one glyph, "á"
    EXPECT_LT(r.out_size, std::size_t{64} << 20);
    EXPECT_LT(r.seconds, kSanitized ? 10.0 : 1.0);
    expect_peak_within(r, 128);
}

// 20,000 glyphs, each a component U that takes 65,282 component visits
// (255 components of 255 components of an empty glyph), and then a
// one-point glyph (even glyphs: each draws that point) or a glyph that is
// not in the font (odd glyphs: malformed). U is assembled once for the run.
TEST(TextBounds, SharedComponentsAreAssembledOncePerRun) {
    constexpr unsigned kGlyphs = 20000;
    const std::vector<ComponentRecord> to_empty(255, ComponentRecord{1});
    const std::vector<ComponentRecord> to_middle(255, ComponentRecord{2});
    std::vector<Bytes> glyphs{{}, {}, composite_glyph(to_empty), composite_glyph(to_middle), simple_glyph({{{7, 9}}})};
    for (unsigned k = 0; k < kGlyphs; ++k) {
        glyphs.push_back(composite_glyph({{3}, {k % 2 == 0 ? 4u : 0xFFFFu}}));
    }
    TempFile font(font_of(glyphs, 5, kGlyphs));
    RunSetup setup;
    setup.only_count_output = true;
    setup.needle = "   glyph 1\n      contour 1, <";
    RunResult r = run_zelk({"--text", font.path(), ideographs(kGlyphs)}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.needles, kGlyphs / 2);
    EXPECT_LT(r.seconds, kSanitized ? 20.0 : 5.0);
}

// Running out of memory anywhere in text mode, HarfBuzz and the loading of
// its libraries included, ends the run with "Out of memory" and status 1:
// shaped Latin with composite accents, and PostScript outlines drawn by
// HarfBuzz, under limits from the least under which zelk starts to ones
// under which text mode completes.
TEST(OutOfMemory, EndsTextModeWithItsMessage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than any limit tested";
    const struct {
        std::vector<std::string> args;
        std::size_t step;
    } cases[] = {
        {{"--text", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "Voil\xc3\xa0, AVATAR office caf\xc3\xa9"},
         64 * 1024},
        {{"--text", kCantarell, "Quick fox \xc3\xa9"}, 64 * 1024},
    };
    for (const auto& c : cases) {
        const LimitSweep sweep = sweep_memory_limits(c.args, c.step);
        EXPECT_EQ(sweep.faults, std::vector<std::string>{}) << c.args[1];
        EXPECT_GT(sweep.out_of_memory, 0u) << c.args[1] << ": no limit was tight enough";
        EXPECT_EQ(sweep.silent, 0u) << c.args[1];
    }
}

// Where the count of groups of a font's first cmap subtable of format 12
// lies in the file: HarfBuzz reads it at every lookup, after checking the
// table once.
std::size_t format12_group_count(const Bytes& font) {
    const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>((font.at(at) << 8) | font.at(at + 1)); };
    const auto u32 = [&](std::size_t at) { return (u16(at) << 16) | u16(at + 2); };
    const std::size_t directory = u32(0) == 0x74746366 ? u32(12) : 0;
    std::size_t cmap = 0;
    for (std::size_t i = 0; i < u16(directory + 4); ++i) {
        if (u32(directory + 12 + 16 * i) == 0x636D6170) cmap = u32(directory + 12 + 16 * i + 8);
    }
    for (std::size_t i = 0; cmap != 0 && i < u16(cmap + 2); ++i) {
        const std::size_t subtable = cmap + u32(cmap + 4 + 8 * i + 4);
        if (u16(subtable) == 12) return subtable + 12;
    }
    return 0;
}

// A font file rewritten in place while text mode draws from it (a CJK
// collection whose count of cmap groups becomes 2^31 - 1 a fifth of a
// second into 600 lines): the run never ends by a signal (before, it ended
// by SIGSEGV inside HarfBuzz, which had checked the table once). Where
// zelk holds a lease on the file, the writer waits while the run ends
// with a message, status 1; where it cannot (here the file is open for
// writing already), HarfBuzz reads copies of the tables and draws on.
TEST(TextBounds, AFontChangedDuringTheRunNeverEndsItBySignal) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const Bytes original = read_bytes(cjk);
    ASSERT_FALSE(original.empty());
    const std::size_t count = format12_group_count(original);
    ASSERT_NE(count, 0u);
    std::string lines;
    for (int line = 0; line < 600; ++line) {
        for (int k = 0; k < 40; ++k) {
            const uint32_t c = 0x4E00 + static_cast<uint32_t>((line * 40 + k) * 7919 % 20000);
            lines += static_cast<char>(0xE0 | (c >> 12));
            lines += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            lines += static_cast<char>(0x80 | (c & 0x3F));
        }
        lines += '\n';
    }
    TempFile text(Bytes(lines.begin(), lines.end()));
    for (const bool leased : {true, false}) {
        TempFile font(original);
        // The writer of the unleased run is open before zelk starts (and
        // zelk inherits it): no lease can be had.
        const std::string hold = leased ? "" : "exec 9<>\"$1\"; ";
        const std::string script = hold + "\"$0\" --text --text-file \"$2\" \"$1\" > /dev/null & sleep 0.2; " +
                                   "printf '\\177\\377\\377\\377' | dd of=\"$1\" bs=1 seek=" + std::to_string(count) +
                                   " conv=notrunc 2> /dev/null; wait $!";
        RunResult r = run_command({"sh", "-c", script, ZELK_BINARY, font.path(), text.path()});
        if (leased) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, "zelk: '" + font.path() + "' is being changed: the run stops here\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

// A writer that rewrites the font in place (another font of the same
// family, half its size) while the run is about to take its lease, held
// there by strace for a second and a half: the run takes the lease after
// the writer is done, and reads the file as the writer left it, directory
// and tables alike. Before, the run read the directory first and then
// drew from the new bytes at the old offsets ("has no outlines to draw").
TEST(TextBounds, AWriterBeforeTheLeaseIsReadAsItLeftTheFile) {
    if (run_command({"sh", "-c", "command -v strace"}).status != 0) GTEST_SKIP() << "strace is not installed";
    const Bytes sans = read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    TempFile font(read_bytes(serif));
    const RunResult as_left = run_zelk({"--text", font.path(), "abc"});
    ASSERT_EQ(as_left.status, 0) << as_left.err;
    {
        std::ofstream rewrite(font.path(), std::ios::binary | std::ios::trunc);
        rewrite.write(reinterpret_cast<const char*>(sans.data()), static_cast<std::streamsize>(sans.size()));
    }
    TempFile trace(Bytes{});
    // zelk-text's second fcntl is the lease (the first sets its signal).
    // (LeakSanitizer cannot run under ptrace.)
    const std::string script =
        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 strace -f -o \"$3\" -e trace=fcntl -e inject=fcntl:delay_enter=1500000:when=2 \"$0\" --text \"$1\" abc & "
        "sleep 0.5; cat \"$2\" > \"$1\"; wait $!";
    const RunResult r = run_command({"sh", "-c", script, ZELK_BINARY, font.path(), serif, trace.path()});
    const Bytes log = read_bytes(trace.path());
    const std::string calls(log.begin(), log.end());
    const std::size_t lease = calls.find("F_SETLEASE, F_RDLCK)");
    ASSERT_NE(lease, std::string::npos) << calls;
    ASSERT_NE(calls.substr(lease, calls.find('\n', lease) - lease).find("= 0 (DELAYED)"), std::string::npos) << calls;
    if (r.status == 1) {
        // A writer later than the window (a slow machine) is told apart.
        EXPECT_EQ(r.err, "zelk: '" + font.path() + "' is being changed: the run stops here\n");
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == as_left.out) << "not the font the writer left";
    }
}

}  // namespace
