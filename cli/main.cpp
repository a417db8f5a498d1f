// zelk [OPTIONS] FONT [STRING] [CHAR_OFFSET]: the outlines of a string's
// characters as scene text on standard output.
//
// This program is linked statically and starts in about a millisecond: the
// default mode needs nothing beyond it. Text mode (--text) needs HarfBuzz,
// which comes with a dozen shared libraries, so it lives in a separate
// program, zelk-text, that this one hands the command line to.
#include <cstdlib>
#include <cstring>
#include <new>

#include "cli/help.h"
#include "cli/layout.h"
#include "cli/options.h"
#include "cli/text_mode_program.h"
#include "font/failure.h"
#include "font/font.h"
#include "output/standard_output.h"

int main(int argc, char** argv) {
    const Options options = read_command_line(argc, argv);
    if (options.text) run_text_mode_program(argv);

    // What follows the font path is read as it always was: the string,
    // laid out byte by byte whatever its length, and the char offset.
    const int positional = options.font_argument;
    const int rest = argc - positional;
    const char* source = rest >= 2 ? argv[positional + 1] : "X";
    const std::size_t text_length = std::strlen(source);
    char* text = new (std::nothrow) char[text_length + 1];
    if (text == nullptr) fail_out_of_memory();
    std::memcpy(text, source, text_length + 1);
    const float char_offset = rest >= 3 ? static_cast<float>(std::atof(argv[positional + 2])) : 0.0f;

    const char* path = argv[positional];
    FontEntry* font = options.has_index ? load_collection_font(find_or_open_font(path), options.index) : load_font(path);
    standard_output::write("// Font: '");
    standard_output::write(font->path);
    standard_output::write("'\n");
    if (text_length > 1) standard_output::write("object {\n");
    layout_text(font, text, text_length, char_offset);
    if (text_length > 1) standard_output::write("   }\n");
    standard_output::flush();

    release_fonts();
    delete[] text;
    return 0;
}
