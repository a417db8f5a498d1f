// zelk [OPTIONS] FONT [STRING] [CHAR_OFFSET]: the outlines of a string's
// characters as scene text on standard output.
//
// This program is linked statically and starts in about a millisecond: the
// default mode needs nothing beyond it. Text mode (--text) needs HarfBuzz,
// which comes with a dozen shared libraries, so it lives in a separate
// program, zelk-text (cli/text_main.cpp), that this one hands the command
// line to.
#include <cstring>
#include <new>

#include "base/failure.h"
#include "cli/command_line.h"
#include "cli/character_layout.h"
#include "cli/text_mode_program.h"
#include "font/font.h"
#include "font/web_font.h"

int main(int argc, char** argv) {
    end_run_when_new_fails();
    const Options options = read_command_line(argc, argv);
    if (options.text) run_text_mode_program(argv);

    // The string is laid out byte by byte whatever its length, from a copy
    // of its own, or with --text-file as the file's bytes come.
    const Positional positional = read_positional(options, argc, argv);
    TextInput& text = *positional.text;

    // The font file is mapped, not read: the run touches only the pages of
    // the tables and glyphs it reads, and glyph data that a hostile loca
    // makes overlap is held once.
    const char* path = argv[options.font_argument];
    // A web font holds a font compressed: read as it is, it would draw
    // nothing and report success.
    const WebFontFormat web = web_font_format(find_or_map_font(path)->data);
    if (web != WebFontFormat::kNone) {
        fail_with(("zelk: '" + std::string(path) + "' is a web font (" + web_font_name(web) +
                   "): the default mode reads TrueType files as they are; draw it with --text\n")
                      .c_str(),
                  1);
    }
    // Without --index the file is one font, whatever it begins with:
    // load_font reads the directory at its start, of the file mapped above.
    FontEntry* font;
    if (options.has_index) {
        FaceRequest request;
        request.access = FileAccess::kMapped;
        request.collection = true;
        font = open_requested_font(options, path, request);
    } else {
        font = load_font(path);
    }
    if (!draw_characters(font, text, positional.char_offset)) fail_unreadable_text(options, text.error());

    release_fonts();
    return 0;
}
