// Where a cursor stops in a line as Pango's own grapheme cluster rules
// (UAX #29, from each character's general category) put the stops: not
// before a mark, a joiner or a spacing mark, not after a prepended
// concatenation mark, nor inside a Hangul syllable, a pair of regional
// indicators or an emoji joined by a zero-width joiner. Unlike ICU's
// boundaries it stops after a virama before the consonant it joins (a
// conjunct's two letters), as Pango does. A line justified between its
// clusters gives a share to each cluster that begins at a stop.
#ifndef ZELK_TEXT_SHAPING_CURSOR_STOPS_H
#define ZELK_TEXT_SHAPING_CURSOR_STOPS_H

#include <cstddef>
#include <string_view>

// Whether a cursor stops before byte `at` of well-formed UTF-8 `text`, at
// the start of a character (at 0 and at the end it does).
bool cursor_stops_at(std::string_view text, std::size_t at);

#endif
