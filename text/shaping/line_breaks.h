// Where a paragraph may be broken into lines: between words as Unicode's
// line breaking algorithm (UAX #14) allows (after a space or a hyphen,
// between ideographs, never before closing punctuation or a small kana, and
// so on), or between any two user-perceived characters (grapheme
// clusters, UAX #29). ICU finds them: it is Unicode's own reference for
// both, current with the Unicode of the Debian release, and complete where
// a small library covers an older Unicode; it is loaded at run time, for
// a run that wraps its lines alone, so that other runs start as fast as
// before. Thai's words come from libthai's dictionary where it is there
// (Pango's), loaded with ICU.
#ifndef ZELK_TEXT_SHAPING_LINE_BREAKS_H
#define ZELK_TEXT_SHAPING_LINE_BREAKS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class LineBreaks {
public:
    enum class Kind {
        kWords,       // UAX #14's line break opportunities, none inside a word of Khmer, Lao,
                      // Myanmar or the Tai scripts, Thai's between libthai's words (Pango's)
        kCharacters,  // grapheme cluster boundaries
        kWordEdges,   // word boundaries (UAX #29): where a word broken inside takes no hyphen
    };

    LineBreaks() = default;
    ~LineBreaks();
    LineBreaks(const LineBreaks&) = delete;
    LineBreaks& operator=(const LineBreaks&) = delete;

    // Loads ICU once for the process; false, with `error` saying why, when
    // it cannot be loaded, and `out_of_memory` (where given) set where it
    // is there but the memory to load it is not.
    static bool load(std::string& error, bool* out_of_memory = nullptr);

    // The byte offsets in `text` (well-formed UTF-8) at which a line may
    // begin, ascending, after 0 and up to text.size(); false when ICU
    // cannot read the text (too long for it, or memory ran out).
    bool find(std::string_view text, Kind kind, std::vector<std::size_t>& positions);

private:
    void* iterators_[3] = {nullptr, nullptr, nullptr};  // ICU's, one per kind, made once
    void* text_ = nullptr;                     // ICU's UText over the paragraph
};

#endif
