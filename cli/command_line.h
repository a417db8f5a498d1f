// The command line both programs read, zelk and zelk-text: options first,
// then FONT [STRING] [CHAR_OFFSET] (cli/options.h), and what a wrong one
// prints.
#ifndef ZELK_CLI_COMMAND_LINE_H
#define ZELK_CLI_COMMAND_LINE_H

#include <cstddef>
#include <memory>
#include <string>

#include "base/text_input.h"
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
// file's bytes, read as the run goes: the file is opened and its first
// piece read here (a file that cannot be opened or read ends the run with
// "zelk: can't read 'FILE': REASON", status 1), and the char offset
// follows the font path.
struct Positional {
    std::unique_ptr<TextInput> text;  // the argument held whole, or the file
    bool from_file = false;
    float char_offset = 0.0f;
};
Positional read_positional(const Options& options, int argc, char** argv);

// "zelk: can't read 'FILE': REASON" on standard error, status 1, for the
// text file of --text-file.
[[noreturn]] void fail_unreadable_text(const Options& options, int error);

// The face the command line names, opened as `request` asks (the file
// mapped or in pieces, whether it may be a collection, how much of the
// directory); --index picks the font of a collection. An index that names
// no font ends the run with status 2.
FontEntry* open_requested_font(const Options& options, const char* path, FaceRequest request);

#endif
