#include "text/faces/web_font_decoder.h"

#include <dlfcn.h>
#include <sys/types.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/memory_pages.h"

namespace {

// The most a web font may hold: 64 times its own size, and 16 MiB beyond.
uint64_t most_held(std::size_t file_size) {
    return 64 * uint64_t{file_size} + (uint64_t{16} << 20);
}

void put16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value);
}

void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    put16(out, at, value >> 16);
    put16(out, at + 2, value & 0xFFFF);
}

struct WoffTable {
    uint32_t tag;
    uint32_t offset;
    uint32_t compLength;
    uint32_t origLength;
    uint32_t origChecksum;
};

// WOFF 1.0: a 44-byte header, a directory of 20-byte entries, each table
// zlib-compressed unless its compressed length equals its length.
bool decode_woff(ByteRange file, std::vector<uint8_t>& font, std::string& error) {
    ByteReader header(file);
    uint32_t signature, flavor, length, totalSfntSize;
    uint16_t numTables, reserved;
    if (!header.u32(signature) || !header.u32(flavor) || !header.u32(length) || !header.u16(numTables) ||
        !header.u16(reserved) || !header.u32(totalSfntSize) || !header.skip(44 - 20)) {
        error = "its header is cut short";
        return false;
    }
    if (length != file.size) {
        error = "its header gives a length of " + std::to_string(length) + " bytes, the file has " +
                std::to_string(file.size);
        return false;
    }
    if (numTables == 0) {
        error = "it holds no tables";
        return false;
    }
    std::vector<WoffTable> tables(numTables);
    uint64_t total = 12 + 16 * uint64_t{numTables};
    for (WoffTable& t : tables) {
        if (!header.u32(t.tag) || !header.u32(t.offset) || !header.u32(t.compLength) || !header.u32(t.origLength) ||
            !header.u32(t.origChecksum)) {
            error = "its table directory is cut short";
            return false;
        }
        if (t.offset > file.size || t.compLength > file.size - t.offset || t.compLength > t.origLength) {
            error = "a table lies outside the file, or is longer compressed than whole";
            return false;
        }
        total += (uint64_t{t.origLength} + 3) / 4 * 4;
    }
    if (total != totalSfntSize || total > most_held(file.size) || total > UINT32_MAX) {
        error = "its header says it holds " + std::to_string(totalSfntSize) + " bytes, its tables " +
                std::to_string(total) + ", at most " + std::to_string(most_held(file.size)) + " allowed";
        return false;
    }

    font.assign(static_cast<std::size_t>(total), 0);
    uint16_t entrySelector = 0;
    while ((2u << entrySelector) <= numTables) ++entrySelector;
    const uint16_t searchRange = static_cast<uint16_t>(16u << entrySelector);
    put32(font, 0, flavor);
    put16(font, 4, numTables);
    put16(font, 6, searchRange);
    put16(font, 8, entrySelector);
    put16(font, 10, static_cast<uint16_t>(numTables * 16 - searchRange));
    std::size_t at = 12 + 16 * std::size_t{numTables};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const WoffTable& t = tables[i];
        put32(font, 12 + 16 * i, t.tag);
        put32(font, 12 + 16 * i + 4, t.origChecksum);
        put32(font, 12 + 16 * i + 8, static_cast<uint32_t>(at));
        put32(font, 12 + 16 * i + 12, t.origLength);
        const uint8_t* source = file.data + t.offset;
        if (t.compLength == t.origLength) {
            std::copy(source, source + t.compLength, font.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            uLongf inflated = t.origLength;
            if (uncompress(font.data() + at, &inflated, source, t.compLength) != Z_OK || inflated != t.origLength) {
                error = "a table does not inflate to its length";
                return false;
            }
        }
        at += (std::size_t{t.origLength} + 3) / 4 * 4;
    }
    return true;
}

