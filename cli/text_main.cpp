// zelk-text: zelk's text mode, run by zelk (cli/main.cpp) for --text. The
// string is UTF-8, shaped by HarfBuzz; each shaped glyph, composite glyphs
// included, is written at its shaped position.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/command_line.h"
#include "cli/text_mode_program.h"
#include "font/font.h"
#include "font/font_data.h"
#include "font/web_font.h"
#include "text/font_names.h"
#include "text/line_reader.h"
#include "text/runs.h"
#include "text/unicode_scripts.h"
#include "text/text_mode.h"
#include "text/utf8.h"
#include "text/web_font_decoder.h"

namespace {

// Shaping a long line takes several times its size in fresh memory
// (HarfBuzz's buffers, the clusters), and every fresh page costs a fault
// when it is first touched. Lines are shaped one after another in the same
// memory, so for a long line the heap is grown once, by about what the
// longest line will use, and its pages are made present in one call;
// malloc then serves the run from them and keeps them. Where the kernel
// offers them, the heap's whole 2 MB stretches are huge pages: HarfBuzz
// goes over its buffers many times, and on small pages nearly a third of
// its time went to the page walks.
void prepare_heap(std::size_t text_size) {
    // Once for the longest line so far: a longer one grows the heap again.
    static std::size_t prepared = 0;
    if (text_size <= prepared) return;
    prepared = text_size;
    constexpr std::size_t kLongText = 16384;
    constexpr std::size_t kBytesPerTextByte = 64;
    if (text_size < kLongText) return;
    const std::size_t bytes = text_size * kBytesPerTextByte;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);  // large blocks from the heap, not from mmap
    mallopt(M_TRIM_THRESHOLD, 1 << 30);  // and kept there when freed
    const uintptr_t start = reinterpret_cast<uintptr_t>(sbrk(0));
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    std::free(block);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (start + page - 1) / page * page;
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t huge_first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t huge_end = end / kHugePage * kHugePage;
    if (huge_end > huge_first) madvise(reinterpret_cast<void*>(huge_first), huge_end - huge_first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)first;
#endif
}

