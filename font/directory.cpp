// The offset table and the table directory, with the head and maxp values
// read on the way: the default mode's reading of a face (font/face.cpp
// opens collections and whole directories around it).
//
// Tolerance: only the directory itself must be whole. A file too short for
// its 12-byte offset table, or that cannot be read at all, counts as a
// directory that ends before entry #0. A head or maxp table that ends early
// leaves the values it would have set as they were. Table lengths and
// checksums are not looked at; at most the first 40 entries are examined.
#include <cstring>

#include "font/byte_reader.h"
#include "base/failure.h"
#include "font/font.h"
#include "font/font_data.h"

namespace {

constexpr uint32_t kMaxDirectoryEntries = 40;
constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::size_t kHeadBytesRead = 54;
constexpr std::size_t kMaxpBytesRead = 6;

bool tag_is(const uint8_t* directory_entry, const char* name) {
    return std::memcmp(directory_entry, name, 4) == 0;
}

uint32_t table_offset(const uint8_t* directory_entry) {
    return be32(directory_entry + 8);
}

}  // namespace

void read_head_values(FontEntry* font, uint32_t offset) {
    ByteRange head = font_bytes(font->data, offset, kHeadBytesRead);
    if (head.size < kHeadBytesRead) return;
    font->indexToLocFormat = static_cast<int16_t>(be16(head.data + 50));
    font->unitsPerEm = be16(head.data + 18);
}

void read_maxp_values(FontEntry* font, uint32_t offset) {
    // version (4 bytes), numGlyphs
    ByteRange maxp = font_bytes(font->data, offset, kMaxpBytesRead);
    if (maxp.size < kMaxpBytesRead) return;
    font->numGlyphs = be16(maxp.data + 4);
}

void read_head_table(FontEntry* font, const uint8_t directory_entry[16]) {
    read_head_values(font, table_offset(directory_entry));
}

void read_maxp_table(FontEntry* font, const uint8_t directory_entry[16]) {
    read_maxp_values(font, table_offset(directory_entry));
}

bool read_table_directory(FontEntry* font, uint32_t directory, int& cut_at) {
    ByteReader offset_table(font_bytes(font->data, directory, kOffsetTableSize));
    uint16_t numTables;
    cut_at = 0;
    if (!offset_table.skip(4) || !offset_table.u16(numTables) || !offset_table.skip(6)) return false;

    const uint32_t entries = numTables < kMaxDirectoryEntries ? numTables : kMaxDirectoryEntries;
    ByteReader records(font_bytes(font->data, uint64_t{directory} + kOffsetTableSize, kDirectoryEntrySize * entries));
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry;
        if (!records.bytes(kDirectoryEntrySize, entry)) {
            cut_at = static_cast<int>(i);
            return false;
        }
        // A later entry with the same tag wins: its action simply runs again.
        if (tag_is(entry, "cmap")) {
            font->cmap_offset = table_offset(entry);
        } else if (tag_is(entry, "maxp")) {
            read_maxp_table(font, entry);
        } else if (tag_is(entry, "loca")) {
            font->loca_offset = table_offset(entry);
        } else if (tag_is(entry, "head")) {
            read_head_table(font, entry);
        } else if (tag_is(entry, "glyf")) {
            font->glyf_offset = table_offset(entry);
        }
    }
    return true;
}

FontEntry* load_font(const char* path) {
    FontEntry* font = find_or_open_font(path);
    int cut_at;
    if (!read_table_directory(font, 0, cut_at)) fail_directory_read(cut_at);
    return font;
}
