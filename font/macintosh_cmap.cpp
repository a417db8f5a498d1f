#include "font/macintosh_cmap.h"

#include <algorithm>
#include <array>
#include <utility>

#include "font/byte_reader.h"
#include "font/face.h"
#include "font/font.h"
#include "font/font_data.h"

namespace {

// Macintosh script IDs (the encoding ID of a platform 1 record) and the
// language field of a platform 1 subtable: a Macintosh language code plus
// one, 0 for any language.
constexpr uint16_t kScriptRoman = 0;
constexpr uint16_t kScriptGreek = 6;
constexpr uint16_t kScriptCyrillic = 7;
constexpr uint16_t kScriptCentralEuropean = 29;
constexpr uint16_t kLanguageIcelandic = 15 + 1;
constexpr uint16_t kLanguageTurkish = 17 + 1;
constexpr uint16_t kLanguageCroatian = 18 + 1;
constexpr uint16_t kLanguageRomanian = 37 + 1;

bool encoding_of(uint16_t script, uint16_t language, MacintoshEncoding& encoding) {
    switch (script) {
        case kScriptRoman:
            encoding = language == kLanguageTurkish     ? MacintoshEncoding::kTurkish
                       : language == kLanguageIcelandic ? MacintoshEncoding::kIcelandic
                       : language == kLanguageCroatian  ? MacintoshEncoding::kCroatian
                       : language == kLanguageRomanian  ? MacintoshEncoding::kRomanian
                                                        : MacintoshEncoding::kRoman;
            return true;
        case kScriptGreek: encoding = MacintoshEncoding::kGreek; return true;
        case kScriptCyrillic: encoding = MacintoshEncoding::kCyrillic; return true;
        case kScriptCentralEuropean: encoding = MacintoshEncoding::kCentralEuropean; return true;
        default: return false;
    }
}

// Each encoding's upper half sorted by character, for the way back: made
// once, on first use, by whichever thread comes first (the shaping thread
// looks characters up too); C++ makes the others wait for it.
using ByteOf = std::array<std::pair<uint16_t, uint8_t>, 128>;
using AllBytesOf = std::array<ByteOf, kMacintoshEncodings>;

const ByteOf& bytes_of(MacintoshEncoding encoding) {
    static const AllBytesOf sorted = [] {
        AllBytesOf all;
        for (std::size_t e = 0; e < kMacintoshEncodings; ++e) {
            for (std::size_t b = 0; b < 128; ++b) all[e][b] = {kMacintoshUpperHalves[e][b], static_cast<uint8_t>(0x80 + b)};
            std::sort(all[e].begin(), all[e].end());
        }
        return all;
    }();
    return sorted[static_cast<std::size_t>(encoding)];
}

}  // namespace

bool macintosh_byte(MacintoshEncoding encoding, uint32_t code_point, uint8_t& byte) {
    if (code_point < 0x80) {
        byte = static_cast<uint8_t>(code_point);
        return true;
    }
    const ByteOf& sorted = bytes_of(encoding);
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(code_point, uint8_t{0}),
                                        [](const std::pair<uint16_t, uint8_t>& a, const std::pair<uint32_t, uint8_t>& b) {
                                            return a.first < b.first;
                                        });
    if (found == sorted.end() || found->first != code_point) return false;
    byte = found->second;
    return true;
}

bool find_macintosh_cmap(FontEntry* font, MacintoshCmap& cmap) {
    TableRecord table;
    if (!find_table(font, "cmap", table)) return false;
    ByteReader records(font_bytes(font->data, table.offset, table.length));
    uint16_t version;
    uint16_t numTables;
    if (!records.u16(version) || !records.u16(numTables)) return false;
    bool found = false;
    for (uint16_t i = 0; i < numTables; ++i) {
        uint16_t platformID;
        uint16_t encodingID;
        uint32_t offset;
        if (!records.u16(platformID) || !records.u16(encodingID) || !records.u32(offset)) break;
        if (platformID == 0 || (platformID == 3 && (encodingID == 0 || encodingID == 1 || encodingID == 10))) {
            return false;  // a map HarfBuzz reads
        }
        if (found || platformID != 1) continue;
        // format, length, language: the same three fields in formats 0, 4, 6.
        const uint64_t subtable = uint64_t{table.offset} + offset;
        ByteReader header(font_bytes(font->data, subtable, 6));
        uint16_t format;
        uint16_t length;
        uint16_t language;
        if (!header.u16(format) || !header.u16(length) || !header.u16(language)) continue;
        if ((format != 0 && format != 4 && format != 6) || subtable + 6 > UINT32_MAX) continue;
        if (!encoding_of(encodingID, language, cmap.encoding)) continue;
        // The whole map, one glyph per byte, read now: later lookups read
        // nothing of the file.
        for (unsigned byte = 0; byte < 256; ++byte) {
            cmap.glyphs[byte] = map_char_in_subtable(font, format, static_cast<uint32_t>(subtable + 6),
                                                     static_cast<uint8_t>(byte));
        }
        found = true;
    }
    return found;
}

uint16_t map_through_macintosh_cmap(const MacintoshCmap& cmap, uint32_t code_point) {
    uint8_t byte;
    if (!macintosh_byte(cmap.encoding, code_point, byte)) return 0;
    return cmap.glyphs[byte];
}
