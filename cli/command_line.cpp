#include "cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "cli/help.h"
#include "font/font.h"

void fail_command_line(const char* what) {
    std::fprintf(stderr, "zelk: %s\n", what);
    std::exit(2);
}

Options read_command_line(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    if (!options.error.empty()) fail_command_line(options.error.c_str());
    if (options.help) print_help();
    if (options.version) print_version();
    if (options.font_argument == 0) print_usage();
    return options;
}

Positional read_positional(const Options& options, int argc, char** argv) {
    const int font = options.font_argument;
    const int rest = argc - font;
    Positional positional;
    positional.text = rest >= 2 ? argv[font + 1] : "X";
    positional.text_length = std::strlen(positional.text);
    positional.char_offset = rest >= 3 ? static_cast<float>(std::atof(argv[font + 2])) : 0.0f;
    return positional;
}

FontEntry* open_requested_font(const Options& options, const char* path, bool collections) {
    if (!collections) return load_font(path);
    FontEntry* font = find_or_open_font(path);
    uint32_t numFonts;
    const CollectionFont found = load_collection_font(font, options.index, numFonts);
    if (found == CollectionFont::kFound) return font;
    std::string what = "--index " + std::to_string(options.index) + ": ";
    if (found == CollectionFont::kNotACollection) {
        what += "'" + std::string(path) + "' is a single font, not a collection: its only index is 0";
    } else if (numFonts == 0) {
        what += "the collection '" + std::string(path) + "' holds no fonts";
    } else {
        what += "the collection '" + std::string(path) + "' holds " + std::to_string(numFonts) + " font" +
                (numFonts == 1 ? "" : "s") + ", 0 to " + std::to_string(numFonts - 1);
    }
    fail_command_line(what.c_str());
}
