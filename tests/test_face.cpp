// Opening a face whole: the tables text mode draws from are the tables
// HarfBuzz, its shaper, reads from the same file. HarfBuzz is the oracle:
// every built file below, every fuzz input and every installed font.
#include <dirent.h>
#include <hb.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/face.h"
#include "reader_fixture.h"

namespace {

using FaceTest = ReaderTest;

Bytes filler(std::size_t n = 4) { return Bytes(n, 0xEE); }

// Where HarfBuzz finds table `tag` of face `index`, as an offset into the
// file; false when it has none there (or only a copy of its own).
bool harfbuzz_table(const Bytes& file, unsigned index, const char* tag, uint32_t& offset, uint32_t& length) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_t* table = hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    unsigned size = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(hb_blob_get_data(table, &size));
    const bool found = bytes != nullptr && size > 0 && bytes >= file.data() && bytes < file.data() + file.size();
    if (found) {
        offset = static_cast<uint32_t>(bytes - file.data());
        length = size;
    }
    hb_blob_destroy(table);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return found;
}

uint32_t be32_at(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() ? (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3]
                              : 0;
}

// Whether open_face reads face `index` of `file` without ending the run
// (a directory whose first 40 entries are cut short ends it by design).
bool opens(const Bytes& file, unsigned index) {
    std::size_t directory = 0;
    if (be32_at(file, 0) == 0x74746366) {
        if (file.size() < 12 || index >= be32_at(file, 8) || 12 + 4 * std::size_t{index} + 4 > file.size()) return false;
        directory = be32_at(file, 12 + 4 * index);
    } else if (index != 0) {
        return false;
    }
    if (directory > file.size() || file.size() - directory < 12) return false;
    const std::size_t entries = std::min<std::size_t>((file[directory + 4] << 8) | file[directory + 5], 40);
    return file.size() - directory >= 12 + 16 * entries;
}

// Every table zelk-text looks for, found where HarfBuzz finds it, or in
// neither. Returns how many faces were compared.
int expect_tables_as_harfbuzz(const Bytes& file, const std::string& name) {
    int compared = 0;
    for (unsigned index = 0; index < 3; ++index) {
        if (!opens(file, index)) continue;
        TempFile path(file);
        FaceRequest request;
        request.collection = true;
        request.index = index;
        request.whole_directory = true;
        const OpenedFace face = open_face(path.c_str(), request);
        if (face.status != FaceStatus::kOpened) continue;
        for (const char* tag : {"head", "maxp", "loca", "glyf", "CFF ", "CFF2", "cmap"}) {
            uint32_t offset = 0;
            uint32_t length = 0;
            TableRecord table{};
            const bool expected = harfbuzz_table(file, index, tag, offset, length);
            const bool found = find_table(face.font, tag, table);
            EXPECT_EQ(found, expected) << name << " face " << index << " " << tag;
            if (found && expected) {
                EXPECT_EQ(table.offset, offset) << name << " face " << index << " " << tag;
                EXPECT_EQ(table.length, length) << name << " face " << index << " " << tag;
            }
        }
        release_fonts();
        ++compared;
    }
    return compared;
}

std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') files.push_back(directory + "/" + entry->d_name);
        }
        closedir(dir);
    }
    return files;
}

Bytes with_version(Bytes font, uint32_t version) {
    for (int i = 0; i < 4; ++i) font[i] = static_cast<uint8_t>(version >> (24 - 8 * i));
    return font;
}

// A collection of `fonts`, its header of `majorVersion`.
Bytes collection(const std::vector<Bytes>& fonts, uint16_t majorVersion = 1) {
    Bytes out = {'t', 't', 'c', 'f', static_cast<uint8_t>(majorVersion >> 8), static_cast<uint8_t>(majorVersion), 0, 0};
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    u32(static_cast<uint32_t>(fonts.size()));
    std::size_t offset = 12 + 4 * fonts.size();
    for (const Bytes& font : fonts) {
        u32(static_cast<uint32_t>(offset));
        offset += font.size();
    }
    // Each font's table offsets are from its own start: move them to the
    // collection's.
    std::size_t start = out.size();
    for (Bytes font : fonts) {
        const std::size_t numTables = std::min<std::size_t>((font[4] << 8) | font[5], (font.size() - 12) / 16);
        for (std::size_t i = 0; i < numTables; ++i) {
            const std::size_t at = 12 + 16 * i + 8;
            const uint32_t moved = be32_at(font, at) + static_cast<uint32_t>(start);
            for (int b = 0; b < 4; ++b) font[at + b] = static_cast<uint8_t>(moved >> (24 - 8 * b));
        }
        out.insert(out.end(), font.begin(), font.end());
        start += font.size();
    }
    return out;
}

