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
// a collection; the rest is the font file. In text mode, bits 5 and 6 of
// byte 0 pick a paragraph (none; a box of 4 em, words, centred and
// justified; a box of 1.5 em, words then characters, to the right, lines
// spaced 1.5 apart; or a face of a collection), and bit 0 of byte L+1
// fonts that fill in characters: those of a fontconfig of the target's
// own, a copy of the input's font among them. A string that begins with
// '<' is Pango markup (--markup). Directories that end early and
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
#include "text/input/line_reader.h"
#ifdef ZELK_FUZZ_TEXT_MODE
#include <memory>
#include <new>
#include <optional>

#include "text/faces/text_face.h"
#include "text/shaping/shaping_thread.h"
#include "text/text_mode.h"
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
int long_text_file = -1;  // text mode's string made long enough for the shaping thread
std::string long_text_path;
// The folder of the fonts that fill in characters, listed by a fontconfig
// of the target's own: DejaVu Sans where it is installed, and a copy of
// each input's font (the catalogue reads the first input's, later inputs
// replace it under the catalogue's feet).
std::string fallback_folder;

const float kOffsets[] = {0.0f, 0.05f, -0.1f, 1.0f, 1e30f};
const char* const kFeatures[] = {"", "-kern", "-kern,-liga", "+smcp,dlig"};
const char* const kVariations[] = {"", "wght=700", "wght=100,slnt=-10", "wdth=50,opsz=9"};

// What one input asks for.
struct FuzzInput {
    bool text_mode;
    bool collection;
    unsigned layout;   // text mode's paragraph, where not a collection
    uint8_t choice;    // the char offset, features, instance, direction and font of a collection
    bool markup;       // the string begins with '<'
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
    input.layout = (data[0] >> 5) & 3;
    // The string as --text-file reads it: written to a file of its own.
    if (ftruncate(text_file, 0) != 0 || pwrite(text_file, data + 1, length, 0) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    input.choice = data[length + 1];
    input.markup = length > 0 && data[1] == '<';
    input.font = data + length + 2;
    input.font_size = size - length - 2;
    return true;
}

// The font written to its file.
void write_font_file(const FuzzInput& input) {
    if (ftruncate(font_file, 0) != 0 ||
        pwrite(font_file, input.font, input.font_size, 0) != static_cast<ssize_t>(input.font_size)) {
        std::abort();
    }
}

// The font opened as the default mode opens it: without --index the file
// is one font whatever it begins with; --index knows collections. Null
// for a directory cut short or a font of a collection that is not there,
// which end zelk by design.
FontEntry* open_default_mode_font(const FuzzInput& input) {
    unsigned long index = 0;
    if (input.collection) {
        if (!pick_font(input.font, input.font_size, input.choice >> 4, index)) return nullptr;
    } else if (!directory_is_whole(input.font, input.font_size, 0)) {
        return nullptr;
    }
    write_font_file(input);
    // zelk maps the file; the pieces read with pread serve a file that
    // cannot be mapped. Odd choices take that way.
    FaceRequest request;
    request.access = (input.choice & 1) == 0 ? FileAccess::kMapped : FileAccess::kPieces;
    request.collection = input.collection;
    request.index = index;
    const OpenedFace face = open_face(font_path, request);
    if (face.status != FaceStatus::kOpened) std::abort();  // picked above
    return face.font;
}

void run_default_mode(const FuzzInput& input, float char_offset) {
    FontEntry* font = open_default_mode_font(input);
    if (font == nullptr) return;
    // The string as --text-file reads it: from its file, as it comes.
    TextInput text(text_path);
    if (!text.opened() || !draw_characters(font, text, char_offset)) std::abort();
    release_fonts();
}

#ifdef ZELK_FUZZ_TEXT_MODE
// The scene text of one run, when it is to be compared: standard output
// goes to a file of its own meanwhile.
class CapturedOutput {
public:
    CapturedOutput() {
        if (ftruncate(scene_file, 0) != 0 || lseek(scene_file, 0, SEEK_SET) != 0 || dup2(scene_file, STDOUT_FILENO) < 0) {
            std::abort();
        }
    }
    std::string text() {
        standard_output::flush();
        const off_t size = lseek(scene_file, 0, SEEK_END);
        std::string scene(static_cast<std::size_t>(size), '\0');
        if (size < 0 || pread(scene_file, &scene[0], scene.size(), 0) != size) std::abort();
        if (dup2(null_output, STDOUT_FILENO) < 0) std::abort();
        return scene;
    }

