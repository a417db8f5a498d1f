// UTF-8 as text mode takes its string: checked whole before anything is
// printed.
#ifndef ZELK_TEXT_UTF8_H
#define ZELK_TEXT_UTF8_H

#include <cstddef>
#include <string>

// The byte offset of the first byte that does not begin a well-formed
// UTF-8 sequence (an overlong form, a surrogate, a value above U+10FFFF, a
// sequence cut off), or npos when the whole text is well formed.
std::size_t first_invalid_utf8(const std::string& text);

// The number of code points of well-formed UTF-8 text.
std::size_t count_code_points(const std::string& text);

#endif
