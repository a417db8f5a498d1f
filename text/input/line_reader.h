// The lines of text mode's UTF-8 text, read as they come (base/text_input.h)
// and checked one by one. Lines end at LF, CR, CRLF, U+2028 (line
// separator) and U+2029 (paragraph separator); the break belongs to no
// line, and a text that ends with a break ends with an empty line. A file's
// byte-order mark says it is UTF-8; it is not text.
#ifndef ZELK_TEXT_INPUT_LINE_READER_H
#define ZELK_TEXT_INPUT_LINE_READER_H

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/text_input.h"

// The next line of `text` from byte `start`: its bytes run to `end`, and
// the next line starts at `next`. False when `start` is past the end of the
// text. (The break is looked for from `start`; a caller that knows the
// line has no break before some byte may start the search there.)
bool next_line(std::string_view text, std::size_t start, std::size_t& end, std::size_t& next);

class LineReader {
public:
    // `from_file`: the text is a file's, which may begin with a byte-order
    // mark.
    LineReader(TextInput& input, bool from_file) : input_(input), from_file_(from_file) {}

    enum class Read {
        kLine,        // `line` holds the next line
        kEnd,         // the text has no more lines
        kNotUtf8,     // invalid_at() and invalid_byte() say where
        kUnreadable,  // the input's error() says why
    };

    // The next line, without its break; it stays valid until the next call.
    Read next(std::string_view& line);

    // Reads and checks the whole text, then goes back to its start for
    // next(); afterwards longest() is the longest line's length and
    // more_than_one_character() is known without reading. The input must
    // be one that can be read again (the string argument, a regular file).
    // `each`, when given, is told of every line, in order.
    Read check_whole_text(const std::function<void(std::string_view)>& each = nullptr);
    // Reads the first line and checks it, and every line behind it that
    // has come whole, without giving them (for a stream, whose later lines
    // may not have come yet).
    Read check_what_has_come();

    // Whether the text holds two characters or more (its line breaks
    // count): reads until it knows.
    bool more_than_one_character();

    // The longest line's length in bytes, of those given so far (or of the
    // whole text, once checked).
    std::size_t longest() const { return longest_; }

    // Where the first byte that does not begin a well-formed character
    // stands in the input (a byte-order mark counted), and that byte.
    std::size_t invalid_at() const { return invalid_at_; }
    unsigned char invalid_byte() const { return invalid_byte_; }
    // Why the input could not be read (an errno value), after kUnreadable.
    int error() const { return input_.error(); }

private:
    // Finds the next line in what the input holds, reading more as needed:
    // its length and the length of its break.
    Read find(std::size_t& length, std::size_t& break_length);
    // Lets go of the line given last and its break.
    void let_go_of_last();
    // The text is not UTF-8 from held byte `invalid` on.
    Read not_utf8_at(std::size_t invalid);

    TextInput& input_;
    bool from_file_;
    bool mark_looked_for_ = false;
    bool lf_may_follow_ = false;  // the last line ended at a CR, the last byte held then
    bool done_ = false;          // the last line was given
    std::size_t given_ = 0;      // bytes of the line given last, with its break
    std::size_t characters_ = 0; // characters let go of, counted up to two
    std::size_t longest_ = 0;
    bool checked_whole_ = false;
    bool many_characters_ = false;
    std::size_t invalid_at_ = 0;
    unsigned char invalid_byte_ = 0;
};

#endif
