// The registry and the table directory, on fonts built in memory.
#include <cstring>

#include "reader_fixture.h"

namespace {

using DirectoryTest = ReaderTest;

// A table whose only purpose is to sit in the directory.
Bytes filler() { return Bytes(4, 0xEE); }

// "kern" is not among the recorded tables. Standing first, it moves the others along, so the
// offsets must come from the directory entries.
TEST_F(DirectoryTest, RecognisedTablesAreRecorded) {
    TempFile file(FontBuilder()
                      .table("kern", filler())
                      .table("cmap", filler())
                      .table("head", head_table(1000, 1))
                      .table("loca", filler())
                      .table("maxp", maxp_table(77))
                      .table("glyf", filler())
                      .build());
    FontEntry* font = load_font(file.c_str());
    EXPECT_STREQ(font->path, file.c_str());
    EXPECT_EQ(font->unitsPerEm, 1000);
    EXPECT_EQ(font->indexToLocFormat, 1);
    EXPECT_EQ(font->numGlyphs, 77);
    // Tables follow the 6-entry directory in order, each 4 bytes long here.
    const uint32_t first = 12 + 16 * 6;
    EXPECT_EQ(font->cmap_offset, first + 4);
    // The head table before it takes 56 bytes, its 54 padded to a multiple of four: 108 + 4 + 4 +
    // 56 = 172.
    EXPECT_EQ(font->loca_offset, first + 4 + 4 + 56);
    // maxp takes 8 bytes with its padding, so glyf is at 172 + 4 + 8 = 184.
    EXPECT_EQ(font->glyf_offset, first + 4 + 4 + 56 + 4 + 8);
}

TEST_F(DirectoryTest, NoTablesLeavesTheValuesAtCreation) {
    TempFile file(FontBuilder().build());
    FontEntry* font = load_font(file.c_str());
    EXPECT_EQ(font->numGlyphs, 0);
    EXPECT_EQ(font->unitsPerEm, 16384);
    EXPECT_EQ(font->indexToLocFormat, 0);
    // Zero can stand for an absent table because the start of the file belongs to the font's
    // header.
    EXPECT_EQ(font->loca_offset, 0u);
    EXPECT_EQ(font->cmap_offset, 0u);
    EXPECT_EQ(font->glyf_offset, 0u);
}

TEST_F(DirectoryTest, OnlyTheFirstFortyEntriesAreExamined) {
    FontBuilder builder;
    for (int i = 0; i < 39; ++i) builder.table("pad ", filler());
    builder.table("maxp", maxp_table(5));   // 40th
    builder.table("cmap", filler());        // 41st: absent
    builder.table("maxp", maxp_table(9));   // 42nd: not read
    TempFile file(builder.build());
    FontEntry* font = load_font(file.c_str());
    // A later duplicate replaces an earlier one, so reading the 42nd entry would give 9 here.
    EXPECT_EQ(font->numGlyphs, 5);
    EXPECT_EQ(font->cmap_offset, 0u);
}

TEST_F(DirectoryTest, AFileEndingRightAfterTheFortiethEntryIsWhole) {
    FontBuilder builder;
    for (int i = 0; i < 40; ++i) builder.table("pad ", {});
    // The header claims 1000 tables, but the file holds 40 entries and, as the tables are empty,
    // nothing else. Any read of a 41st entry would meet the end of the file.
    Bytes bytes = builder.num_tables(1000).build();
    ASSERT_EQ(bytes.size(), 12u + 16 * 40);
    TempFile file(bytes);
    FontEntry* font = load_font(file.c_str());
    EXPECT_EQ(font->numGlyphs, 0);
}

TEST_F(DirectoryTest, ALaterDuplicateTagWinsAndLetterCaseCounts) {
    TempFile file(FontBuilder()
                      .table("maxp", maxp_table(3))
                      .table("head", head_table(1000))
                      .table("HEAD", head_table(500))
                      .table("maxp", maxp_table(4))
                      .table("Glyf", filler())
                      .table("head", head_table(2048, 3))
                      .build());
    FontEntry* font = load_font(file.c_str());
    EXPECT_EQ(font->numGlyphs, 4);
    EXPECT_EQ(font->unitsPerEm, 2048);
    // The value 3 is stored as read, not reduced to the 0 or 1 that the format defines.
    EXPECT_EQ(font->indexToLocFormat, 3);
    // Only "Glyf" is present, and it does not count as "glyf".
    EXPECT_EQ(font->glyf_offset, 0u);
}

TEST_F(DirectoryTest, MissingHeadOrMaxpKeepTheirDefaults) {
    TempFile no_head(FontBuilder().table("maxp", maxp_table(12)).build());
    FontEntry* font = load_font(no_head.c_str());
    EXPECT_EQ(font->unitsPerEm, 16384);
    EXPECT_EQ(font->numGlyphs, 12);

    TempFile no_maxp(FontBuilder().table("head", head_table(1000)).build());
    font = load_font(no_maxp.c_str());
    EXPECT_EQ(font->unitsPerEm, 1000);
    EXPECT_EQ(font->numGlyphs, 0);
}

TEST_F(DirectoryTest, HeadAndMaxpCutShortByTheFileChangeNothing) {
    // The last table is truncated: head needs 54 bytes, maxp 6.
    Bytes head = head_table(1000, 1);
    // unitsPerEm and indexToLocFormat both lie within the first 52 bytes, yet neither may be
    // taken: a head table that is not whole is ignored altogether.
    head.resize(53);
    // The cut table has to come last, or the bytes of the next one would fill the gap.
    Bytes head_bytes = FontBuilder().table("maxp", maxp_table(8)).table("head", head).build();
    head_bytes.resize(head_bytes.size() - 3);  // drop the padding behind the 53 bytes
    TempFile short_head(head_bytes);
    FontEntry* font = load_font(short_head.c_str());
    EXPECT_EQ(font->unitsPerEm, 16384);
    EXPECT_EQ(font->indexToLocFormat, 0);
    EXPECT_EQ(font->numGlyphs, 8);

    Bytes maxp = maxp_table(8);
    // Five bytes end in the middle of numGlyphs, which occupies bytes 4 and 5.
    maxp.resize(5);
    Bytes bytes = FontBuilder().table("head", head_table(1000)).table("maxp", maxp).build();
    bytes.resize(bytes.size() - 3);  // drop the padding behind the 5 bytes
    TempFile short_maxp(bytes);
    font = load_font(short_maxp.c_str());
    EXPECT_EQ(font->numGlyphs, 0);
    EXPECT_EQ(font->unitsPerEm, 1000);
}

TEST_F(DirectoryTest, ATableOffsetPastTheEndOfTheFileIsHarmless) {
    Bytes bytes = FontBuilder().table("head", head_table(1000)).table("maxp", maxp_table(3)).build();
    // A directory entry is tag, checksum, offset and length, four bytes each. Byte 8 of the first
    // entry is the high byte of the big-endian offset, which now exceeds 0x7F000000.
    bytes[12 + 8] = 0x7F;  // head's offset far past the end
    TempFile file(bytes);
    FontEntry* font = load_font(file.c_str());
    EXPECT_EQ(font->unitsPerEm, 16384);
    // The bad entry costs only its own table; the one after it is still read.
    EXPECT_EQ(font->numGlyphs, 3);
}

TEST_F(DirectoryTest, TheRegistryKeysFontsByTheExactPath) {
    TempFile file(FontBuilder().build());
    FontEntry* first = load_font(file.c_str());
    FontEntry* again = find_or_open_font(file.c_str());
    EXPECT_EQ(first, again);
    FontData* data = again->data;
    EXPECT_EQ(find_or_open_font(file.c_str())->data, data) << "the file is not opened again";

    // The same file under another spelling of its path is another entry.
    std::string other = file.path();
    // Turns a path like /tmp/x into /tmp/./x, which opens the same file but differs as a string.
    other.insert(other.find_last_of('/'), "/.");
    FontEntry* second = find_or_open_font(other.c_str());
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->path, other.c_str());

    int entries = 0;
    for (FontEntry* f = font_list; f != nullptr; f = f->next) ++entries;
    // Two spellings make two entries; the repeated lookups added none.
    EXPECT_EQ(entries, 2);

    release_fonts();
    EXPECT_EQ(font_list, nullptr);
    // A second release finds an empty list and must leave it so.
    release_fonts();
    EXPECT_EQ(font_list, nullptr);
}

}  // namespace
