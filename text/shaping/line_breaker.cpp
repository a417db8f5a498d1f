#include "text/shaping/line_breaker.h"

#include <algorithm>

#include "text/input/utf8.h"
#include "text/shaping/character_classes.h"

LineBreaker::LineBreaker(FaceSet& faces, const Paragraph& paragraph) : paragraph_(paragraph) {
    // Outside a box hyphen_ stays 0 and the face is not asked.
    if (!paragraph_.in_box) return;
    hb_font_t* font = faces.face(0).harfbuzz().font();
    hb_codepoint_t glyph = 0;
    hyphen_ = hb_font_get_nominal_glyph(font, 0x2010, &glyph) ? 0x2010 : 0x2D;
    // With neither character in the face, glyph stays 0 and glyph 0's advance is measured.
    if (hyphen_ == 0x2D) hb_font_get_nominal_glyph(font, 0x2D, &glyph);
    hyphen_advance_ = hb_font_get_glyph_h_advance(font, glyph);
}

namespace {

// Whether `c` stands on either side of a break that needs no hyphen: white
// space, or a hyphen of its own.
bool space_or_hyphen(char32_t c) {
    switch (c) {
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case '-':
        case 0x058A:  // Armenian hyphen
        case 0x1400:  // Canadian syllabics hyphen
        case 0x1806:  // Mongolian todo soft hyphen
        case 0x2010:  // hyphen
        case 0x2E17:  // double oblique hyphen
        case 0x2E40:  // double hyphen
        case 0x30A0:  // Katakana-Hiragana double hyphen
        case 0xFE63:  // small hyphen-minus
        case 0xFF0D: return true;  // fullwidth hyphen-minus
        default: break;
    }
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR: return true;
        default: return false;
    }
}

// Whether `c` belongs to a script written without spaces whose letters
// are each a word of their own to Pango's word boundaries (its
// dictionary's words in Thai are where lines may break, not where words
// end).
bool letters_are_words(char32_t c) {
    switch (hb_unicode_script(hb_unicode_funcs_get_default(), c)) {
        case HB_SCRIPT_THAI:
        case HB_SCRIPT_LAO:
        case HB_SCRIPT_KHMER:
        case HB_SCRIPT_MYANMAR:
        case HB_SCRIPT_TAI_LE:
        case HB_SCRIPT_NEW_TAI_LUE:
        case HB_SCRIPT_TAI_THAM:
        case HB_SCRIPT_TAI_VIET: return true;
        default: return false;
    }
}

// Whether a word broken after `c` takes a hyphen, by its script: not in
// the scripts of China, Japan and Korea or those of South-East Asia, and
// after a character that belongs to no script (digits, punctuation) only
// where it is a soft hyphen.
bool hyphenated_after(char32_t c) {
    switch (hb_unicode_script(hb_unicode_funcs_get_default(), c)) {
        case HB_SCRIPT_COMMON: return c == 0x00AD;
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_HANGUL: return false;
        default: return !letters_are_words(c);
    }
}

// Whether `c` is part of a word as Pango's word starts and ends take it:
// a letter, a mark, a digit, or a format character inside one (a soft
// hyphen, a zero-width non-joiner). Before punctuation a word ends, and a
// line broken there takes no hyphen ("example" then ".org").
bool in_a_word(char32_t c) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
        default: return false;
    }
}

}  // namespace