TEST_F(FaceTest, WholeDirectoryFindsTheTablesHarfBuzzFinds) {
    FontBuilder past_forty;
    for (int i = 0; i < 42; ++i) past_forty.table("pad ", filler());
    past_forty.table("head", head_table(1000)).table("glyf", filler()).table("loca", filler(0));
    past_forty.table("glyf", filler(8)).table("loca", filler()).table("CFF ", filler());
    const Bytes simple = FontBuilder().table("head", head_table(2048)).table("glyf", filler()).table("loca", filler()).build();
    Bytes cut_past_forty = past_forty.build();
    cut_past_forty.resize(12 + 16 * 44);
    Bytes beyond_the_file = simple;
    beyond_the_file[12 + 16 * 1 + 8] = 0x7F;  // glyf's offset far past the end
    Bytes longer_than_the_file = simple;
    longer_than_the_file[12 + 16 * 2 + 12] = 0x7F;  // loca's length

    const std::vector<std::pair<std::string, Bytes>> built = {
        {"simple", simple},
        {"duplicate tags past the 40th entry", past_forty.build()},
        {"directory cut short past the 40th entry", cut_past_forty},
        {"a table beyond the file", beyond_the_file},
        {"a table longer than the file", longer_than_the_file},
        {"sfntVersion OTTO", with_version(simple, 0x4F54544F)},
        {"sfntVersion true", with_version(simple, 0x74727565)},
        {"sfntVersion typ1", with_version(simple, 0x74797031)},
        {"an unknown sfntVersion", with_version(simple, 0x12345678)},
        {"a collection", collection({simple, past_forty.build()})},
        {"a collection of version 2", collection({simple, simple}, 2)},
        {"a collection of version 3", collection({simple, simple}, 3)},
        {"a collection with a cut font", collection({simple, cut_past_forty})},
        {"a collection with an unknown sfntVersion", collection({with_version(simple, 0x12345678), simple})},
    };
    int compared = 0;
    for (const auto& [name, file] : built) compared += expect_tables_as_harfbuzz(file, name);
    EXPECT_GE(compared, 19);

    // Every fuzz input's font, and the fonts installed here.
    int fuzz_faces = 0;
    for (const char* directory : {"/fuzz/corpus", "/fuzz/regressions"}) {
        for (const std::string& path : files_in(std::string(ZELK_SOURCE_DIR) + directory)) {
            const Bytes input = read_bytes(path);
            if (input.size() < 2 || input.size() < input[0] % 32 + 2u) continue;
            fuzz_faces += expect_tables_as_harfbuzz(Bytes(input.begin() + input[0] % 32 + 2, input.end()), path);
        }
    }
    EXPECT_GT(fuzz_faces, 500);
    // Installed by tools/deps: a font that is not there is a fault of the
    // set-up, not a row to pass over.
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"}) {
        const Bytes font = read_bytes(path);
        ASSERT_FALSE(font.empty()) << path << " is not there";
        EXPECT_GE(expect_tables_as_harfbuzz(font, path), 1) << path;
    }
}

std::string pad_tag(int i) {
    char tag[5];
    std::snprintf(tag, sizeof tag, "a%03d", i);
    return tag;
}

// The default mode examines the first 40 entries only; text mode takes
// what they leave unset from the rest, and the first 40 still decide. The
// directories are sorted, as long ones must be to be searched.
TEST_F(FaceTest, TextModeTakesTablesPastTheFortiethEntry) {
    FontBuilder builder;
    for (int i = 0; i < 41; ++i) builder.table(pad_tag(i), filler());
    builder.table("glyf", filler()).table("head", head_table(1000, 1)).table("maxp", maxp_table(9));
    TempFile file(builder.build());

    FaceRequest request;
    const OpenedFace first_forty = open_face(file.c_str(), request);
    EXPECT_EQ(first_forty.font->unitsPerEm, kUnitsPerEmUnread);
    EXPECT_EQ(first_forty.font->numGlyphs, 0);
    EXPECT_EQ(first_forty.font->glyf_offset, 0u);
    EXPECT_TRUE(first_forty.font->tables.empty());
    release_fonts();

    request.whole_directory = true;
    const FontEntry* whole = open_face(file.c_str(), request).font;
    EXPECT_EQ(whole->unitsPerEm, 1000);
    EXPECT_EQ(whole->indexToLocFormat, 1);
    EXPECT_EQ(whole->numGlyphs, 9);
    EXPECT_EQ(whole->glyf_offset, 12u + 16 * 44 + 4 * 41);
    EXPECT_EQ(whole->tables.size(), 44u);
    release_fonts();

    FontBuilder duplicates;
    for (int i = 0; i < 39; ++i) duplicates.table(pad_tag(i), filler());
    duplicates.table("maxp", maxp_table(5));
    for (int i = 0; i < 4; ++i) duplicates.table("maxp", maxp_table(9));
    TempFile duplicated(duplicates.build());
    const FontEntry* decided = open_face(duplicated.c_str(), request).font;
    EXPECT_EQ(decided->numGlyphs, 5);
    TableRecord maxp;
    ASSERT_TRUE(find_table(decided, "maxp", maxp));
    EXPECT_NE(maxp.offset, 12u + 16 * 44 + 4 * 39) << "the search meets a later maxp, which does not count";
}

}  // namespace
