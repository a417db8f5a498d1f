#include "cli/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    if (!options.error.empty()) refuse_run(options.error.c_str());
    if (options.help) print_help();
    if (options.version) print_version();
    if (options.font_argument == 0 && !options.has_font_name) print_usage();
    return options;
}

Positional read_positional(const Options& options, int argc, char** argv) {
    const int first = options.string_argument;
    const auto argument = [&](int k) -> const char* { return first + k < argc ? argv[first + k] : nullptr; };
    Positional positional;
    if (options.has_text_file) {
        positional.from_file = true;
        if (!read_text_file(options.text_file, positional.text)) {
            const std::string what = "zelk: can't read '" + options.text_file + "': " + std::strerror(errno) + "\n";
            fail_with(what.c_str(), 1);
        }
        positional.char_offset = argument(0) != nullptr ? static_cast<float>(std::atof(argument(0))) : 0.0f;
        return positional;
    }
    positional.text = argument(0) != nullptr ? argument(0) : "X";
    positional.char_offset = argument(1) != nullptr ? static_cast<float>(std::atof(argument(1))) : 0.0f;
    return positional;
}

bool read_text_file(const std::string& path, std::string& text) {
    const bool standard_input = path == "-";
    int file = STDIN_FILENO;
    if (!standard_input) {
        do {
            file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (file < 0 && errno == EINTR);
        if (file < 0) return false;
    }
    // A regular file is read into room for all of it (and a byte more, to
    // see it end) at once; anything else in growing stretches.
    struct stat st;
    std::size_t room = 65536;
    if (fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
        room = static_cast<std::size_t>(st.st_size) + 1;
    }
    text.resize(room);
    std::size_t size = 0;
    bool whole = true;
    for (;;) {
        if (size == text.size()) text.resize(2 * text.size());
        const ssize_t n = read(file, &text[size], text.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    const int error = errno;
    text.resize(size);
    if (!standard_input) close(file);
    errno = error;
    return whole;
}

FontEntry* open_requested_font(const Options& options, const char* path, FaceRequest request) {
    request.index = options.index;
    const OpenedFace face = open_face(path, request);
    if (face.status == FaceStatus::kOpened) return face.font;
    std::string what = "--index " + std::to_string(options.index) + ": ";
    if (face.status == FaceStatus::kNotACollection) {
        what += "'" + std::string(path) + "' is a single font, not a collection: its only index is 0";
    } else if (face.numFonts == 0) {
        what += "the collection '" + std::string(path) + "' holds no fonts";
    } else {
        what += "the collection '" + std::string(path) + "' holds " + std::to_string(face.numFonts) + " font" +
                (face.numFonts == 1 ? "" : "s") + ", 0 to " + std::to_string(face.numFonts - 1);
    }
    refuse_run(what.c_str());
}
