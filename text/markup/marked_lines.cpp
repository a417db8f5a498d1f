#include "text/markup/marked_lines.h"

MarkedLines::MarkedLines(TextInput& raw, LineReader& raw_lines, bool from_file, double em_points)
    : raw_(raw), raw_lines_(raw_lines), from_file_(from_file), em_points_(em_points) {}

bool MarkedLines::start(std::string& error) {
    if (!load_markup_parser(error)) return false;
    if (!raw_.rereadable()) return true;
    // From its start (the lines were checked and the input went back).
    if (!raw_.read_to_end()) {
        error.clear();
        return false;
    }
    std::string_view markup = raw_.held();
    if (from_file_ && markup.substr(0, 3) == "\xEF\xBB\xBF") markup.remove_prefix(3);
    if (!parse_markup(markup, em_points_, marked_, error)) return false;
    raw_.let_go(raw_.held().size());
    whole_ = true;
    marked_input_ = std::make_unique<TextInput>(marked_.text, TextInput::Whole{});
    marked_lines_ = std::make_unique<LineReader>(*marked_input_, false);
    return true;
}

bool MarkedLines::take(std::string_view& line, std::size_t number, std::size_t& source, std::string& error) {
    if (whole_) {
        // The marked text's reader holds it whole: a line's place in it is
        // where the reader stands.
        source = source_of_line();
        return true;
    }
    if (!parse_markup(line, em_points_, marked_, error, static_cast<long>(number) - 1)) return false;
    line = marked_.text;
    source = 0;
    return true;
}
