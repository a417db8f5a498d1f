// The offset table and the table directory, with the head and maxp values
// read on the way.
//
// Tolerance: only the directory itself must be whole. A file too short for
// its 12-byte offset table, or that cannot be read at all, counts as a
// directory that ends before entry #0. A head or maxp table that ends early
// leaves the values it would have set as they were. Table lengths and
// checksums are not looked at; at most the first 40 entries are examined.
#include <cstring>

#include "font/failure.h"
#include "font/font.h"
#include "font/font_io.h"

namespace {

constexpr int kMaxDirectoryEntries = 40;
constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::size_t kHeadBytesRead = 54;

bool tag_is(const uint8_t* directory_entry, const char* name) {
    return std::memcmp(directory_entry, name, 4) == 0;
}

uint32_t table_offset(const uint8_t* directory_entry) {
    return be32(directory_entry + 8);
}

// Runs `read` at the table's position and comes back to where the directory
// stands, so that the next directory entry is read from the right place.
template <typename Read>
void read_table_keeping_position(FontEntry* font, const uint8_t* directory_entry, Read read) {
    long directory_position = std::ftell(font->file);
    if (seek_to(font->file, table_offset(directory_entry))) read();
    std::fseek(font->file, directory_position, SEEK_SET);
}

}  // namespace

void read_head_table(FontEntry* font, const uint8_t directory_entry[16]) {
    read_table_keeping_position(font, directory_entry, [font] {
        uint8_t head[kHeadBytesRead];
        if (!read_bytes(font->file, head, sizeof head)) return;
        font->indexToLocFormat = static_cast<int16_t>(be16(head + 50));
        font->unitsPerEm = be16(head + 18);
    });
}

void read_maxp_table(FontEntry* font, const uint8_t directory_entry[16]) {
    read_table_keeping_position(font, directory_entry, [font] {
        uint32_t version;
        uint16_t numGlyphs;
        if (!read_u32(font->file, version) || !read_u16(font->file, numGlyphs)) return;
        font->numGlyphs = numGlyphs;
    });
}

FontEntry* load_font(const char* path) {
    FontEntry* font = find_or_open_font(path);

    uint8_t offset_table[kOffsetTableSize];
    if (!read_bytes(font->file, offset_table, sizeof offset_table)) fail_directory_read(0);
    uint16_t numTables = be16(offset_table + 4);

    for (int i = 0; i < numTables && i < kMaxDirectoryEntries; ++i) {
        uint8_t entry[kDirectoryEntrySize];
        if (!read_bytes(font->file, entry, sizeof entry)) fail_directory_read(i);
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

    close_font_file(font);
    return font;
}
