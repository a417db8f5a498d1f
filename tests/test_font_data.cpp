// The font's bytes as the reader gets them: read on demand, kept, and safe
// when the file changes under a run.
#include <unistd.h>

#include <memory>
#include <vector>

#include "font/font_data.h"
#include "font/messages.h"
#include "process.h"
#include "reader_fixture.h"

namespace {

Bytes counting_bytes(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

TEST(FontData, RangesHoldWhatTheFileHoldsAndNoMore) {
    const Bytes contents = counting_bytes(40000);  // more than two blocks
    TempFile file(contents);
    FontData* data = open_font_data(file.c_str());
    ASSERT_NE(data, nullptr);
    struct Case {
        uint64_t offset;
        uint64_t length;
        std::size_t size;
    } cases[] = {
        {0, 12, 12},           {16380, 10, 10},  // across a block boundary
        {39990, 100, 10},      // cut by the end of the file
        {40000, 1, 0},         {0xFFFFFFFFull, 4, 0}, {0xFFFFFFFFFFFFFFF0ull, 0x20, 0},
        {5, 0, 0},             {0, 1ull << 40, 40000},
    };
    for (const Case& c : cases) {
        ByteRange range = font_bytes(data, c.offset, c.length);
        ASSERT_EQ(range.size, c.size) << c.offset << "+" << c.length;
        for (std::size_t i = 0; i < range.size; ++i) {
            ASSERT_EQ(range.data[i], contents[c.offset + i]) << c.offset << "+" << i;
        }
    }
    close_font_data(data);
    EXPECT_EQ(open_font_data("/nonexistent/zelk.ttf"), nullptr);
}

// Bytes once read stay as they were; a file cut short after it was opened
// only makes later reads come up short.
TEST(FontData, AFileThatShrinksUnderARunIsReadSafely) {
    TempFile file(counting_bytes(100000));
    FontData* data = open_font_data(file.c_str());
    ASSERT_NE(data, nullptr);
    ByteRange early = font_bytes(data, 100, 8);
    ASSERT_EQ(early.size, 8u);
    const Bytes kept(early.data, early.data + early.size);

    ASSERT_EQ(truncate(file.c_str(), 50000), 0);
    EXPECT_EQ(Bytes(early.data, early.data + early.size), kept);
    EXPECT_EQ(font_bytes(data, 100, 8).size, 8u);
    EXPECT_EQ(font_bytes(data, 60000, 8).size, 0u);
    EXPECT_EQ(font_bytes(data, 49996, 8).size, 4u);
    ASSERT_EQ(truncate(file.c_str(), 0), 0);
    EXPECT_EQ(font_bytes(data, 70000, 8).size, 0u);
    close_font_data(data);
}

// A mapped file holds what the file holds; the pages a shrinking file takes
// away read as zeros, where they would end the run with SIGBUS.
TEST(FontData, AMappedFileThatShrinksReadsZerosWhereItLostPages) {
    const Bytes contents = counting_bytes(100000);
    TempFile file(contents);
    FontData* data = map_font_data(file.c_str());
    ASSERT_NE(data, nullptr);
    ByteRange whole = font_bytes(data, 0, 100000);
    ASSERT_EQ(whole.size, 100000u);
    EXPECT_EQ(Bytes(whole.data, whole.data + whole.size), contents);
    EXPECT_EQ(font_bytes(data, 99996, 8).size, 4u);

    ASSERT_EQ(truncate(file.c_str(), 10000), 0);
    EXPECT_EQ(whole.data[5000], contents[5000]);
    EXPECT_EQ(whole.data[90000], 0);
    EXPECT_EQ(whole.data[99999], 0);
    close_font_data(data);

    // A mapping a second time, once the first is gone, works the same.
    TempFile again(contents);
    data = map_font_data(again.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(font_bytes(data, 99999, 1).data[0], contents[99999]);
    close_font_data(data);
    EXPECT_EQ(map_font_data("/nonexistent/zelk.ttf"), nullptr);
}

// Several files mapped at once (text mode's faces), each shrinking under
// the run: every one reads zeros where it lost pages, its own bytes
// elsewhere.
TEST(FontData, FilesMappedTogetherEachReadZerosWhereTheyLostPages) {
    std::vector<std::unique_ptr<TempFile>> files;
    std::vector<FontData*> data;
    std::vector<ByteRange> whole;
    for (int i = 0; i < 3; ++i) {
        Bytes contents = counting_bytes(100000);
        contents[5000] = static_cast<uint8_t>(i + 1);
        files.push_back(std::make_unique<TempFile>(contents));
        data.push_back(map_font_data(files.back()->c_str()));
        ASSERT_NE(data.back(), nullptr);
        whole.push_back(font_bytes(data.back(), 0, 100000));
        ASSERT_EQ(whole.back().size, 100000u);
    }
    for (int i = 2; i >= 0; --i) ASSERT_EQ(truncate(files[i]->c_str(), 10000), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(whole[i].data[5000], i + 1) << i;
        EXPECT_EQ(whole[i].data[90000], 0) << i;
    }
    for (FontData* d : data) close_font_data(d);
}

// A font whose glyph data lies far behind its directory, cut off after the
// font was loaded: the glyph is missing, not a crash.
TEST_F(ReaderTest, AFontCutShortAfterLoadingYieldsNoGlyph) {
    GlyfAndLoca gl = glyf_and_loca({simple_glyph({{{0, 0}}}), simple_glyph({{{0, 0}, {500, 700}}})});
    Bytes bytes = FontBuilder()
                      .table("head", head_table(1000))
                      .table("maxp", maxp_table(2))
                      .table("cmap", cmap_table({{1, 0, cmap_format0({{'A', 1}})}}))
                      .table("loca", loca_table(gl.offsets, false))
                      .table("pad ", Bytes(100000, 0))
                      .table("glyf", gl.glyf)
                      .build();
    TempFile file(bytes);
    FontEntry* font = load_font(file.c_str());
    ASSERT_EQ(truncate(file.c_str(), 50000), 0);
    EXPECT_EQ(get_char_glyph(font, 'A'), nullptr);
    EXPECT_EQ(take_reader_messages(font), "");
}

// A run's memory follows what it reads, not the size of the file: one
// glyph from a font padded to 64 MB costs what it costs from the bare font.
TEST(FontData, OneGlyphOfAHugeFontCostsLittleMemory) {
    SimpleFont recipe;
    recipe.glyphs = {simple_glyph({{{0, 0}}}), simple_glyph({{{0, 0}, {500, 700}}})};
    recipe.code_to_glyph = {{'X', 1}};
    TempFile small(recipe.build());
    std::unique_ptr<TempFile> huge;
    {
        Bytes bytes = recipe.build();
        bytes.resize(64u << 20, 0xAB);  // a tail no table points into
        huge = std::make_unique<TempFile>(bytes);
    }
    RunResult bare = run_zelk({small.path(), "X"});
    RunResult padded = run_zelk({huge->path(), "X"});
    EXPECT_EQ(padded.status, 0);
    EXPECT_NE(padded.out.find("<0.000000, 0.000000, 0>, <0.244141, 0.341797, 0>"), std::string::npos)
        << padded.out;
    EXPECT_LT(padded.max_rss_kb, bare.max_rss_kb + 2048);
}

TEST(FontData, TheGlyphWindowsOfAHostileFontCostWhatTheyRead) {
    // 64 glyphs 16 kB apart, each of whose loca ranges ends inside its data
    // (the rest lies in the filler glyph behind it): each is read again
    // from a window of half a megabyte, 32 MB in all, and its memory must
    // stay near that, whatever page size the reader prefers for larger
    // pieces.
    const Bytes glyph = simple_glyph({{{0, 0}, {500, 700}}});
    SimpleFont recipe;
    recipe.long_loca = true;
    recipe.glyphs = {simple_glyph({{{0, 0}}})};
    std::string text;
    for (unsigned i = 0; i < 64; ++i) {
        Bytes head(glyph.begin(), glyph.begin() + 12);
        Bytes rest(glyph.begin() + 12, glyph.end());
        rest.resize(16384 - head.size(), 0);
        recipe.code_to_glyph.push_back({i + 1, static_cast<unsigned>(recipe.glyphs.size())});
        recipe.glyphs.push_back(head);
        recipe.glyphs.push_back(rest);
        text.push_back(static_cast<char>(i + 1));
    }
    recipe.glyphs.push_back(Bytes(1 << 20, 0));  // no window reaches the end of the file
    TempFile font(recipe.build());
    SimpleFont bare_recipe;
    bare_recipe.glyphs = {simple_glyph({{{0, 0}}}), glyph};
    bare_recipe.code_to_glyph = {{1, 1}};
    TempFile bare_font(bare_recipe.build());

    RunResult bare = run_zelk({bare_font.path(), "\x01"});
    RunResult windows = run_zelk({font.path(), text});
    EXPECT_EQ(windows.status, 0);
    std::size_t blocks = 0;
    for (std::size_t at = 0; (at = windows.out.find(", 0.341797, 0>", at)) != std::string::npos; ++at) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 64u);
    EXPECT_LT(windows.max_rss_kb, bare.max_rss_kb + 64 * 1024);
}

}  // namespace
