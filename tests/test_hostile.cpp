// Hostile counts in files of a few hundred bytes: each run ends quickly,
// stays small in memory and prints only what its input says.
#include <gtest/gtest.h>

#include <algorithm>

#include "font_builder.h"
#include "process.h"

namespace {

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

HostileCase many_points_whole() {
    // 65535 points at the origin from 512 bytes of repeated flags: a real
    // glyph, printed twice. Six points stand on the contour's first line,
    // then 13105 lines of five, then the last four.
    RawGlyph g(1);
    g.endPtsOfContours = {65534};
    const uint8_t same_place = 0x01 | 0x08 | 0x10 | 0x20;
    for (int i = 0; i < 255; ++i) g.flags.insert(g.flags.end(), {same_place, 255});
    g.flags.insert(g.flags.end(), {same_place, 254});
#define O "<0.000000, 0.000000, 0>"
    std::string contour = "      contour 65535, " O ", " O ", " O ", " O ", " O ", " O ", \n";
    for (int line = 0; line < 13105; ++line) contour += O ", " O ", " O ", " O ", " O ", \n";
    contour += O ", " O ", " O ", " O "\n";
#undef O
    return {"PointCount65535Whole", font_with(1, everything_to_glyph(0), {0, 0x20000}, raw_glyph(g)), 0,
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

}  // namespace
