// zelk-text: zelk's text mode, run by zelk for --text. The string is UTF-8,
// shaped by HarfBuzz; each shaped glyph, composite glyphs included, is
// written at its shaped position.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/options.h"
#include "font/failure.h"
#include "font/font.h"
#include "font/font_data.h"
#include "output/standard_output.h"
#include "text/harfbuzz.h"
#include "text/text_layout.h"
#include "text/utf8.h"

namespace {

[[noreturn]] void fail_text_mode(const std::string& what) {
    fail_command_line(what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_command_line(argc, argv);

    const int positional = options.font_argument;
    const int rest = argc - positional;
    const std::string text = rest >= 2 ? argv[positional + 1] : "X";
    const float char_offset = rest >= 3 ? static_cast<float>(std::atof(argv[positional + 2])) : 0.0f;
    const std::size_t invalid = first_invalid_utf8(text);
    if (invalid != std::string::npos) {
        char what[96];
        std::snprintf(what, sizeof what, "the string is not UTF-8: byte %zu (0x%02X) does not begin a character",
                      invalid, static_cast<unsigned>(static_cast<unsigned char>(text[invalid])));
        fail_text_mode(what);
    }

    // Text mode holds the whole font file, read at once: HarfBuzz reads its
    // tables from anywhere in it, and shares the bytes the reader holds.
    FontEntry* font = find_or_open_font(argv[positional]);
    const ByteRange whole = font_bytes(font->data, 0, font_data_size(font->data));
    font = load_collection_font(font, options.index);

    {
        // The shaped glyphs hold HarfBuzz's view of the font's bytes: they go
        // before the font does.
        ShapedText glyphs;
        std::string error;
        switch (shape_text(whole.data, whole.size, static_cast<unsigned>(options.index), font->unitsPerEm, text,
                           options.features, glyphs, error)) {
            case ShapeResult::kShaped: break;
            case ShapeResult::kNoHarfBuzz: fail_text_mode("text mode needs HarfBuzz: " + error);
            case ShapeResult::kBadFeatures: fail_text_mode("--features: " + error);
            case ShapeResult::kOutOfMemory: fail_out_of_memory();
        }

        standard_output::write("// Font: '");
        standard_output::write(font->path);
        standard_output::write("'\n");
        const bool outer = count_code_points(text) > 1;
        if (outer) standard_output::write("object {\n");
        layout_shaped_text(font, text, glyphs, char_offset);
        if (outer) standard_output::write("   }\n");
        standard_output::flush();
    }
    release_fonts();
    return 0;
}
