// The command line: options first, each beginning with "--", then what the
// default mode has always taken: FONT [STRING] [CHAR_OFFSET].
//
// The first argument that does not begin with "--", or the argument after a
// lone "--", is the font path; everything after it is positional, whatever
// it looks like. With --text-file the string comes from the file and
// CHAR_OFFSET follows the font path. A path that begins with "--" is given as "./--name" or
// after "--". With --font-name (text mode) there is no font path: what
// follows the options is STRING and CHAR_OFFSET.
#ifndef ZELK_CLI_OPTIONS_H
#define ZELK_CLI_OPTIONS_H

#include <string>

#include "base/paragraph_settings.h"

struct Options {
    bool help = false;
    bool version = false;
    bool text = false;             // --text: UTF-8, shaped with HarfBuzz
    bool has_features = false;     // --features LIST
    std::string features;
    bool has_variations = false;   // --variations LIST: an instance of a variable font
    std::string variations;
    bool has_index = false;        // --index N: the Nth font of a collection
    unsigned long index = 0;
    bool has_text_file = false;    // --text-file FILE: the string from FILE ("-": standard input)
    std::string text_file;
    std::string direction;         // --direction ltr|rtl|ttb|btt; empty: from the text
    std::string script;            // --script TAG (ISO 15924); empty: from the text
    std::string language;          // --language TAG (BCP 47); empty: HarfBuzz's default
    bool has_font_name = false;    // --font-name NAME: the font fontconfig finds for NAME, in place of FONT
    std::string font_name;
    // --fallback, --no-fallback (the last given wins): characters the font
    // lacks drawn from other fonts; -1: neither given (on with
    // --font-name, off with a path).
    int fallback = -1;
    // Paragraphs set in a box: --width EM (wrapped at that width), --wrap
    // word|char|word-char, --align left|center|right, --justify,
    // --line-spacing FACTOR.
    ParagraphSettings paragraph;
    bool has_width = false;
    bool has_align = false;
    bool has_line_spacing = false;
    bool keep_overlaps = false;  // --keep-overlaps
    bool markup = false;         // --markup: the text is Pango markup
    bool has_font_size = false;  // --font-size POINTS: the em's size, for the markup's sizes in points
    double font_size = 12;
    int font_argument = 0;         // argv index of the font path; 0 when there is none
    int string_argument = 0;       // argv index of what follows the font (STRING, or CHAR_OFFSET with --text-file)
    std::string error;             // set when the command line is wrong
};

Options parse_options(int argc, char** argv);

// Whether the run fills in characters the font lacks from other fonts.
inline bool falls_back(const Options& options) {
    return options.fallback == 1 || (options.fallback == -1 && options.has_font_name);
}

#endif
