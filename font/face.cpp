#include "font/face.h"

#include "font/byte_reader.h"
#include "font/font_data.h"

namespace {

constexpr uint32_t tag_value(const char tag[4]) {
    return (uint32_t{static_cast<uint8_t>(tag[0])} << 24) | (uint32_t{static_cast<uint8_t>(tag[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(tag[2])} << 8) | uint32_t{static_cast<uint8_t>(tag[3])};
}

constexpr uint32_t kCollectionTag = tag_value("ttcf");
constexpr uint64_t kOffsetTableSize = 12;
constexpr uint64_t kTableRecordSize = 16;

// A TrueType collection begins with its header: the tag 'ttcf', a version,
// numFonts and an offset to each font's offset table. Any other file is a
// single font, font 0. A collection header cut short holds no fonts.
FaceStatus locate_collection_font(FontEntry* font, unsigned long index, uint32_t& directory, uint32_t& numFonts) {
    numFonts = 0;
    directory = 0;
    ByteReader header(font_bytes(font->data, 0, 12));
    uint32_t tag;
    if (!header.u32(tag) || tag != kCollectionTag) {
        return index == 0 ? FaceStatus::kOpened : FaceStatus::kNotACollection;
    }
    uint16_t majorVersion;
    uint16_t minorVersion;
    if (!header.u16(majorVersion) || !header.u16(minorVersion) || !header.u32(numFonts)) numFonts = 0;
    if (index >= numFonts) return FaceStatus::kBeyondTheFonts;
    ByteReader offset(font_bytes(font->data, 12 + 4 * uint64_t{index}, 4));
    if (!offset.u32(directory)) return FaceStatus::kDirectoryCutShort;
    return FaceStatus::kOpened;
}

// Whether the offset table at `at` and all its records lie in `file`.
bool offset_table_whole(ByteRange file, uint64_t at) {
    if (at > file.size || file.size - at < kOffsetTableSize) return false;
    const uint64_t numTables = be16(file.data + at + 4);
    return file.size - at - kOffsetTableSize >= numTables * kTableRecordSize;
}

// Where the face's directory lies when the shaper sees it whole; false
// when it sees no tables at all. A single font must say it holds TrueType
// (0x00010000, 'true'), CFF ('OTTO') or Type 1 ('typ1') outlines; a
// collection must be of version 1 or 2 with every font's directory whole,
// and the face's offset must not be 0.
bool whole_directory_at(ByteRange file, unsigned long index, uint64_t& directory) {
    if (file.size < 4) return false;
    const uint32_t tag = be32(file.data);
    if (tag == 0x00010000 || tag == tag_value("OTTO") || tag == tag_value("true") || tag == tag_value("typ1")) {
        directory = 0;
        return offset_table_whole(file, 0);
    }
    if (tag != kCollectionTag || file.size < 12) return false;
    const uint16_t majorVersion = be16(file.data + 4);
    if (majorVersion != 1 && majorVersion != 2) return false;
    const uint64_t numFonts = be32(file.data + 8);
    if ((file.size - 12) / 4 < numFonts || index >= numFonts) return false;
    for (uint64_t i = 0; i < numFonts; ++i) {
        const uint32_t at = be32(file.data + 12 + 4 * i);
        if (at != 0 && !offset_table_whole(file, at)) return false;
    }
    directory = be32(file.data + 12 + 4 * uint64_t{index});
    return directory != 0;
}

void read_whole_directory(FontEntry* font, unsigned long index) {
    const ByteRange file = font_bytes(font->data, 0, font_data_size(font->data));
    uint64_t directory;
    if (!whole_directory_at(file, index, directory)) return;
    font->sfntVersion = be32(file.data + directory);
    const uint16_t numTables = be16(file.data + directory + 4);
    ByteReader records({file.data + directory + kOffsetTableSize, numTables * kTableRecordSize});
    font->tables.reserve(numTables);
    TableRecord record;
    uint32_t checkSum;
    while (records.u32(record.tag) && records.u32(checkSum) && records.u32(record.offset) &&
           records.u32(record.length)) {
        font->tables.push_back(record);
    }

    // The first 40 entries decide; what they leave unset comes from the rest.
    TableRecord table;
    if (font->unitsPerEm == kUnitsPerEmUnread && find_table(font, "head", table)) read_head_values(font, table.offset);
    if (font->numGlyphs == 0 && find_table(font, "maxp", table)) read_maxp_values(font, table.offset);
    if (font->loca_offset == 0 && find_table(font, "loca", table)) font->loca_offset = table.offset;
    if (font->glyf_offset == 0 && find_table(font, "glyf", table)) font->glyf_offset = table.offset;
}

}  // namespace

OpenedFace open_face(const char* path, const FaceRequest& request) {
    return read_face(request.access == FileAccess::kMapped ? find_or_map_font(path) : find_or_open_font(path), request);
}

OpenedFace read_face(FontEntry* font, const FaceRequest& request) {
    OpenedFace opened;
    opened.font = font;
    uint32_t directory = 0;
    if (request.collection) {
        opened.status = locate_collection_font(opened.font, request.index, directory, opened.numFonts);
        if (opened.status != FaceStatus::kOpened) return opened;
    }
    if (!read_table_directory(opened.font, directory, opened.cut_at)) {
        opened.status = FaceStatus::kDirectoryCutShort;
        return opened;
    }
    if (request.whole_directory) read_whole_directory(opened.font, request.collection ? request.index : 0);
    return opened;
}

std::string why_no_such_face(const char* path, const OpenedFace& face) {
    if (face.status == FaceStatus::kNotACollection) {
        return "'" + std::string(path) + "' is a single font, not a collection: its only index is 0";
    }
    if (face.numFonts == 0) return "the collection '" + std::string(path) + "' holds no fonts";
    return "the collection '" + std::string(path) + "' holds " + std::to_string(face.numFonts) + " font" +
           (face.numFonts == 1 ? "" : "s") + ", 0 to " + std::to_string(face.numFonts - 1);
}

namespace {

// The directory's entry for `tag` as an OpenType reader looks it up: a
// directory of fewer than 16 entries is searched from its first entry, a
// longer one by halves, as a directory sorted by tag allows (so
// that in an unsorted directory some entries are not found).
const TableRecord* look_up(const std::vector<TableRecord>& tables, uint32_t tag) {
    constexpr std::size_t kSearchedByHalves = 16;
    if (tables.size() < kSearchedByHalves) {
        for (const TableRecord& record : tables) {
            if (record.tag == tag) return &record;
        }
        return nullptr;
    }
    std::size_t low = 0;
    std::size_t high = tables.size();  // one past the last candidate
    while (low < high) {
        const std::size_t middle = low + (high - 1 - low) / 2;
        if (tag < tables[middle].tag) {
            high = middle;
        } else if (tag > tables[middle].tag) {
            low = middle + 1;
        } else {
            return &tables[middle];
        }
    }
    return nullptr;
}

}  // namespace

bool find_table(const FontEntry* font, const char tag[4], TableRecord& table) {
    const TableRecord* record = look_up(font->tables, tag_value(tag));
    const uint64_t file_size = font_data_size(font->data);
    if (record == nullptr || record->length == 0 || record->offset >= file_size) return false;
    table = *record;
    if (table.length > file_size - table.offset) table.length = static_cast<uint32_t>(file_size - table.offset);
    return true;
}
