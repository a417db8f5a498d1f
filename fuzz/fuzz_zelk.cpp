// Drives the whole path from font bytes to scene text, in both modes: the
// font written to a file (a memfd) and read as zelk reads files: mapped, or
// piece by piece as a file that cannot be mapped is read; the directory (of a
// collection's font too), the character mapping and decoding through the
// default mode's layout, or shaping, drawing and composite glyphs at an
// instance through text mode's; the scene and its writer; the release of
// every font.
//
// The string, too, is written to a file and read back as --text-file reads
// it.
//
// Input: byte 0 holds the length L of the string (its low 5 bits) and the
// mode (its high 3 bits: 0-3 the default mode, 4-7 text mode), bytes 1..L
// the string, byte L+1 picks the char offset, the features and the font of
// a collection; the rest is the font file. Directories that end early and
// collection indices out of range make zelk exit by design; those inputs
// are passed over here and covered by the tests.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/standard_output.h"
#include "cli/command_line.h"
#include "cli/character_layout.h"
#include "font/byte_reader.h"
#include "font/composite.h"
#include "font/face.h"
#include "font/font.h"
#include "font/font_data.h"
#include "output/scene.h"
#include "text/line_reader.h"
#ifdef ZELK_FUZZ_TEXT_MODE
#include "font/web_font.h"
#include "text/text_mode.h"
#include "text/web_font_decoder.h"
#endif

