// UTF-8 as text mode takes its text: checked before it is drawn (a line
// reader checks it line by line as it comes), counted and decoded.
#ifndef ZELK_TEXT_INPUT_UTF8_H
#define ZELK_TEXT_INPUT_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

// The byte offset of the first byte that does not begin a well-formed
// UTF-8 sequence (an overlong form, a surrogate, a value above U+10FFFF, a
// sequence cut off), or npos when the whole text is well formed.
std::size_t first_invalid_utf8(std::string_view text);

// Whether `byte` continues a character rather than beginning one.
inline bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Whether `text` is plain ASCII.
inline bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The number of code points of well-formed UTF-8 text.
std::size_t count_code_points(std::string_view text);

// Where the code point that ends before byte `at` (> 0) of well-formed
// UTF-8 begins.
inline std::size_t start_of_previous(std::string_view text, std::size_t at) {
    std::size_t before = at - 1;
    while (before > 0 && is_continuation_byte(text[before])) --before;
    return before;
}

// The code point at text[i] of well-formed UTF-8; i moves past it.
inline char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
    const char32_t c = at(i);
    if (c < 0x80) {
        i += 1;
        return c;
    }
    if (c < 0xE0) {
        i += 2;
        return (c & 0x1F) << 6 | (at(i - 1) & 0x3F);
    }
    if (c < 0xF0) {
        i += 3;
        return (c & 0x0F) << 12 | (at(i - 2) & 0x3F) << 6 | (at(i - 1) & 0x3F);
    }
    i += 4;
    return (c & 0x07) << 18 | (at(i - 3) & 0x3F) << 12 | (at(i - 2) & 0x3F) << 6 | (at(i - 1) & 0x3F);
}

#endif
