// The glyph location table in its two formats, whole and cut short.
#include "reader_fixture.h"

namespace {

// Every entry the reader answers for, from entry 0 on, up to the first it
// cannot read.
std::vector<uint32_t> offsets_of(const FontEntry* font) {
    std::vector<uint32_t> offsets;
    uint32_t offset;
    for (uint32_t i = 0; glyph_offset(font, i, offset); ++i) offsets.push_back(offset);
    return offsets;
}

class LocaTest : public ReaderTest {
protected:
    // The loca entries of a font with numGlyphs glyphs whose loca table
    // holds `loca` and ends the file.
    std::vector<uint32_t> read(unsigned numGlyphs, int indexToLocFormat, const Bytes& loca) {
        Bytes bytes = FontBuilder()
                          .table("head", head_table(1000, indexToLocFormat))
                          .table("maxp", maxp_table(numGlyphs))
                          .table("loca", loca)
                          .build();
        bytes.resize(bytes.size() - (4 - loca.size() % 4) % 4);  // no padding behind loca
        files.emplace_back(std::make_unique<TempFile>(bytes));
        return offsets_of(load_font(files.back()->c_str()));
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

// numGlyphs + 1 entries belong to the table, whatever the file holds behind.
TEST_F(LocaTest, EntriesBehindTheLastGlyphsEndAreNotRead) {
    EXPECT_EQ(read(2, 0, ByteWriter().u16(1).u16(2).u16(3).u16(4).u16(5).data()), (V{2, 4, 6}));
}

}  // namespace
