// Where a paragraph may be broken (text/shaping/line_breaks.h), on its own,
// without Pango: Unicode's line break opportunities (UAX #14) and grapheme
// cluster boundaries (UAX #29), as ICU finds them, in byte offsets; and
// where a cursor stops, as Pango stops it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/shaping/cursor_stops.h"
#include "text/shaping/line_breaks.h"

namespace {

struct BreakCase {
    const char* name;
    std::string text;
    LineBreaks::Kind kind;
    std::vector<std::size_t> expected;  // where a line may begin
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class Breaks : public testing::TestWithParam<BreakCase> {};

TEST_P(Breaks, AreUnicodesOpportunities) {
    std::string error;
    ASSERT_TRUE(LineBreaks::load(error)) << error;
    const BreakCase& c = GetParam();
    LineBreaks breaks;
    std::vector<std::size_t> positions;
    ASSERT_TRUE(breaks.find(c.text, c.kind, positions));
    EXPECT_EQ(positions, c.expected);
    // Asked again, the same iterators give the same answer.
    std::vector<std::size_t> again;
    ASSERT_TRUE(breaks.find(c.text, c.kind, again));
    EXPECT_EQ(again, positions);
}

constexpr LineBreaks::Kind kWords = LineBreaks::Kind::kWords;
constexpr LineBreaks::Kind kCharacters = LineBreaks::Kind::kCharacters;

INSTANTIATE_TEST_SUITE_P(
    Texts, Breaks,
    testing::Values(
        // After spaces, a line begins at the next word.
        BreakCase{"AfterSpaces", "one two  three", kWords, {4, 9, 14}},
        // After a hyphen, and never before closing punctuation.
        BreakCase{"AfterAHyphenNotBeforeAClosingBracket", "co-op (yes) ok", kWords, {3, 6, 12, 14}},
        // Between ideographs, but never before a small kana or an
        // ideographic full stop (each three bytes here).
        BreakCase{"BetweenIdeographs", "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xa1\xe3\x80\x82\xe5\xa4\xa7", kWords,
                  {3, 12, 15}},
        // A no-break space holds two words together.
        BreakCase{"NotAtANoBreakSpace", "a\xc2\xa0" "b c", kWords, {5, 6}},
        // Grapheme clusters: a letter with its combining mark is one; so is
        // a Hangul syllable of three jamo.
        BreakCase{"CharactersKeepMarksWithTheirLetters", "ae\xcc\x81" "b", kCharacters, {1, 4, 5}},
        BreakCase{"CharactersKeepJamoTogether", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8x", kCharacters, {9, 10}},
        // Khmer is written without spaces: a line breaks inside its words
        // only where one does not fit (the breaker cuts it then), not where
        // a dictionary finds words, as Pango breaks it; after a space and
        // after the sign that ends a sentence (khan) it may. Thai is broken
        // between the words of libthai's dictionary, as Pango breaks it.
        BreakCase{"KhmerOnlyAfterASpaceOrAKhan",
                  "\xe1\x9e\x97\xe1\x9e\xb6\xe1\x9e\x9f\xe1\x9e\xb6\xe1\x9e\x81\xe1\x9f\x92\xe1\x9e\x98\xe1\x9f\x82\xe1\x9e\x9a\xe1\x9e\x87\xe1\x9e\xb6\xe1\x9f\x94\xe1\x9e\x97\xe1\x9e\xb6 \xe1\x9e\x87\xe1\x9e\xb6",
                  kWords, {36, 43, 49}},
        // A mark after a soft hyphen belongs to it: the line may break
        // after both, as Pango breaks it.
        BreakCase{"KhmerAfterASoftHyphenAndTheMarkThatFollowsIt",
                  "\xe1\x9e\x97\xe1\x9e\xb6\xc2\xad\xe1\x9f\x92\xe1\x9e\x97\xe1\x9e\xb6", kWords, {11, 17}},
        BreakCase{"ThaiBetweenWords",
                  "\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2\xe0\xb9\x84\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa1\xe0\xb8\xb5\xe0\xb8\x8a\xe0\xb9\x88\xe0\xb8\xad\xe0\xb8\x87\xe0\xb8\xa7\xe0\xb9\x88\xe0\xb8\xb2\xe0\xb8\x87\xe0\xb8\xa3\xe0\xb8\xb0\xe0\xb8\xab\xe0\xb8\xa7\xe0\xb9\x88\xe0\xb8\xb2\xe0\xb8\x87\xe0\xb8\x84\xe0\xb8\xb3",
                  kWords, {12, 21, 30, 36, 60, 81, 87}},
        // libthai is given Thai's run with its spaces, as Pango gives it:
        // a Thai word may begin after the no-break space before it.
        BreakCase{"ThaiAfterANoBreakSpace",
                  "\xe0\xb8\xb2\xe0\xb8\xa8\xe0\xb8\x94\xe0\xb8\xa2\xe0\xb8\xa7\xe0\xb8\x97\xe0\xb8\xb0\xe0\xb9\x80\xe0\xb8\xa5 "
                  "\xc2\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2",
                  kWords, {28, 30, 39}},
        BreakCase{"AnEmptyParagraph", "", kWords, {}}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace

// Where a cursor stops (text/shaping/cursor_stops.h), as Pango's grapheme
// rules stop it: every byte of each text where one does, 0 and the end
// with them.
TEST(CursorStops, FallWhereGraphemeClustersBeginAsPangoFindsThem) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::size_t> stops;
    } cases[] = {
        {"a combining mark", "e\xcc\x81x", {0, 3, 4}},
        {"a zero-width non-joiner after its letter", "\xd8\xa8\xe2\x80\x8c\xdb\x8c", {0, 5, 7}},
        {"a spacing mark, then a virama's conjunct split", "\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4",
         {0, 6, 12, 15}},
        {"a Hangul syllable of jamo", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8" "a", {0, 9, 10}},
        {"regional indicators in pairs",
         "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9", {0, 8, 16, 20}},
        {"carriage return and line feed", "a\r\nb", {0, 1, 3, 4}},
        {"a prepended concatenation mark", "\xd8\x80\xd9\xa1", {0, 4}},
        {"an emoji joined", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", {0, 11}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> stops;
        for (std::size_t at = 0; at <= c.text.size(); ++at) {
            if (at < c.text.size() && (static_cast<unsigned char>(c.text[at]) & 0xC0) == 0x80) continue;
            if (cursor_stops_at(c.text, at)) stops.push_back(at);
        }
        EXPECT_EQ(stops, c.stops) << c.what;
    }
}
