// The glyph location table in its two formats, whole and cut short.
#include "reader_fixture.h"

namespace {

std::vector<uint32_t> offsets_of(const FontEntry* font) {
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < font->glyph_offsets_read; ++i) offsets.push_back(glyph_offset(font, i));
    return offsets;
}

class LocaTest : public ReaderTest {
protected:
    // Reads the loca table of a font with numGlyphs glyphs whose loca table
    // holds `loca` and ends the file.
    std::vector<uint32_t> read(unsigned numGlyphs, int indexToLocFormat, const Bytes& loca) {
        Bytes bytes = FontBuilder()
                          .table("head", head_table(1000, indexToLocFormat))
                          .table("maxp", maxp_table(numGlyphs))
                          .table("loca", loca)
                          .build();
        bytes.resize(bytes.size() - (4 - loca.size() % 4) % 4);  // no padding behind loca
        files.emplace_back(std::make_unique<TempFile>(bytes));
        FontEntry* font = load_font(files.back()->c_str());
        OpenFile open(font);
        read_loca_table(font);
        return offsets_of(font);
    }
    std::vector<std::unique_ptr<TempFile>> files;
};

using V = std::vector<uint32_t>;

TEST_F(LocaTest, ShortOffsetsAreDoubledAndNeverNegative) {
    Bytes loca = ByteWriter().u16(0).u16(0x8000).u16(0xFFFF).data();
    EXPECT_EQ(read(2, 0, loca), (V{0, 65536, 131070}));
}

TEST_F(LocaTest, EveryNonZeroFormatReadsLongOffsets) {
    Bytes loca = ByteWriter().u32(0).u32(0x12345678).u32(0xFFFFFFFF).data();
    for (int format : {1, 2, -1}) EXPECT_EQ(read(2, format, loca), (V{0, 0x12345678, 0xFFFFFFFF})) << format;
}

TEST_F(LocaTest, ATableCutShortKeepsOnlyTheWholeEntries) {
    EXPECT_EQ(read(4, 0, ByteWriter().u16(1).u16(2).u8(3).data()), (V{2, 4}));
    EXPECT_EQ(read(4, 1, ByteWriter().u32(7).u16(0).data()), (V{7}));
    EXPECT_EQ(read(65535, 1, {}), V{});
}

TEST_F(LocaTest, ZeroGlyphsReadOneEntry) {
    EXPECT_EQ(read(0, 0, ByteWriter().u16(5).u16(6).data()), V{10});
}

TEST_F(LocaTest, ASecondReadReplacesTheArrayWithTheSameValues) {
    LoadedFont loaded(SimpleFont{1000, false, {simple_glyph({{{0, 0}}}), simple_glyph({{{1, 1}}})}, {}}.build());
    FontEntry* font = loaded.font;
    OpenFile open(font);
    read_loca_table(font);
    V first = offsets_of(font);
    read_loca_table(font);
    V second = offsets_of(font);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first, second);
}

}  // namespace