bool LineBreaker::breaks_word(std::string_view paragraph, std::size_t at) const {
    if (at == 0 || at >= paragraph.size()) return false;
    const std::size_t before = start_of_previous(paragraph, at);
    // Rich text's insert_hyphens='false' asks for none where the text
    // before the break has it.
    if (styles_ != nullptr && styles_->styled() && !styles_->at(before).insert_hyphens) return false;
    std::size_t i = before;
    const char32_t previous = next_code_point(paragraph, i);
    // Where a word ends (before punctuation, say, or after the spaces and
    // soft hyphens behind it) no hyphen is drawn; a soft hyphen inside a
    // word shows where it is broken; elsewhere between two words (where a
    // line may break without breaking a word) none is drawn either.
    if (std::binary_search(word_edges_.begin(), word_edges_.end(), at)) return false;
    // A soft hyphen carries the marks after it: a line broken after them
    // is broken at it.
    std::size_t soft = before;
    char32_t last = previous;
    while (is_mark(last) && soft > 0) {
        soft = start_of_previous(paragraph, soft);
        std::size_t k = soft;
        last = next_code_point(paragraph, k);
    }
    if (last == 0x00AD) {
        // A soft hyphen shows where a word is broken, but in the scripts
        // of South-East Asia whose letters are each a word to Pango
        // (Thai, Khmer...): the letter before it decides. Before such a
        // script's mark (a word too long for the line cut at the soft
        // hyphen, between its characters) no word begins: it shows.
        std::size_t after = at;
        const char32_t next = next_code_point(paragraph, after);
        if (is_mark(next) && letters_are_words(next)) return true;
        std::size_t letter = soft;
        while (letter > 0) {
            letter = start_of_previous(paragraph, letter);
            std::size_t k = letter;
            const char32_t c = next_code_point(paragraph, k);
            if (c == 0x00AD) continue;
            return !letters_are_words(c);
        }
        return true;
    }
    if (std::binary_search(word_breaks_.begin(), word_breaks_.end(), at)) return false;
    i = at;
    const char32_t next = next_code_point(paragraph, i);
    return !space_or_hyphen(previous) && in_a_word(next) && hyphenated_after(previous);
}

namespace {

// Pango places a tab whatever its width: its line goes on to the tab's
// stop, so a line never ends just before a tab, though UAX #14 lets a line
// break between a space and a tab after it. Those breaks are left out.
void drop_breaks_before_tabs(std::string_view paragraph, std::vector<std::size_t>& breaks) {
    if (paragraph.find('\t') == std::string_view::npos) return;
    breaks.erase(std::remove_if(breaks.begin(), breaks.end(),
                                [&](std::size_t at) { return at < paragraph.size() && paragraph[at] == '\t'; }),
                 breaks.end());
}

}  // namespace

std::size_t hanging_white_start(std::string_view paragraph, std::size_t start, std::size_t end) {
    if (end <= start) return end;
    const std::size_t before = start_of_previous(paragraph, end);
    if (before < start) return end;
    std::size_t i = before;
    const char32_t c = next_code_point(paragraph, i);
    return is_white_space(c) ? before : end;
}

bool LineBreaker::prepare(std::string_view paragraph) {
    if (paragraph.empty()) return true;
    const bool words = paragraph_.wrap != Paragraph::Wrap::kCharacter;
    if (!breaks_.find(paragraph, LineBreaks::Kind::kWords, word_breaks_)) return false;
    drop_breaks_before_tabs(paragraph, word_breaks_);
    // Word boundaries tell where a break takes a hyphen: needed where
    // words may be broken between their characters, or at a soft hyphen.
    word_edges_.clear();
    const bool soft_hyphens = paragraph.find("\xC2\xAD") != std::string_view::npos;
    if (!words && !breaks_.find(paragraph, LineBreaks::Kind::kCharacters, character_breaks_)) return false;
    if (!words) drop_breaks_before_tabs(paragraph, character_breaks_);
    if ((!words || soft_hyphens) && !breaks_.find(paragraph, LineBreaks::Kind::kWordEdges, word_edges_)) return false;
    edges_found_ = !words || soft_hyphens;
    characters_found_ = !words;
    paragraph_hyphen_ = -1;
    tabs_.clear();
    for (std::size_t at = paragraph.find('\t'); at != std::string_view::npos; at = paragraph.find('\t', at + 1)) {
        tabs_.push_back(at);
    }
    return true;
}

