#include "text/shaping/cursor_stops.h"

#include <hb.h>

#include <cstdint>

#include "text/input/utf8.h"

namespace {

enum class Kind { kOther, kControl, kCarriageReturn, kLineFeed, kExtend, kJoiner, kSpacingMark, kPrepend,
                  kLeadingJamo, kVowelJamo, kTrailingJamo, kSyllableLV, kSyllableLVT, kRegionalIndicator };

constexpr std::size_t kLongestFlagRow = 1024;

bool in(uint32_t c, uint32_t first, uint32_t last) { return c >= first && c <= last; }

// Grapheme_Cluster_Break's prepended concatenation marks and Brahmi-like
// repha forms.
bool is_prepend(uint32_t c) {
    return in(c, 0x0600, 0x0605) || c == 0x06DD || c == 0x070F || in(c, 0x0890, 0x0891) || c == 0x08E2 ||
           c == 0x0D4E || c == 0x110BD || c == 0x110CD || in(c, 0x111C2, 0x111C3) || c == 0x1193F ||
           c == 0x11941 || c == 0x11A3A || in(c, 0x11A84, 0x11A89) || c == 0x11D46 || c == 0x11F02;
}

Kind kind_of(hb_unicode_funcs_t* unicode, uint32_t c) {
    if (c == '\r') return Kind::kCarriageReturn;
    if (c == '\n') return Kind::kLineFeed;
    if (c == 0x200C) return Kind::kExtend;  // zero-width non-joiner
    if (c == 0x200D) return Kind::kJoiner;
    if (is_prepend(c)) return Kind::kPrepend;
    if (in(c, 0x1100, 0x115F) || in(c, 0xA960, 0xA97C)) return Kind::kLeadingJamo;
    if (in(c, 0x1160, 0x11A7) || in(c, 0xD7B0, 0xD7C6)) return Kind::kVowelJamo;
    if (in(c, 0x11A8, 0x11FF) || in(c, 0xD7CB, 0xD7FB)) return Kind::kTrailingJamo;
    if (in(c, 0xAC00, 0xD7A3)) return (c - 0xAC00) % 28 == 0 ? Kind::kSyllableLV : Kind::kSyllableLVT;
    if (in(c, 0x1F1E6, 0x1F1FF)) return Kind::kRegionalIndicator;
    if (in(c, 0x1F3FB, 0x1F3FF) || in(c, 0xFF9E, 0xFF9F) || in(c, 0xE0020, 0xE007F)) return Kind::kExtend;
    switch (hb_unicode_general_category(unicode, c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return Kind::kExtend;
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
            return Kind::kSpacingMark;
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
            return Kind::kControl;
        default:
            return Kind::kOther;
    }
}

bool is_pictograph(hb_unicode_funcs_t* unicode, uint32_t c) {
    return c >= 0x2000 && hb_unicode_general_category(unicode, c) == HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL;
}

}  // namespace

bool cursor_stops_at(std::string_view text, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::size_t i = at;
    const uint32_t c = next_code_point(text, i);
    std::size_t before = start_of_previous(text, at);
    std::size_t j = before;
    const uint32_t p = next_code_point(text, j);
    const Kind here = kind_of(unicode, c);
    const Kind last = kind_of(unicode, p);
    if (last == Kind::kCarriageReturn && here == Kind::kLineFeed) return false;
    if (last == Kind::kControl || last == Kind::kCarriageReturn || last == Kind::kLineFeed) return true;
    if (here == Kind::kControl || here == Kind::kCarriageReturn || here == Kind::kLineFeed) return true;
    if (last == Kind::kLeadingJamo && (here == Kind::kLeadingJamo || here == Kind::kVowelJamo ||
                                       here == Kind::kSyllableLV || here == Kind::kSyllableLVT)) {
        return false;
    }
    if ((last == Kind::kSyllableLV || last == Kind::kVowelJamo) && (here == Kind::kVowelJamo || here == Kind::kTrailingJamo)) {
        return false;
    }
    if ((last == Kind::kSyllableLVT || last == Kind::kTrailingJamo) && here == Kind::kTrailingJamo) return false;
    if (here == Kind::kExtend || here == Kind::kJoiner || here == Kind::kSpacingMark) return false;
    if (last == Kind::kPrepend) return false;
    if (last == Kind::kJoiner && is_pictograph(unicode, c)) return false;
    if (here == Kind::kRegionalIndicator && last == Kind::kRegionalIndicator) {
        // Regional indicators pair from the first of a row: a stop falls
        // before one preceded by an even number of them. The count stops
        // at kLongestFlagRow, so that a line of nothing else costs a
        // bounded time per character: no text's row of flags is longer.
        std::size_t row = 0;
        while (row < kLongestFlagRow) {
            std::size_t k = before;
            if (kind_of(unicode, next_code_point(text, k)) != Kind::kRegionalIndicator) break;
            ++row;
            if (before == 0) break;
            before = start_of_previous(text, before);
        }
        return row % 2 == 0;
    }
    return true;
}