namespace {

bool directory_is_whole(const uint8_t* font, std::size_t size, std::size_t directory) {
    if (directory > size || size - directory < 12) return false;
    const std::size_t entries = std::min<std::size_t>(be16(font + directory + 4), 40);
    return size - directory >= 12 + 16 * entries;
}

// The font of a collection the input picks, when its directory is whole;
// font 0 of a single font.
bool pick_font(const uint8_t* font, std::size_t size, unsigned pick, unsigned long& index) {
    index = 0;
    if (size >= 12 && be32(font) == 0x74746366) {  // 'ttcf'
        const uint32_t numFonts = be32(font + 8);
        if (numFonts == 0) return false;
        index = pick % numFonts;
        if (12 + 4 * uint64_t{index} + 4 > size) return false;
        return directory_is_whole(font, size, be32(font + 12 + 4 * index));
    }
    return directory_is_whole(font, size, 0);
}

// The files the font bytes and the string are written to for each input,
// and their paths.
int font_file = -1;
char font_path[64];
int text_file = -1;
std::string text_path;

const float kOffsets[] = {0.0f, 0.05f, -0.1f, 1.0f, 1e30f};
const char* const kFeatures[] = {"", "-kern", "-kern,-liga", "+smcp,dlig"};
const char* const kVariations[] = {"", "wght=700", "wght=100,slnt=-10", "wdth=50,opsz=9"};

// What one input asks for.
struct FuzzInput {
    bool text_mode;
    bool collection;
    uint8_t choice;    // the char offset, features, instance, direction and font of a collection
    const uint8_t* font;
    std::size_t font_size;
};

// Splits `data` into the run it asks for; false for an input too short.
bool read_input(const uint8_t* data, std::size_t size, FuzzInput& input) {
    if (size < 2) return false;
    const std::size_t length = data[0] % 32;
    if (size < length + 2) return false;
    input.text_mode = data[0] >= 128;
    input.collection = (data[0] & 0x60) == 0x60;
    // The string as --text-file reads it: written to a file of its own.
    if (ftruncate(text_file, 0) != 0 || pwrite(text_file, data + 1, length, 0) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    input.choice = data[length + 1];
    input.font = data + length + 2;
    input.font_size = size - length - 2;
    return true;
}

// The font written to its file and opened as zelk opens it: the default
// mode without --index takes the file as one font whatever it begins with;
// --index and text mode know collections. Null for a directory cut short
// or a font of a collection that is not there, which end zelk by design.
FontEntry* open_input_font(const FuzzInput& input, unsigned long& index) {
    index = 0;
    // Text mode decodes a web font in memory, as zelk-text does, and reads
    // the font it holds.
    const uint8_t* font = input.font;
    std::size_t font_size = input.font_size;
    std::vector<uint8_t> decoded;
#ifdef ZELK_FUZZ_TEXT_MODE
    const WebFontFormat format = web_font_format(ByteRange{font, font_size});
    if (input.text_mode && format != WebFontFormat::kNone) {
        std::string error;
        if (!decode_web_font(format, {font, font_size}, decoded, error)) return nullptr;
        font = decoded.data();
        font_size = decoded.size();
    }
#endif
    if (input.collection || input.text_mode) {
        if (!pick_font(font, font_size, input.choice >> 4, index)) return nullptr;
    } else if (!directory_is_whole(font, font_size, 0)) {
        return nullptr;
    }
    if (ftruncate(font_file, 0) != 0 ||
        pwrite(font_file, input.font, input.font_size, 0) != static_cast<ssize_t>(input.font_size)) {
        std::abort();
    }
    // Both programs map the file; the pieces read with pread serve a file
    // that cannot be mapped. Odd choices take that way in the default mode.
    FaceRequest request;
    request.access = input.text_mode || (input.choice & 1) == 0 ? FileAccess::kMapped : FileAccess::kPieces;
    request.collection = input.collection || input.text_mode;
    request.index = index;
    request.whole_directory = input.text_mode;
    if (!decoded.empty()) replace_font_bytes(find_or_map_font(font_path)->data, std::move(decoded));
    const OpenedFace face = open_face(font_path, request);
    if (face.status != FaceStatus::kOpened) std::abort();  // picked above
    return face.font;
}

void run_default_mode(FontEntry* font, float char_offset) {
    // The string as --text-file reads it: from its file, as it comes.
    TextInput text(text_path);
    if (!text.opened() || !draw_characters(font, text, char_offset)) std::abort();
}

void run_text_mode_on(FontEntry* font, const FuzzInput& input, unsigned long index, float char_offset) {
    // Every composite of the first glyphs, whatever shaping picks.
    GlyphAssembler assembler(font);
    for (unsigned g = 0; g < std::min<unsigned>(font->numGlyphs, 32); ++g) {
        assembler.outline(static_cast<uint16_t>(g));
    }
#ifdef ZELK_FUZZ_TEXT_MODE
    // zelk-text's run past its command line; a request it refuses (an
    // instance the font does not have) writes nothing.
    const uint8_t choice = input.choice;
    TextModeRequest request;
    request.file = font_bytes(font->data, 0, font_data_size(font->data));
    request.index = static_cast<unsigned>(index);
    const std::string variations = kVariations[(choice >> 4) % (sizeof kVariations / sizeof kVariations[0])];
    if (!variations.empty()) request.variations = &variations;
    request.features = kFeatures[(choice >> 2) % (sizeof kFeatures / sizeof kFeatures[0])];
    // Lines and runs as the text has them, or one direction for every line
    // (vertical too), with a script and a language.
    static const char* const kDirections[] = {"", "ttb", "rtl", "btt"};
    request.direction = kDirections[(choice >> 6) % 4];
    if ((choice & 0x20) != 0) {
        request.script = "Cyrl";
        request.language = "sr";
    }
    request.char_offset = char_offset;
    // The string as --text-file reads it: checked whole, then line by line
    // as it comes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TextInput text(text_path);
        LineReader lines(text, true);
        if (!text.opened() || lines.check_whole_text() != LineReader::Read::kEnd) return;
        request.lines = &lines;
        std::string error;
        if (run_text_mode(font, request, error) != TextModeEnd::kBadVariations) return;
        request.variations = nullptr;
    }
#else
    (void)index;
    (void)char_offset;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput input;
    if (!read_input(data, size, input)) return 0;
    unsigned long index;
    FontEntry* font = open_input_font(input, index);
    if (font == nullptr) return 0;
    const float char_offset = kOffsets[input.choice % (sizeof kOffsets / sizeof kOffsets[0])];
    if (input.text_mode) {
        run_text_mode_on(font, input, index, char_offset);
    } else {
        run_default_mode(font, char_offset);
    }
    release_fonts();
    standard_output::flush();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    font_file = memfd_create("zelk-fuzz-font", 0);
    if (font_file < 0) std::abort();
    std::snprintf(font_path, sizeof font_path, "/proc/self/fd/%d", font_file);
    text_file = memfd_create("zelk-fuzz-text", 0);
    if (text_file < 0) std::abort();
    text_path = "/proc/self/fd/" + std::to_string(text_file);
    // The scene text itself is not checked here; keep the terminal quiet.
    const int null_output = open("/dev/null", O_WRONLY);
    if (null_output < 0 || dup2(null_output, STDOUT_FILENO) < 0) std::abort();
    close(null_output);
    return 0;
}
