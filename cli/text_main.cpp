// zelk-text: zelk's text mode, which zelk (cli/main.cpp) becomes for
// --text. The string is UTF-8, shaped by HarfBuzz; each shaped glyph,
// composite glyphs included, is written at its shaped position.
//
// Its run ends here and nowhere else: whatever stops it (the command line
// aside, which is refused as zelk refuses it) comes back to main as a
// Failure, memory running out as std::bad_alloc or as memory a library
// could not have (base/memory_shortage.h), and main prints it,
// after the lines drawn before it, and sets the status.
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/memory_pages.h"
#include "base/standard_output.h"
#include "cli/command_line.h"
#include "cli/text_mode_program.h"
#include "text/faces/text_face.h"
#include "text/input/line_reader.h"
#include "base/memory_shortage.h"
#include "text/shaping/runs.h"
#include "text/shaping/unicode_scripts.h"
#include "text/text_mode.h"

namespace {

// Shaping a long line takes several times its size in fresh memory
// (HarfBuzz's buffers, the clusters), and every fresh page costs a fault
// when it is first touched. Lines are shaped one after another in the same
// memory, so for a long line the heap is grown once, by about what the
// longest line will use (base/memory_pages.h).
void prepare_heap(std::size_t text_size) {
    // Once for the longest line so far: a longer one grows the heap again.
    static std::size_t prepared = 0;
    if (text_size <= prepared) return;
    prepared = text_size;
    constexpr std::size_t kLongText = 16384;
    constexpr std::size_t kBytesPerTextByte = 64;
    // Only memory there is: a heap that could not grow would be memory run
    // short (base/memory_shortage.h), where the line may need less.
    if (text_size >= kLongText && memory_to_spare(text_size * kBytesPerTextByte)) {
        grow_heap_at_once(text_size * kBytesPerTextByte);
    }
}

std::optional<Failure> run(int argc, char** argv) {
    const Options options = read_command_line(argc, argv);
    // HarfBuzz reads a face index's high 16 bits as a named instance of a
    // variable font: above 65535 it would draw another font than the one
    // the number names.
    if (options.index > 0xFFFF) {
        return Failure::refused("--index " + std::to_string(options.index) +
                                ": text mode reads fonts 0 to 65535 of a collection");
    }
    // What HarfBuzz takes as a script: one of Unicode's (any four letters
    // would be read as some script's code).
    if (!options.script.empty() &&
        !is_unicode_script(hb_script_from_string(options.script.data(), static_cast<int>(options.script.size())))) {
        return Failure::refused("--script " + options.script +
                                ": not one of Unicode's scripts (Latn, Arab, Cyrl, Hani...)");
    }

    const Positional positional = read_positional(options, argc, argv);
    // Glyphs stand at finite places: an offset that is not a finite number
    // (inf, nan, or beyond a float's range) would put them nowhere.
    if (!std::isfinite(positional.char_offset)) {
        const int at = options.string_argument + (positional.from_file ? 0 : 1);
        return Failure::refused("CHAR_OFFSET '" + std::string(argv[at]) + "' is not a finite number");
    }
    TextModeRequest request;
    request.text_name = positional.from_file ? "'" + options.text_file + "'" : "the string";
    request.text_file = options.text_file;
    // The text is checked before anything is drawn: whole where it can be
    // read again (the string, a file), else its first line and what has
    // come with it (a stream, whose later lines may be long in coming). A
    // stream's later lines are checked as they come.
    TextInput& text = *positional.text;
    LineReader lines(text, positional.from_file);
    // A text that is all there is asked on the way whether a paragraph of
    // it runs right to left: it is then set in a block as wide as its
    // widest line. Markup is asked once its tags are read.
    std::function<void(std::string_view)> ask_direction;
    if (!options.markup) ask_direction = right_to_left_finder(request.right_to_left_paragraphs);
    const LineReader::Read checked =
        text.rereadable() ? lines.check_whole_text(ask_direction) : lines.check_what_has_come();
    if (checked == LineReader::Read::kUnreadable) return text_unreadable(options.text_file, text.error());
    if (checked == LineReader::Read::kNotUtf8) return text_not_utf8(request.text_name, lines);
    // Markup is shaped without its tags: the run prepares for its lines
    // as it reads them (the tags of a span per character are most of it).
    if (!options.markup) prepare_heap(lines.longest());

    FaceChoice choice;
    choice.by_name = options.has_font_name;
    choice.font_name = options.font_name;
    if (!options.has_font_name) choice.path = argv[options.font_argument];
    choice.has_index = options.has_index;
    choice.index = options.index;
    choice.variations = options.has_variations ? &options.variations : nullptr;
    std::unique_ptr<TextFace> face;
    if (std::optional<Failure> failure = TextFace::open(choice, face)) return failure;

    request.features = options.features;
    request.direction = options.direction;
    request.script = options.script;
    request.language = options.language;
    request.fallback.on = falls_back(options);
    if (options.has_font_name) request.fallback.font_name = options.font_name;
    request.fallback.language = options.language;
    request.paragraph = options.paragraph;
    request.keep_overlaps = options.keep_overlaps;
    request.lines = &lines;
    request.text = &text;
    request.from_file = positional.from_file;
    request.shape_ahead = text.rereadable();
    request.rereadable = text.rereadable();
    request.long_line = prepare_heap;
    request.char_offset = positional.char_offset;
    request.markup = options.markup;
    request.em_points = options.font_size;
    return run_text_mode(*face, request);
}

}  // namespace

int main(int argc, char** argv) {
    take_back_standard_error(argc, argv);
    standard_output::remember_failures();
    std::optional<Failure> failure;
    try {
        failure = run(argc, argv);
    } catch (const std::bad_alloc&) {
        failure = Failure::out_of_memory();
    }
    // A library that went without memory may have said something else
    // (no such font, no outlines) or nothing at all: what the run did after
    // it is not to be trusted as done, and what it says is not the cause.
    if (memory_ran_short()) failure = Failure::out_of_memory();
    if (failure) end_run(*failure);
    return 0;
}
