/*
 * Turns the arguments into what a run needs: parsed options, the text with its offset, and the
 * font. Each step either returns something usable or ends the process, so callers test no result.
 * The options come first, because the later steps take their positions, file name and index from
 * them.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "cli/help.h"

void refuse_run(const char* what) {
    std::fprintf(stderr, "zelk: %s\n", what);
    std::exit(2);
}

Options read_command_line(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    // The error goes first: "--help --bogus" ends with status 2 and prints no help.
    if (!options.error.empty()) refuse_run(options.error.c_str());
    if (options.help) print_help();
    if (options.version) print_version();
    // Index 0 is the program's own name, so it can mean "no font path"; with --font-name it is 0
    // too, hence the second test.
    if (options.font_argument == 0 && !options.has_font_name) print_usage();
    return options;
}

Positional read_positional(const Options& options, int argc, char** argv) {
    const int first = options.string_argument;
    // Null past the end of argv, so each caller supplies its own default.
    const auto argument = [&](int k) -> const char* { return first + k < argc ? argv[first + k] : nullptr; };
    Positional positional;
    if (options.has_text_file) {
        positional.from_file = true;
        positional.text = std::make_unique<TextInput>(options.text_file);
        if (!positional.text->opened()) fail_unreadable_text(options, positional.text->error());
        // The first piece, so that a file that cannot be read (a
        // directory) is told before anything else.
        if (!positional.text->read_more() && positional.text->error() != 0) {
            // An empty file also gives false, but with error 0, and the run goes on.
            fail_unreadable_text(options, positional.text->error());
        }
        // The font path is followed directly by the offset here: in "zelk --text-file t a.ttf 0.1"
        // first is 4 and argument(0) is "0.1". Text that is no number gives 0.
        positional.char_offset = argument(0) != nullptr ? static_cast<float>(std::atof(argument(0))) : 0.0f;
        return positional;
    }
    positional.text = std::make_unique<TextInput>(argument(0) != nullptr ? argument(0) : "X", TextInput::Whole{});
    positional.char_offset = argument(1) != nullptr ? static_cast<float>(std::atof(argument(1))) : 0.0f;
    return positional;
}

void fail_unreadable_text(const Options& options, int error) {
    const std::string what = "zelk: can't read '" + options.text_file + "': " + std::strerror(error) + "\n";
    fail_with(what.c_str(), 1);
}

FontEntry* open_requested_font(const Options& options, const char* path, FaceRequest request) {
    // The request is a copy, so the caller's own index stays as it was.
    request.index = options.index;
    const OpenedFace face = open_face(path, request);
    if (face.status == FaceStatus::kOpened) return face.font;
    if (face.status == FaceStatus::kDirectoryCutShort) fail_directory_read(face.cut_at);
    refuse_run(("--index " + std::to_string(options.index) + ": " + why_no_such_face(path, face)).c_str());
}
