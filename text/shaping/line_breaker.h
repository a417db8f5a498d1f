// Where a paragraph set in a box is broken into lines: at Unicode's line
// break opportunities (UAX #14, through ICU, text/shaping/line_breaks.h), or
// between grapheme clusters, each line as long as fits the box from the
// advances of the paragraph shaped whole; a word broken between two of its
// letters, in a script written with hyphens, ends its line with a hyphen,
// as Pango inserts one.
#ifndef ZELK_TEXT_SHAPING_LINE_BREAKER_H
#define ZELK_TEXT_SHAPING_LINE_BREAKER_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "text/faces/face_set.h"
#include "text/markup/paragraph_styles.h"
#include "text/paragraph/paragraph.h"
#include "text/shaping/line_breaks.h"


// Where the white character that ends the line [start, end) of
// `paragraph` begins, which hangs past the box as Pango lets it: ASCII's
// white space, Unicode's space separators (a no-break space among them)
// and the line and paragraph separators, as Pango's log attributes mark
// them white. `end` where another character ends the line.
std::size_t hanging_white_start(std::string_view paragraph, std::size_t start, std::size_t end);

class LineBreaker {
public:
    // The hyphen is U+2010, or U+002D where the first face lacks it.
    LineBreaker(FaceSet& faces, const Paragraph& paragraph);
    // Rich text: a break inside a word whose text before it asks for no
    // hyphens (the style of the paragraph being set) ends without one.
    void take_styles_from(const ParagraphStyles* styles) { styles_ = styles; }

    // A line of the paragraph: bytes [start, end), and whether a hyphen
    // ends it (broken inside a word).
    struct Range {
        std::size_t start;
        std::size_t end;
        bool hyphen;
    };

    // Finds where `paragraph` may be broken; false when ICU could not.
    bool prepare(std::string_view paragraph);
    // The line of `paragraph` (prepared) that starts at byte `start`, as
    // long as fits the box, ending before `limit` (a line shaped wider
    // than the box is broken again before where it ended, as Pango tries
    // the break before), from `before` (the advance of bytes [0, i) with
    // CHAR_OFFSET after each cluster, the paragraph shaped whole, for every
    // byte i; tabs left out), `cluster_start` (where clusters begin) and
    // `hyphens` (for every byte i, the advance of the hyphen a line broken
    // there inside a word ends with, its face's; or empty: the first
    // face's). A line that starts at the paragraph's end is empty. False
    // when ICU could not find the paragraph's breaks.
    bool line_from(std::string_view paragraph, const std::vector<double>& before,
                   const std::vector<bool>& cluster_start, const std::vector<int32_t>& hyphens, std::size_t start,
                   std::size_t limit, Range& line);

    char32_t hyphen() const { return hyphen_; }
    // Tabs stop `stops` apart from each line's start (`before` leaves
    // their widths out: they depend on where the line starts).
    void stop_tabs_every(double stops) { tab_stops_ = stops; }
    int64_t hyphen_advance() const { return hyphen_advance_; }
    // Where the paragraph's items end (its runs shaped whole: a face, a
    // script, a level), ascending. Pango fits a line item by item: an item
    // whose end a line may break at with a hyphen fits only with the
    // paragraph's hyphen after it, the one it measured first; where it
    // does not, the line ends inside it, whatever fits after.
    void end_items_at(std::vector<std::size_t> ends) { item_ends_ = std::move(ends); }

private:
    // Whether a line broken at byte `at` of `paragraph` ends with a hyphen,
    // as Pango inserts one: after a soft hyphen, or inside a word, neither
    // side white space or a hyphen, after a character of a script written
    // with hyphens.
    bool breaks_word(std::string_view paragraph, std::size_t at) const;

    Paragraph paragraph_;
    char32_t hyphen_ = 0;
    int64_t hyphen_advance_ = 0;
    LineBreaks breaks_;
    std::vector<std::size_t> word_breaks_;
    std::vector<std::size_t> character_breaks_;
    std::vector<std::size_t> word_edges_;  // found with character_breaks_, where words are broken inside
    double tab_stops_ = 0;
    std::vector<std::size_t> tabs_;        // the paragraph's tabs, by byte
    std::vector<std::size_t> item_ends_;
    int64_t paragraph_hyphen_ = -1;         // the first hyphen measured, or none yet
    const ParagraphStyles* styles_ = nullptr;
    bool characters_found_ = false;        // character_breaks_ are the paragraph's
    bool edges_found_ = false;             // and word_edges_
};

#endif
