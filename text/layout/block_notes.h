// What a glyph's or a line's block says of it in its comment, the same for
// both: the text it draws, cut short where long, and its colour.
#ifndef ZELK_TEXT_LAYOUT_BLOCK_NOTES_H
#define ZELK_TEXT_LAYOUT_BLOCK_NOTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/input/utf8.h"
#include "text/markup/text_style.h"

// Bytes [begin, end) of `text` as a block's label: at most kMaxLabel bytes
// of it, cut where a character begins and followed by "..." when cut (in
// `cut`). Real clusters are far shorter; a hostile one (a letter with
// thousands of marks) would otherwise repeat its whole text in every block
// of it.
constexpr std::size_t kMaxLabel = 64;

inline std::string_view label_of(std::string_view text, std::size_t begin, std::size_t end, std::string& cut) {
    if (end - begin <= kMaxLabel) return text.substr(begin, end - begin);
    std::size_t stop = begin + kMaxLabel;
    while (stop > begin && is_continuation_byte(text[stop])) --stop;
    cut.assign(text.data() + begin, stop - begin);
    cut += "...";
    return cut;
}

// `colour` as the comment says it, into `out`: "#rrggbb", or "#rrggbbaa"
// where `alpha` is not opaque (Pango's 16 bits a channel, as CSS's 8: the
// high byte).
inline void colour_text(const StyleColour& colour, uint16_t alpha, char (&out)[12]) {
    static constexpr char kHex[] = "0123456789abcdef";
    char* p = out;
    *p++ = '#';
    const auto put = [&p](uint16_t channel) {
        *p++ = kHex[channel >> 12];
        *p++ = kHex[(channel >> 8) & 0xF];
    };
    put(colour.red);
    put(colour.green);
    put(colour.blue);
    if (alpha != 0xFFFF) put(alpha);
    *p = '\0';
}

#endif
