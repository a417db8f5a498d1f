// Character to glyph mapping through the first cmap encoding record.
#include "font/messages.h"
#include "reader_fixture.h"

namespace {

class CmapTest : public ReaderTest {
protected:
    // Looks up each code through a font whose only table is this cmap, and
    // keeps the messages the lookups noted.
    std::vector<unsigned> lookup(const Bytes& cmap, const std::vector<unsigned>& codes) {
        LoadedFont loaded(FontBuilder().table("cmap", cmap).build());
        std::vector<unsigned> glyphs;
        for (unsigned code : codes) glyphs.push_back(map_char_to_glyph(loaded.font, static_cast<uint8_t>(code)));
        printed = take_reader_messages(loaded.font);
        return glyphs;
    }
    std::string printed;
};

using V = std::vector<unsigned>;

TEST_F(CmapTest, Format4SegmentsAreScannedUpToTheFirstEndAtOrAboveTheCode) {
    Bytes format4 = cmap_format4({
        {65, 70, 10, 0},         // A-F -> 75-80
        {80, 90, 65507, 0},      // idDelta wraps: 80 -> 51
        {0xFFFF, 0xFFFF, 1, 0},  // the customary last segment
    });
    EXPECT_EQ(lookup(cmap_table({{3, 1, format4}}), {65, 70, 64, 71, 75, 80, 90, 91, 255}),
              (V{75, 80, 0, 0, 0, 51, 61, 0, 0}));
    EXPECT_EQ(printed, "");
}

TEST_F(CmapTest, Format4IdRangeOffsetReadsGlyphIdArray) {
    // Two segments: idRangeOffset[0] = 4 reaches over idRangeOffset[1] into
    // glyphIdArray[0]; code 66 is one entry further on.
    Bytes format4 = cmap_format4({{65, 68, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {10, 20, 0, 40});
    EXPECT_EQ(lookup(cmap_table({{3, 1, format4}}), {65, 66, 67, 68}), (V{10, 20, 0, 40}));

    // idDelta is added to a non-zero entry, never to a zero one.
    Bytes with_delta = cmap_format4({{65, 67, 100, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {10, 0, 65535});
    EXPECT_EQ(lookup(cmap_table({{3, 1, with_delta}}), {65, 66, 67}), (V{110, 0, 99}));
}

TEST_F(CmapTest, Format4MalformedSubtablesMapToTheMissingGlyph) {
    // idRangeOffset pointing far past the end of the file.
    Bytes past_end = cmap_format4({{65, 70, 0, 0x7FF0}, {0xFFFF, 0xFFFF, 1, 0}});
    EXPECT_EQ(lookup(cmap_table({{3, 1, past_end}}), {65, 70}), (V{0, 0}));

    // No segments (segCountX2 0 and 1).
    for (unsigned segCountX2 : {0u, 1u}) {
        Bytes none = ByteWriter().u16(4).u16(14).u16(0).u16(segCountX2).u16(0).u16(0).u16(0).data();
        EXPECT_EQ(lookup(cmap_table({{3, 1, none}}), {0, 65, 255}), (V{0, 0, 0})) << segCountX2;
    }

    // Arrays cut short by the end of the file: segCountX2 promises 32767 segments.
    Bytes huge = ByteWriter().u16(4).u16(14).u16(0).u16(0xFFFE).u16(0).u16(0).u16(0).u16(0xFFFF).data();
    EXPECT_EQ(lookup(cmap_table({{3, 1, huge}}), {65}), V{0});
    EXPECT_EQ(printed, "");
}

TEST_F(CmapTest, Format6CoversFirstCodeThroughEntryCount) {
    std::vector<unsigned> entries(95);
    for (unsigned i = 0; i < entries.size(); ++i) entries[i] = 1000 + i;
    entries.back() = 300;  // above 255: returned whole
    EXPECT_EQ(lookup(cmap_table({{1, 0, cmap_format6(32, entries)}}), {31, 32, 33, 126, 127, 255}),
              (V{0, 1000, 1001, 300, 0, 0}));
}

TEST_F(CmapTest, Format6RangeEndIsTakenModulo65536) {
    // firstCode + entryCount wraps to 4: nothing is covered.
    Bytes wrapping = ByteWriter().u16(6).u16(0).u16(0).u16(10).u16(65530).u16(7).data();
    EXPECT_EQ(lookup(cmap_table({{1, 0, wrapping}}), {10, 11}), (V{0, 0}));
}

TEST_F(CmapTest, Format0ReadsOneBytePerCode) {
    Bytes format0 = cmap_format0({{0, 3}, {65, 7}, {255, 200}});
    EXPECT_EQ(lookup(cmap_table({{1, 0, format0}}), {0, 65, 66, 255}), (V{3, 7, 0, 200}));
}

TEST_F(CmapTest, OnlyTheFirstEncodingRecordIsUsed) {
    Bytes mac = cmap_format0({{65, 9}});
    Bytes windows = cmap_format4({{65, 65, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    EXPECT_EQ(lookup(cmap_table({{1, 0, mac}, {3, 1, windows}}), {65}), V{9});
    EXPECT_EQ(lookup(cmap_table({{3, 1, windows}, {1, 0, mac}}), {65}), V{66});
}

TEST_F(CmapTest, UnsupportedFormatsAreReportedAndMapToZero) {
    Bytes format2 = ByteWriter().u16(2).u16(6).u16(0).zeros(512).data();
    EXPECT_EQ(lookup(cmap_table({{3, 1, format2}}), {65, 66}), (V{0, 0}));
    EXPECT_EQ(printed,
              "Unsupported index mapping format: 2\n"
              "Unsupported index mapping format: 2\n");
}

// The file ends two bytes into the subtable header: the format number was
// read, so an unsupported one is reported; a supported one maps nothing.
TEST_F(CmapTest, AHeaderCutAfterItsFormatNumberReportsOnlyAnUnsupportedFormat) {
    struct Case {
        unsigned format;
        const char* printed;
    } cases[] = {{2, "Unsupported index mapping format: 2\n"}, {4, ""}, {0, ""}, {6, ""}};
    for (const Case& c : cases) {
        for (std::size_t kept : {2u, 4u, 5u}) {
            Bytes cmap = ByteWriter().u16(0).u16(1).u16(3).u16(1).u32(12).u16(c.format).u16(6).u16(0).data();
            cmap.resize(12 + kept);
            Bytes bytes = FontBuilder().table("cmap", cmap).build();
            bytes.resize(12 + 16 + cmap.size());  // no padding: the file ends with the cut
            LoadedFont loaded(bytes);
            EXPECT_EQ(map_char_to_glyph(loaded.font, 'A'), 0) << c.format << " " << kept;
            EXPECT_EQ(take_reader_messages(loaded.font), c.printed) << c.format << " " << kept;
        }
    }
}

TEST_F(CmapTest, NoEncodingRecordsOrATruncatedTableMapToZeroSilently) {
    EXPECT_EQ(lookup(ByteWriter().u16(0).u16(0).data(), {65}), V{0});
    // numTables is signed: 0x8000 counts as negative.
    EXPECT_EQ(lookup(ByteWriter().u16(0).u16(0x8000).u16(1).u16(0).u32(12).u16(0).zeros(262).data(), {65}), V{0});
    // A subtable offset past the end of the file: no format was read.
    EXPECT_EQ(lookup(ByteWriter().u16(0).u16(1).u16(3).u16(1).u32(0x100000).data(), {65}), V{0});
    // Format 6 cut short before its entries.
    Bytes cut = cmap_table({{1, 0, cmap_format6(32, {5, 6, 7})}});
    cut.resize(cut.size() - 4);
    EXPECT_EQ(lookup(cut, {34}), V{0});
    EXPECT_EQ(printed, "");
}

}  // namespace