// A text that is not UTF-8: status 2, as for a wrong command line.
[[noreturn]] void refuse_text(const Options& options, const Positional& positional, const LineReader& lines) {
    const std::string source = positional.from_file ? "'" + options.text_file + "'" : "the string";
    char what[96];
    std::snprintf(what, sizeof what, " is not UTF-8: byte %zu (0x%02X) does not begin a character", lines.invalid_at(),
                  static_cast<unsigned>(lines.invalid_byte()));
    refuse_run((source + what).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    take_back_standard_error(argc, argv);
    end_run_when_new_fails();
    const Options options = read_command_line(argc, argv);
    // HarfBuzz reads a face index's high 16 bits as a named instance of a
    // variable font: above 65535 it would draw another font than the one
    // the number names.
    if (options.index > 0xFFFF) {
        refuse_run(("--index " + std::to_string(options.index) +
                           ": text mode reads fonts 0 to 65535 of a collection").c_str());
    }

    // What HarfBuzz takes as a script: one of Unicode's (any four letters
    // would be read as some script's code).
    if (!options.script.empty() &&
        !is_unicode_script(hb_script_from_string(options.script.data(), static_cast<int>(options.script.size())))) {
        refuse_run(("--script " + options.script + ": not one of Unicode's scripts (Latn, Arab, Cyrl, Hani...)").c_str());
    }

    const Positional positional = read_positional(options, argc, argv);
    // Glyphs stand at finite places: an offset that is not a finite number
    // (inf, nan, or beyond a float's range) would put them nowhere.
    if (!std::isfinite(positional.char_offset)) {
        const int at = options.string_argument + (positional.from_file ? 0 : 1);
        refuse_run(("CHAR_OFFSET '" + std::string(argv[at]) + "' is not a finite number").c_str());
    }
    // The text is checked before anything is drawn: whole where it can be
    // read again (the string, a file), else its first line and what has
    // come with it (a stream, whose later lines may be long in coming). A
    // stream's later lines are checked as they come.
    TextInput& text = *positional.text;
    LineReader lines(text, positional.from_file);
    const LineReader::Read checked = text.rereadable() ? lines.check_whole_text() : lines.check_what_has_come();
    if (checked == LineReader::Read::kUnreadable) fail_unreadable_text(options, text.error());
    if (checked == LineReader::Read::kNotUtf8) refuse_text(options, positional, lines);
    prepare_heap(lines.longest());

    // Text mode maps the whole font file: HarfBuzz reads its tables from
    // anywhere in it, shares the bytes the reader holds, and only the pages
    // read cost memory and time (one face of a large collection is a small
    // part of it). The face's whole directory is read, as HarfBuzz reads it.
    // A font by name: the file fontconfig finds, and its face (--index,
    // when given, still picks the face).
    Options opening = options;
    NamedFont named;
    if (options.has_font_name) {
        std::string error;
        switch (find_font_by_name(options.font_name, named, error)) {
            case FontNameEnd::kFound: break;
            case FontNameEnd::kNotAPattern: refuse_run(("--font-name: " + error).c_str());
            case FontNameEnd::kNoFontconfig: refuse_run(("--font-name: fontconfig cannot be loaded: " + error).c_str());
            case FontNameEnd::kNoSuchFamily: fail_with(("zelk: --font-name: " + error + "\n").c_str(), 1);
        }
        if (!options.has_index) {
            opening.index = named.face;
        } else {
            named.instance = 0;  // the instance was the matched face's
        }
    }
    const char* path = options.has_font_name ? named.path.c_str() : argv[options.font_argument];
    // A web font is decoded in memory, and read from there as the font it
    // holds; the file is not read again.
    FontData* file = find_or_map_font(path)->data;
    const WebFontFormat web = web_font_format(file);
    if (web != WebFontFormat::kNone) {
        std::vector<uint8_t> decoded;
        std::string error;
        if (!decode_web_font(web, font_bytes(file, 0, font_data_size(file)), decoded, error)) {
            fail_with(("zelk: '" + std::string(path) + "' is a malformed " + web_font_name(web) + " font: " + error + "\n")
                          .c_str(),
                      1);
        }
        replace_font_bytes(file, std::move(decoded));
    }
    FaceRequest face;
    face.access = FileAccess::kMapped;
    face.collection = true;
    face.whole_directory = true;
    FontEntry* font = open_requested_font(opening, path, face);

    // HarfBuzz checks each table once and trusts it afterwards: a process
    // that opens the font to change it ends the run first; where the file
    // cannot be leased and others than the superuser may change it,
    // HarfBuzz reads copies of the tables (for a large CJK font, tens of
    // megabytes and several milliseconds).
    static const std::string changing = "zelk: '" + std::string(path) + "' is being changed: the run stops here\n";
    TextModeRequest request;
    request.copy_tables = web == WebFontFormat::kNone && !end_run_when_font_changes(font->data, changing.c_str()) &&
                          !only_the_superuser_changes_font(font->data);
    request.file = font_bytes(font->data, 0, font_data_size(font->data));
    request.index = static_cast<unsigned>(opening.index);
    request.named_instance = named.instance;
    request.variations = options.has_variations ? &options.variations : nullptr;
    request.features = options.features;
    request.direction = options.direction;
    request.script = options.script;
    request.language = options.language;
    request.lines = &lines;
    request.shape_ahead = text.rereadable();
    request.long_line = prepare_heap;
    request.char_offset = positional.char_offset;
    std::string error;
    switch (run_text_mode(font, request, error)) {
        case TextModeEnd::kWritten: break;
        case TextModeEnd::kBadVariations: refuse_run(("--variations: " + error).c_str());
        case TextModeEnd::kBadFeatures: refuse_run(("--features: " + error).c_str());
        case TextModeEnd::kNoOutlines:
            fail_with(("zelk: '" + std::string(path) + "' has no outlines to draw: no glyf, CFF or CFF2 table\n").c_str(),
                      1);
        case TextModeEnd::kOutOfMemory: fail_out_of_memory();
        case TextModeEnd::kUnreadableText: fail_unreadable_text(options, text.error());
        case TextModeEnd::kNotUtf8: refuse_text(options, positional, lines);
        case TextModeEnd::kPastTheShapersLimit:
            // Drawing what HarfBuzz kept would be a scene the font does not
            // make (the substitutions cut off midway), reported as success.
            fail_with(("zelk: " + error + ": the font's substitutions grow the text past the glyphs HarfBuzz shapes\n")
                          .c_str(),
                      1);
    }
    release_fonts();
    return 0;
}