bool LineBreaker::line_from(std::string_view paragraph, const std::vector<double>& before_,
                            const std::vector<bool>& cluster_start_, const std::vector<int32_t>& hyphens,
                            std::size_t start, std::size_t limit, Range& line) {
    const std::size_t size = paragraph.size();
    if (start >= size) {
        line = {size, size, false};
        return true;
    }
    const bool words = paragraph_.wrap != Paragraph::Wrap::kCharacter;
    const std::vector<std::size_t>& candidates = words ? word_breaks_ : character_breaks_;
    const double width = static_cast<double>(paragraph_.width);
    // The width of [start, end), its tabs stopped from `start`. The line's
    // lengths are asked at ends that mostly grow: the tabs measured so far
    // are kept, so that a line of many tabs is measured once, not once per
    // end.
    std::size_t next_tab = static_cast<std::size_t>(std::lower_bound(tabs_.begin(), tabs_.end(), start) - tabs_.begin());
    const std::size_t first_tab = next_tab;
    double tabs_width = 0;  // of the tabs before next_tab
    const auto measured = [&](std::size_t end) {
        if (tabs_.empty() || tab_stops_ <= 0) return before_[end] - before_[start];
        if (next_tab > first_tab && tabs_[next_tab - 1] >= end) {
            next_tab = first_tab;
            tabs_width = 0;
        }
        for (; next_tab < tabs_.size() && tabs_[next_tab] < end; ++next_tab) {
            tabs_width += tab_width_at(before_[tabs_[next_tab]] - before_[start] + tabs_width, tab_stops_);
        }
        return before_[end] - before_[start] + tabs_width;
    };
    const auto item_end = [&](std::size_t at) {
        return std::binary_search(item_ends_.begin(), item_ends_.end(), at);
    };
    // The width of the line if it ends at `end`, but the white character
    // it would be broken after, which hangs past the box, as Pango
    // measures a line; a hyphen after an item, the paragraph's first.
    const auto visible = [&](std::size_t end) {
        if (breaks_word(paragraph, end)) {
            int64_t hyphen = hyphens.empty() ? hyphen_advance_ : hyphens[end];
            if (paragraph_hyphen_ < 0) paragraph_hyphen_ = hyphen;
            if (item_end(end)) hyphen = paragraph_hyphen_;
            return measured(end) + static_cast<double>(hyphen);
        }
        return measured(hanging_white_start(paragraph, start, end));
    };
    // Whether the line is too wide if it ends at `end`, whatever ends it:
    // no later break fits either (a hyphen makes a break wider than the
    // next one, which may end a word and take none).
    const auto past = [&](std::size_t end) {
        return measured(hanging_white_start(paragraph, start, end)) > width;
    };
    std::size_t k = static_cast<std::size_t>(std::upper_bound(candidates.begin(), candidates.end(), start) -
                                             candidates.begin());
    std::size_t end = 0;
    for (; k < candidates.size(); ++k) {
        const std::size_t c = candidates[k];
        if (c < size && !cluster_start_[c]) continue;
        if (c >= limit || past(c)) break;
        if (visible(c) <= width) {
            end = c;
        } else if (item_end(c) && breaks_word(paragraph, c)) {
            break;
        }
    }
    if (end == 0) {
        // Nothing fits from `start`: the first word is cut between its
        // characters, as Pango cuts it (in word and word-char).
        while (k < candidates.size() && candidates[k] < size && !cluster_start_[candidates[k]]) ++k;
        end = k < candidates.size() ? candidates[k] : size;
        if (paragraph_.wrap != Paragraph::Wrap::kCharacter) {
            if (!characters_found_) {
                if (!breaks_.find(paragraph, LineBreaks::Kind::kCharacters, character_breaks_)) return false;
                drop_breaks_before_tabs(paragraph, character_breaks_);
            }
            if (!edges_found_ && !breaks_.find(paragraph, LineBreaks::Kind::kWordEdges, word_edges_)) return false;
            characters_found_ = true;
            edges_found_ = true;
            std::size_t cut = 0;
            auto g = std::upper_bound(character_breaks_.begin(), character_breaks_.end(), start);
            for (; g != character_breaks_.end() && *g <= end; ++g) {
                if (*g < size && !cluster_start_[*g]) continue;
                if (cut != 0 && (*g >= limit || past(*g))) break;
                if (cut == 0 || visible(*g) <= width) cut = *g;
            }
            if (cut != 0) end = cut;
        }
    }
    line = {start, end, breaks_word(paragraph, end)};
    return true;
}
