// zelk FONT.ttf [STRING] [CHAR_OFFSET]: the outlines of a string's
// characters as scene text on standard output.
#include <cstdlib>
#include <cstring>
#include <new>

#include "cli/layout.h"
#include "font/failure.h"
#include "font/font.h"
#include "output/standard_output.h"

namespace {

[[noreturn]] void print_usage() {
    standard_output::write("usage: zelk *.ttf string [char offset]\n");
    standard_output::write("e.g.\n");
    standard_output::write("       zelk arialb.ttf Foo 0.1\n");
    standard_output::write("       zelk \\windows\\system\\times.ttf Foo\n");
    standard_output::flush();
    std::exit(-1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) print_usage();

    // The string is laid out byte by byte, whatever its length.
    const char* source = argc >= 3 ? argv[2] : "X";
    const std::size_t text_length = std::strlen(source);
    char* text = new (std::nothrow) char[text_length + 1];
    if (text == nullptr) fail_out_of_memory();
    std::memcpy(text, source, text_length + 1);
    const float char_offset = argc >= 4 ? static_cast<float>(std::atof(argv[3])) : 0.0f;

    FontEntry* font = load_font(argv[1]);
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
