// The command line both programs read, zelk and zelk-text: options first,
// then FONT [STRING] [CHAR_OFFSET] (cli/options.h), and what a wrong one
// prints.
#ifndef ZELK_CLI_COMMAND_LINE_H
#define ZELK_CLI_COMMAND_LINE_H

#include <cstddef>
#include <string>

#include "cli/options.h"
#include "font/face.h"

// A run zelk will not start: a wrong command line, or a text mode this
// installation cannot run (no zelk-text, or one that cannot be executed).
// "zelk: <what>" on standard error, exit status 2.
[[noreturn]] void refuse_run(const char* what);

// The options of a run that goes on: a wrong command line, --help,
// --version and a missing font path end it here.
Options read_command_line(int argc, char** argv);

// What follows the font path: the string ("X" when there is none) and the
// char offset (read by atof, rounded to single precision; 0 when there is
// none). Further arguments are ignored. With --text-file the string is the
// file's bytes, read here (a file that cannot be read ends the run with
// "zelk: can't read 'FILE': REASON", status 1), and the char offset follows
// the font path.
struct Positional {
    std::string text;  // a copy of the argument, or the file's bytes
    bool from_file = false;
    float char_offset = 0.0f;
};
Positional read_positional(const Options& options, int argc, char** argv);

// Every byte of the file at `path` ("-": standard input) into `text`;
// false, with errno set, when it cannot be read.
bool read_text_file(const std::string& path, std::string& text);

// The face the command line names, opened as `request` asks (the file
// mapped or in pieces, whether it may be a collection, how much of the
// directory); --index picks the font of a collection. An index that names
// no font ends the run with status 2.
FontEntry* open_requested_font(const Options& options, const char* path, FaceRequest request);

#endif