    static int scene_file;
    static int null_output;
};
int CapturedOutput::scene_file = -1;
int CapturedOutput::null_output = -1;

// zelk-text's run past its command line, on the text in `path`; what it
// wrote and how it ended.
struct TextRun {
    std::string scene;
    std::string failure;
};
TextRun run_text(TextFace& face, TextModeRequest request, const std::string& path, bool shape_ahead) {
    CapturedOutput output;
    TextInput text(path);
    LineReader lines(text, true);
    if (!text.opened() || lines.check_whole_text() != LineReader::Read::kEnd) std::abort();
    request.lines = &lines;
    request.text = &text;
    request.from_file = true;
    request.shape_ahead = shape_ahead;
    request.rereadable = true;  // either way, as a file is
    TextRun run;
    try {
        if (std::optional<Failure> failure = run_text_mode(face, request)) run.failure = failure->message;
    } catch (const std::bad_alloc&) {
        run.failure = "Out of memory";
    }
    run.scene = output.text();
    return run;
}
#endif

void run_text_mode_on(const FuzzInput& input, float char_offset) {
#ifdef ZELK_FUZZ_TEXT_MODE
    write_font_file(input);
    const uint8_t choice = input.choice;
    FaceChoice face_choice;
    face_choice.path = font_path;
    face_choice.has_index = input.collection;
    if (input.font_size >= 12 && be32(input.font) == 0x74746366) {  // 'ttcf': a face of the collection
        const uint32_t numFonts = be32(input.font + 8);
        face_choice.index = numFonts == 0 ? 0 : (choice >> 4) % numFonts;
    }
    const std::string variations = kVariations[(choice >> 4) % (sizeof kVariations / sizeof kVariations[0])];
    if (!variations.empty()) face_choice.variations = &variations;
    // A face it refuses (an instance the font does not have) is tried
    // again at the default instance; any other refusal writes nothing.
    std::unique_ptr<TextFace> face;
    std::optional<Failure> refused = TextFace::open(face_choice, face);
    if (refused && face_choice.variations != nullptr) {
        face_choice.variations = nullptr;
        refused = TextFace::open(face_choice, face);
    }
    if (refused) return;
    // Every composite of the first glyphs, whatever shaping picks.
    GlyphAssembler assembler(&face->font());
    for (unsigned g = 0; g < std::min<unsigned>(face->font().numGlyphs, 32); ++g) {
        assembler.outline(static_cast<uint16_t>(g));
    }
    TextModeRequest request;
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
    request.text_name = "the string";
    request.markup = input.markup;
    // A paragraph in a box, horizontal lines alone (zelk refuses --width
    // for vertical ones).
    const unsigned paragraph = input.collection ? 0 : input.layout;
    if (paragraph != 0 && (request.direction.empty() || request.direction == "rtl")) {
        ParagraphSettings& settings = request.paragraph;
        settings.width = paragraph == 1 ? 4.0 : 1.5;
        settings.wrap = paragraph == 1 ? ParagraphSettings::Wrap::kWord : ParagraphSettings::Wrap::kWordThenCharacter;
        settings.align = paragraph == 1 ? ParagraphSettings::Align::kCenter : ParagraphSettings::Align::kRight;
        settings.justify = paragraph == 1;
        if (paragraph == 2) settings.line_spacing = 1.5;
    }
    if ((choice & 1) != 0 && !fallback_folder.empty()) {
        request.fallback.on = true;
        const std::string copy = fallback_folder + "/fuzzed.ttf";
        FILE* f = std::fopen(copy.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (input.font_size > 0 && std::fwrite(input.font, 1, input.font_size, f) != input.font_size) std::abort();
        std::fclose(f);
    }
    // The string as --text-file reads it: checked whole, then line by line
    // as it comes.
    if ((choice & 2) == 0) {
        TextInput text(text_path);
        LineReader lines(text, true);
        if (!text.opened() || lines.check_whole_text() != LineReader::Read::kEnd) return;
        request.lines = &lines;
        request.text = &text;
        request.from_file = true;
        request.rereadable = true;
        try {
            run_text_mode(*face, request);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    // Or a text long enough for the shaping thread: the string as lines
    // again and again, one more character each time, past several batches.
    // What the thread shapes must be what shaping line by line writes.
    std::string text;
    {
        TextInput string(text_path);
        LineReader lines(string, true);
        if (!string.opened() || lines.check_whole_text() != LineReader::Read::kEnd) return;
        TextInput again(text_path);
        while (again.read_more()) {
        }
        const std::string_view held = again.held();
        static const char* const kMore[] = {"a", " b", "\xd7\xa9", "\xd7\x9c ", "\xd9\x84\xd8\xa7"};
        for (std::size_t i = 0; text.size() < 3 * ShapingThread::kBatchBytes; ++i) {
            text.append(held.data(), held.size());
            for (std::size_t k = 0; k <= i % 7; ++k) text += kMore[(i + k) % 5];
            text += '\n';
        }
    }
    if (ftruncate(long_text_file, 0) != 0 ||
        pwrite(long_text_file, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        std::abort();
    }
    const TextRun ahead = run_text(*face, request, long_text_path, true);
    const TextRun in_turn = run_text(*face, request, long_text_path, false);
    if (ahead.scene != in_turn.scene || ahead.failure != in_turn.failure) std::abort();
#else
    (void)input;
    (void)char_offset;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput input;
    if (!read_input(data, size, input)) return 0;
    const float char_offset = kOffsets[input.choice % (sizeof kOffsets / sizeof kOffsets[0])];
    if (input.text_mode) {
        run_text_mode_on(input, char_offset);
    } else {
        run_default_mode(input, char_offset);
    }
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
    long_text_file = memfd_create("zelk-fuzz-long-text", 0);
    if (long_text_file < 0) std::abort();
    long_text_path = "/proc/self/fd/" + std::to_string(long_text_file);
    // The scene text itself is not checked here, but where two runs must
    // write the same; keep the terminal quiet.
    const int null_output = open("/dev/null", O_WRONLY);
    if (null_output < 0 || dup2(null_output, STDOUT_FILENO) < 0) std::abort();
#ifdef ZELK_FUZZ_TEXT_MODE
    CapturedOutput::null_output = null_output;
    CapturedOutput::scene_file = memfd_create("zelk-fuzz-scene", 0);
    if (CapturedOutput::scene_file < 0) std::abort();
    // fontconfig of the target's own, without a cache: its folder read at
    // the first input that falls back.
    char folder[] = "/tmp/zelk-fuzz-fonts-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
        fallback_folder = folder;
        const std::string configuration = fallback_folder + "/fonts.conf";
        FILE* conf = std::fopen(configuration.c_str(), "w");
        if (conf == nullptr) std::abort();
        std::fprintf(conf, "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s/cache</cachedir></fontconfig>\n",
                     folder, folder);
        std::fclose(conf);
        const std::string sans = fallback_folder + "/DejaVuSans.ttf";
        if (symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", sans.c_str()) != 0) std::abort();
        setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
        std::atexit([] {
            for (const char* name : {"/fonts.conf", "/DejaVuSans.ttf", "/fuzzed.ttf"}) {
                unlink((fallback_folder + name).c_str());
            }
            rmdir(fallback_folder.c_str());
        });
    }
#else
    close(null_output);
#endif
    return 0;
}
