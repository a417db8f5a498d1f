// The lines of a marked-up text (--markup) as the run sets them: each
// paragraph's text without its tags, and its styles. A text that can be
// read again (the string, a file) is read as one piece of markup before
// anything is drawn, so that a span may run over several lines and a
// mistake anywhere stops the run before its first line; a stream is read
// line by line, each line markup of its own, a mistake stopping the run
// at its line after the lines before.
#ifndef ZELK_TEXT_MARKUP_MARKED_LINES_H
#define ZELK_TEXT_MARKUP_MARKED_LINES_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/text_input.h"
#include "text/input/line_reader.h"
#include "text/markup/markup.h"
#include "text/markup/paragraph_styles.h"

class MarkedLines {
public:
    // `raw` is the text as it comes, `raw_lines` its lines; `from_file`:
    // a file's, which may begin with a byte-order mark. Sizes in points
    // are taken against an em of `em_points`.
    MarkedLines(TextInput& raw, LineReader& raw_lines, bool from_file, double em_points);

    // Loads Pango and, for a text that can be read again, reads all of
    // it. False, with `error` saying why: Pango cannot be loaded, the
    // markup is wrong (Pango's word, at its line and character), memory
    // ran out ("Out of memory"), or the text could not be read (`error`
    // empty; the raw input's error() says why).
    bool start(std::string& error);

    // The lines to set: the marked text's, for a text read whole; the raw
    // text's otherwise, each given to take() before it is set.
    LineReader& lines() { return whole_ ? *marked_lines_ : raw_lines_; }

    // Line `number` (from 1) as lines() gave it, just now, becomes the
    // paragraph to set: `line` its text without tags (for a stream's line,
    // valid until the next take), standing at byte `source` of marked().
    // False, with `error` Pango's word, where a stream's line is wrong.
    bool take(std::string_view& line, std::size_t number, std::size_t& source, std::string& error);

    // The marked text the lines taken stand in: the whole text's, or a
    // stream's line's, until the next take.
    const MarkedText& marked() const { return marked_; }
    // Whether the text was read whole (its lines may be shaped ahead).
    bool whole() const { return whole_; }
    // Of a text read whole, where the line lines() gave just now stands in
    // marked().
    std::size_t source_of_line() const { return whole_ ? marked_input_->offset() : 0; }

private:
    TextInput& raw_;
    LineReader& raw_lines_;
    bool from_file_;
    double em_points_;
    bool whole_ = false;
    MarkedText marked_;
    std::unique_ptr<TextInput> marked_input_;
    std::unique_ptr<LineReader> marked_lines_;
};

#endif