// libwoff2dec is a C++ library built against the shared libstdc++, whose
// thousands of symbols would be bound at every start of zelk-text: it is
// loaded for a WOFF2 file alone, and its two plain functions taken by
// their C++ names. It throws std::bad_alloc (the shared libstdc++'s) where
// memory runs out: zelk-text unwinds with the shared libgcc_s, as
// libwoff2dec does, so that the exception can be caught here (two
// unwinders, one static, would abort the run).
using FinalSize = std::size_t (*)(const uint8_t* data, std::size_t length);

// More than libwoff2dec and the shared libstdc++ it brings take mapped.
constexpr std::size_t kWoff2Room = std::size_t{16} << 20;

// libwoff2dec writes a line of its own on standard error where a table
// does not fit the font it rebuilds ("offset fail; ...") before it answers
// that the file does not decode. Standard error is zelk's, and the font's
// fault is said in zelk's words: while it converts, C's standard error is
// a stream that keeps nothing. (Only the first face's thread, or the one
// that opens a fallback face under the face set's lock, decodes; zelk
// writes its own messages once the run is over.)
class QuietStandardError {
public:
    QuietStandardError() : kept_(stderr) {
        static FILE* const nowhere = [] {
            cookie_io_functions_t discard{};
            discard.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
            return fopencookie(nullptr, "w", discard);
        }();
        if (nowhere != nullptr) stderr = nowhere;
    }
    ~QuietStandardError() { stderr = kept_; }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    FILE* const kept_;
};

using Convert = bool (*)(uint8_t* result, std::size_t result_length, const uint8_t* data, std::size_t length);

WebFontDecode decode_woff2(ByteRange file, std::vector<uint8_t>& font, std::string& error) {
    void* library = dlopen("libwoff2dec.so.1.0.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // The loader says "failed to map segment" and the like where the
        // memory to map the library is short: a run out of memory, not a
        // system without libwoff2dec.
        const char* why = dlerror();
        if (why != nullptr && std::strstr(why, "No such file") == nullptr && !memory_to_spare(kWoff2Room)) {
            return WebFontDecode::kOutOfMemory;
        }
    }
    const auto final_size =
        library != nullptr ? reinterpret_cast<FinalSize>(dlsym(library, "_ZN5woff221ComputeWOFF2FinalSizeEPKhm")) : nullptr;
    const auto convert =
        library != nullptr ? reinterpret_cast<Convert>(dlsym(library, "_ZN5woff217ConvertWOFF2ToTTFEPhmPKhm")) : nullptr;
    if (final_size == nullptr || convert == nullptr) {
        error = "libwoff2dec (libwoff1) cannot be loaded to decode it";
        return WebFontDecode::kMalformed;
    }
    const std::size_t size = final_size(file.data, file.size);
    if (size == 0) {
        error = "its header is malformed";
        return WebFontDecode::kMalformed;
    }
    if (size > most_held(file.size)) {
        error = "its header says it holds " + std::to_string(size) + " bytes, at most " +
                std::to_string(most_held(file.size)) + " allowed";
        return WebFontDecode::kMalformed;
    }
    font.assign(size, 0);
    bool converted = false;
    {
        const QuietStandardError quiet;
        try {
            converted = convert(font.data(), font.size(), file.data, file.size);
        } catch (const std::bad_alloc&) {
            return WebFontDecode::kOutOfMemory;
        } catch (...) {
            converted = false;
        }
    }
    if (!converted) {
        error = "it does not decode";
        return WebFontDecode::kMalformed;
    }
    return WebFontDecode::kDecoded;
}

}  // namespace

WebFontDecode decode_web_font(WebFontFormat format, ByteRange file, std::vector<uint8_t>& font, std::string& error) {
    if (format == WebFontFormat::kWoff2) return decode_woff2(file, font, error);
    return decode_woff(file, font, error) ? WebFontDecode::kDecoded : WebFontDecode::kMalformed;
}
