// Paragraphs set in a box: lines wrapped at a width, aligned, justified and
// spaced as Pango sets them (tests/oracle/pango_fallback.py with layout
// options), the same through the shaping thread as line by line, refused
// options, and widths no text fits in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// `text` in `font` with layout `options`, set by zelk and by Pango: every
// glyph from the same font, its first point within 1/1000 em.
void expect_as_pango_sets_it(const std::string& font, const std::string& text, const std::vector<std::string>& options) {
    std::vector<std::string> args{"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/pango_fallback.py", ZELK_BINARY,
                                  font, text, ""};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run_command(args);
    EXPECT_EQ(r.status, 0) << font << " " << text << " " << (options.empty() ? "" : options[0]) << "\n"
                           << r.out << r.err;
    EXPECT_NE(r.out.find("first points within 1/1000 em"), std::string::npos) << r.out;
}

TEST(Paragraphs, WrappedAlignedJustifiedAndSpacedAsPangoSetsThem) {
    const std::string latin = "The quick brown fox jumps over the lazy dog and keeps running far away";
    const std::string hebrew =
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d, \xd7\x96\xd7\x94\xd7\x95 "
        "\xd7\x9e\xd7\xa9\xd7\xa4\xd7\x98 \xd7\x90\xd7\xa8\xd7\x95\xd7\x9a \xd7\x91\xd7\xa2\xd7\x91\xd7\xa8"
        "\xd7\x99\xd7\xaa \xd7\xa2\xd7\x9d \xd7\x9b\xd7\x9e\xd7\x94 \xd7\x9e\xd7\x99\xd7\x9c\xd7\x99\xd7\x9d";
    const std::string mixed = "Hello world, " + hebrew.substr(0, 18) + " and more words here (123)";
    const std::string japanese =
        "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xaf\xe6\x9d\xb1\xe4\xba\xac\xe9\x83"
        "\xbd\xe6\xb8\xaf\xe5\x8c\xba\xe3\x81\xab\xe3\x81\x82\xe3\x82\x8b\xe3\x80\x82\xe3\x80\x8c\xe6\x97\xa5\xe6"
        "\x9c\xac\xe3\x80\x8d\xe3\x81\xa8\xe8\xa8\x80\xe3\x81\x86\xe3\x80\x82";
    struct Case {
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {latin, {"width=8"}},
        {latin, {"width=8", "align=center"}},
        {latin, {"width=8", "align=right"}},
        {latin, {"width=8", "justify"}},
        // A justified line broken where one run meets the next (Latin, then
        // Hebrew; Arabic, then digits) is justified without the space it
        // hangs, as Pango justifies it.
        {"Hello wonderful \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d world", {"width=6", "justify"}},
        {"\xd8\xb1\xd9\x82\xd9\x85 \xd8\xa7\xd9\x84\xd9\x87\xd8\xa7\xd8\xaa\xd9\x81 30 "
         "\xd8\xb1\xd9\x82\xd9\x85 \xd8\xa7\xd9\x84\xd9\x87\xd8\xa7\xd8\xaa\xd9\x81",
         {"width=6", "justify"}},
        // What such a line leaves over stands where the alignment puts it.
        {"Hello wonderful \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d world", {"width=6", "justify", "align=right"}},
        {"\xd8\xb1\xd9\x82\xd9\x85 \xd8\xa7\xd9\x84\xd9\x87\xd8\xa7\xd8\xaa\xd9\x81 30 "
         "\xd8\xb1\xd9\x82\xd9\x85 \xd8\xa7\xd9\x84\xd9\x87\xd8\xa7\xd8\xaa\xd9\x81",
         {"width=6", "justify", "align=right"}},
        // A line without spaces, justified between its clusters.
        {"https://example.org/pfad/zur/datei.html", {"width=5", "justify"}},
        {latin, {"width=8", "line-spacing=1.5"}},
        {latin, {"width=3", "wrap=char"}},
        // A word longer than the box, broken between its characters in
        // the default word mode too, as Pango breaks it.
        {"Donaudampfschifffahrtsgesellschaft ist ein langes Wort", {"width=3"}},
        // Hyphens where Pango draws them: inside a Hebrew word too, and at
        // a soft hyphen.
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
         {"width=2.5"}},
        {"Stra\xc3\x9f""en\xc2\xad""bahn\xc2\xad""halte\xc2\xad""stelle liegt", {"width=4"}},
        // A soft hyphen with a mark after it, the line broken after the
        // mark (Devanagari's anusvara).
        {"\xe0\xa4\x95\xc2\xad\xe0\xa4\x82\xe0\xa4\x96\xe0\xa4\x97\xe0\xa4\x98", {"width=2"}},
        // A word cut at a soft hyphen before its mark (HarfBuzz's one
        // cluster): the soft hyphen is as wide as nothing, as Pango
        // measures it, so that the cut with its hyphen fits.
        {"\xe0\xa4\x95\xe0\xa4\x96\xe0\xa4\x97\xc2\xad\xe0\xa4\x82\xe0\xa4\x98\xe0\xa4\x99\xe0\xa4\x9a",
         {"width=1.5"}},
        // None at a soft hyphen where a word ends anyway (Katakana, then
        // Hiragana).
        {"\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xc2\xad\xe3\x81\xaf\xe3\x80\x81"
         "\xe5\xa4\x9c\xe3\x81\xab\xe3\x81\xaa\xe3\x82\x8b\xe3\x81\xa8\xe7\xbe\x8e\xe3\x81\x97\xe3\x81\x8f",
         {"width=7", "wrap=word-char"}},
        {latin, {"width=2"}},
        {latin, {"width=2", "wrap=word-char"}},
        // Words too long for the box, broken between their characters:
        // no hyphen before punctuation, where a word ends ("example" then
        // ".org"); a break that ends a word, without a hyphen, fits where
        // the one before it, with one, does not.
        {"Siehe https://example.org/pfad/zur/datei.html?x=1&y=2 dort.", {"width=4.5"}},
        {"see www.example.com/page?id=42 now", {"width=2.5"}},
        {hebrew, {"width=6"}},
        {hebrew, {"width=6", "align=center"}},
        {hebrew, {"width=6", "justify"}},
        {mixed, {"width=5"}},
        {japanese, {"width=4"}},
        {"Tokyo \xe6\x9d\xb1\xe4\xba\xac and Kyoto \xe4\xba\xac\xe9\x83\xbd are cities in Japan", {"width=5", "justify"}},
        {"First paragraph with several words\n" + hebrew.substr(0, 30) + "\nthird one", {"width=6", "align=right"}},
        // Without a width: a right-to-left paragraph starts at the right
        // edge of the block, as wide as the widest line, trailing spaces
        // and all.
        {"Hello world, AVA\n" + hebrew.substr(0, 18) + " 123\nsecond line", {}},
        {"abc\n" + hebrew.substr(0, 8) + "   \n(" + hebrew.substr(0, 6) + ")", {}},
        // A wrapped line takes the paragraph's levels, reordered for the
        // line alone: a dash or a comma that the paragraph sets right to
        // left, between two Hebrew words, stays so at the start of a line.
        {"abc \xd7\x90\xd7\x91\xd7\x92 - \xd7\x93\xd7\x94\xd7\x95 def", {"width=4"}},
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc, def 12 \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", {"width=3"}},
        {"abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d. 123 \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d xyz", {"width=5"}},
    };
    for (const Case& c : cases) expect_as_pango_sets_it("DejaVu Sans", c.text, c.options);
}

// Fonts, spaces and tabs in a box as Pango sets them: a line of fallback
// glyphs alone as tall as their font (Inter is taller than DejaVu Sans,
// which draws the Hebrew); the space between a fallback run and a run of
// the first font in the first font, where it is the better match; spaces
// that start a line in the face of what follows them; the last line's
// trailing space counted where it is aligned; a tab in a right-to-left
// line drawn as nothing; a fallback font's advances in the first font's
// units, not rounded one by one; a letter the first font lacks whole from
// a font that has it.
TEST(Paragraphs, FontsSpacesAndTabsAsPangoSetsThem) {
    const std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";
    const std::string ki = "\xe3\x81\x8d";  // き
    const std::string tokyo = "\xe6\x9d\xb1\xe4\xba\xac";
    const struct {
        const char* font;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"Inter", hebrew + " " + hebrew, {"width=4.5"}},
        {"DejaVu Sans", ki + " 1 abc", {"width=5", "align=right"}},
        {"DejaVu Sans Mono", ki + ki + " 1 abc", {"width=5", "align=center"}},
        {"DejaVu Sans", "  " + tokyo, {"width=6", "align=right"}},
        {"DejaVu Sans", "abc ", {"width=6", "align=right"}},
        {"DejaVu Sans", "\xd7\x90\xd7\x91\t\xd7\x92\xd7\x93", {"width=6"}},
        // A fallback font of 2048 units to the em in a first font of 1000
        // (Cantarell): its advances, fractions of the first font's units,
        // add up along the run as Pango adds them, in a box and without.
        {"Cantarell", "abc " + hebrew + " " + hebrew + " " + hebrew, {"width=12"}},
        {"Cantarell", "abc " + hebrew + " " + hebrew + " " + hebrew, {}},
        // ... and in lines stacked in a box, where Cantarell's 1000 units,
        // read at 16000, let DejaVu's lines stand to Pango's 1/1000 em.
        {"Cantarell", "abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d, \xd7\x9e\xd7\x94 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9e\xd7\x9a \xd7\x94\xd7\x99\xd7\x95\xd7\x9d? \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", {"width=6", "align=right"}},
        // STIX composes Vietnamese letters it lacks whole from a base and
        // marks; Pango draws them from a font that has them whole.
        {"STIX", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 nhi\xe1\xbb\x81u d\xe1\xba\xa5u", {}},
        // A right-to-left line stands on the baseline of its first run in
        // the order of the text (Arabic's), not of the run drawn first
        // (Hangul's).
        {"STIX", "\xd9\x85\xed\x95\x9c", {}},
        // Faces chosen in the order of the text, not the order the runs
        // are drawn in: the spaces around an Arabic letter between digits
        // (runs of their own) take the letter's face, as does a space that
        // starts the line.
        {"Inter", "305 \xd9\x88 1200", {"width=6.9375", "align=center"}},
        {"Liberation Sans", " \xd9\x88" "0", {"width=12.5"}},
        // Each character of a wrapped line keeps the face it took in the
        // paragraph, as Pango chooses fonts before breaking: the space that
        // ends a line, right to left after "12", DejaVu Sans's, the face of
        // the Arabic after it (the digits' script is that of what follows
        // them); the no-break space that starts a line after a comma,
        // DejaVu Sans's, not Lohit Devanagari's.
        {"Liberation Sans", "12 \xd8\xb1\xd9\x8a\xd8\xa7\xd9\x84.", {"width=2.5"}},
        {"DejaVu Sans",
         "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 \xe0\xa4\xa6\xe0\xa5\x81"
         "\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe, \xc2\xa0\xe0\xa4\x86\xe0\xa4\xaa \xe0\xa4\x95"
         "\xe0\xa5\x88\xe0\xa4\xb8\xe0\xa5\x87 \xe0\xa4\xb9\xe0\xa5\x88\xe0\xa4\x82?",
         {"width=4"}},
        // A space that ends a right-to-left paragraph after a run of CJK
        // is a run of its own, which no run after it gives a face: it
        // takes the first face, as Pango gives a last item its base font,
        // and the line is as tall as Cantarell.
        {"Cantarell", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe6\x9d\xb1\xe4\xba\xac ",
         {"width=4"}},
        // A space between CJK and Arabic in a right-to-left paragraph is a
        // run of its own, of neither's script and direction: it takes the
        // first face, Cantarell's, not WenQuanYi's before it nor DejaVu
        // Sans's after it.
        {"Cantarell", "\xd9\x85\xe6\x9d\xb1\xe4\xba\xac\xe6\x9d\xb1\xe4\xba\xac\xe6\x9d\xb1\xe4\xba\xac \xda\xa9",
         {"width=5"}},
        // A soft hyphen that ends a line of a right-to-left paragraph after
        // a left-to-right word stays in the word's run: its hyphen stands
        // right of "abc".
        {"DejaVu Sans", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc\xc2\xad\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", {"width=3"}},
        // Nor does the space before it take the paragraph's level: after
        // Arabic in a left-to-right paragraph it stands at the Arabic's
        // left.
        {"DejaVu Sans", "ab \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xc2\xad\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85",
         {"width=5"}},
        // Of white space that ends a wrapped line, only its last character,
        // the one it hangs, takes the paragraph's level: the spaces before
        // it stay with "abc" in a right-to-left paragraph, and with the
        // Hebrew before them in a left-to-right one.
        {"DejaVu Sans Mono", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d abc   defghijkl", {"width=7"}},
        {"DejaVu Sans Mono", "abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d  \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d\xd7\x9d\xd7\x9d\xd7\x9d\xd7\x9d\xd7\x9d\xd7\x9d\xd7\x9d", {"width=8"}},
        // A line as deep as its runs where they stand: WenQuanYi's run is
        // raised onto DejaVu's baseline, and so is its descender.
        {"DejaVu Sans Mono", "100 \xe5\x86\x86 (x", {"width=5"}},
        // "است" broken between its letters: "اس" at the line's end takes
        // its final forms, wider than in the word, and no longer fits, so
        // the line breaks before, as Pango tries again.
        {"STIX",
         "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7\xd8\x8c "
         "\xd8\xa7\xd9\x85\xd8\xb1\xd9\x88\xd8\xb2 \xdb\xb1\xdb\xb4\xdb\xb0\xdb\xb2 "
         "\xd8\xa7\xd8\xb3\xd8\xaa.",
         {"width=6", "wrap=char"}},
        // A long word broken inside one of DejaVu Serif's ligatures of
        // "fff", as Pango breaks it: each letter measured as an even share
        // of the ligature, the pieces shaped anew.
        {"DejaVu Serif", "Donaudampfschifffahrtsgesellschaftskapit\xc3\xa4n ist ein langes Wort.", {"width=5"}},
        // A Georgian word broken inside ends with DejaVu Sans's hyphen,
        // and fits the box with that hyphen's width, not Liberation's.
        {"Liberation Sans",
         "\xe1\x83\xa5\xe1\x83\x90\xe1\x83\xa0\xe1\x83\x97\xe1\x83\xa3\xe1\x83\x9a\xe1\x83\x98 "
         "\xe1\x83\x94\xe1\x83\x9c\xe1\x83\x90 \xe1\x83\xab\xe1\x83\x90\xe1\x83\x9a\xe1\x83\x98"
         "\xe1\x83\x90\xe1\x83\x9c \xe1\x83\x9a\xe1\x83\x90\xe1\x83\x9b\xe1\x83\x90\xe1\x83\x96"
         "\xe1\x83\x98\xe1\x83\x90.",
         {"width=3.4375"}},
        // A no-break space the line is broken after (between any two
        // characters) hangs past the box, as a space does: Pango's white
        // space is Unicode's.
        {"DejaVu Sans", "abcdefgh\xc2\xa0ij", {"width=4.75", "wrap=char"}},
        // The paragraph's last line fits without the space it ends with,
        // which is not broken off: centred, it stands as wide as with it.
        {"DejaVu Sans", "abc defgh ", {"width=5.125", "align=center"}},
        // Pango fits a line item by item, each with the hyphen a break at
        // its end would take, measured once for the paragraph from the
        // first item that takes one (Noto Sans CJK's, an em wide): "ź",
        // drawn from DejaVu Sans, does not fit with it, so the line breaks
        // before it, though "źń" would fit.
        {"Noto Sans CJK SC", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84, powiedzia\xc5\x82.",
         {"width=7.5625", "wrap=char"}},
        // No hyphen where a word broken between its characters ends before
        // punctuation: "ant" then ")" in a box of 2 em.
        {"DejaVu Sans Mono", "ant)", {"width=2"}},
        // Droid Sans Fallback has 256 units to the em: the Latin DejaVu Sans
        // draws for it stands as finely as Pango's, in a box and without,
        // and centred.
        {"Droid Sans Fallback", "The quick brown fox \xe6\x9d\xb1\xe4\xba\xac", {"width=12", "align=center"}},
        {"Droid Sans Fallback", "The quick brown fox \xe6\x9d\xb1\xe4\xba\xac", {}},
        {"Droid Sans Fallback", "Die Stra\xc3\x9f" "enbahnhaltestelle liegt gegen\xc3\xbc" "ber.", {"width=7", "align=center"}},
        // So do WenQuanYi Zen Hei's 1024: the Georgian DejaVu Sans draws
        // for it, justified, within 1/1000 em.
        {"WenQuanYi Zen Hei",
         "\xe1\x83\xa0\xe1\x83\x97\xe1\x83\xa3\xe1\x83\x9a\xe1\x83\x98 \xe1\x83\x94\xe1\x83\x9c\xe1\x83\x90 "
         "\xe1\x83\xab\xe1\x83\x90\xe1\x83\x9a\xe1\x83\x98\xe1\x83\x90\xe1\x83\x9c "
         "\xe1\x83\x9a\xe1\x83\x90\xe1\x83\x9b\xe1\x83\x90\xe1\x83\x96",
         {"width=12.5625", "justify"}},
    };
    for (const auto& c : cases) expect_as_pango_sets_it(c.font, c.text, c.options);
}

// Justified lines stretched as Pango stretches them: each space takes a
// share of the room as wide as its advance (Liberation Serif kerns the
// space before "V" narrower), a no-break space takes one too, a line
// broken where the face changes (DejaVu Sans's Armenian, then Liberation
// Sans's comma) is stretched without the space it hangs, and in a line
// without spaces a cluster's marks stand after half of its share, as
// Pango, shaping character by character, gives it to the base (right to
// left, before it: DejaVu Sans's pointed Hebrew).
TEST(Paragraphs, JustifiedLinesStretchAsPangoStretchesThem) {
    const struct {
        const char* font;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"Liberation Serif", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 nhi\xe1\xbb\x81u d\xe1\xba\xa5u thanh. Za",
         {"width=9.5", "justify"}},
        {"DejaVu Sans", "ab\xc2\xa0" "cd ef gh ij kl mn op", {"width=5", "justify"}},
        {"Liberation Sans",
         "\xd4\xb2\xd5\xa1\xd6\x80\xd6\x87 \xd5\xa1\xd5\xb7\xd5\xad\xd5\xa1\xd6\x80\xd5\xb0, "
         "\xd5\xab\xd5\xb6\xd5\xb9\xd5\xba\xd5\xa5\xd5\xbd \xd5\xa5\xd5\xbd",
         {"width=5.5625", "justify"}},
        {"Lohit Devanagari",
         "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87\xe0\xa4\xa6"
         "\xe0\xa5\x81\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe\xe0\xa4\x86\xe0\xa4\xaa"
         "\xe0\xa4\x95\xe0\xa5\x88\xe0\xa4\xb8\xe0\xa5\x87\xe0\xa4\xb9\xe0\xa5\x88\xe0\xa4\x82",
         {"width=3", "justify"}},
        {"DejaVu Sans", "\xd7\x91\xd6\xb0\xd6\xbc\xd7\xa8\xd6\xb5\xd7\x90\xd7\xa9\xd6\xb4\xd7\x81\xd7\x99\xd7\xaa \xd7\x91\xd6\xb8\xd6\xbc\xd7\xa8\xd6\xb8\xd7\x90", {"width=2", "justify"}},
        // A zero-width non-joiner is its own cluster to HarfBuzz but part
        // of its letter's grapheme: it takes no share.
        {"DejaVu Sans", "\xda\xa9\xd8\xaa\xd8\xa7\xd8\xa8\xe2\x80\x8c\xdb\x8c", {"width=2.5625", "justify"}},
        // Fallback spaces of one advance in a first face of other units
        // (DejaVu Sans's under Inter's 2816) round to whole units one way
        // or the other as the pen falls: they take shares alike, as the
        // advances HarfBuzz gave them are alike.
        {"Inter", "\xd7\x90\xd7\x91\xd7\x92\xd7\x93\xd7\x94\xd7\x95\xd7\x96\xd7\x97 \xd7\x98\xd7\x99 \xd7\x9b\xd7\x9c \xd7\x9e\xd7\xa0\xd7\xa1\xd7\xa2\xd7\xa4\xd7\xa6\xd7\xa7\xd7\xa8\xd7\xa9\xd7\xaa \xd7\x90\xd7\x91\xd7\x92\xd7\x93\xd7\x94\xd7\x95 \xd7\x96\xd7\x97", {"width=10.875", "justify"}},
    };
    for (const auto& c : cases) expect_as_pango_sets_it(c.font, c.text, c.options);
}

// Lines stacked as Pango stacks a paragraph's: without a spacing, each
// line's highest ascender right below the line before's lowest descender,
// without the fonts' gap (Liberation's hhea has one); with a spacing,
// baselines that many times the line's height apart, the height of its
// tallest font, a fallback font's too. A fallback font of other units
// (WenQuanYi's 1024 under Cantarell's and TeX Gyre's 1000) is as tall as
// a fraction of the first font's units, which does not add up line by line.
TEST(Paragraphs, LinesStandAsPangoStacksThem) {
    const std::string kana = "\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a\xe3\x81\xa8\xe3\x81\xb2"
                             "\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa\xe3\x81\xa8\xe6\xbc\xa2\xe5\xad\x97";
    const std::string tower = "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xaf"
                              "\xe3\x80\x81\xe5\xa4\x9c";
    const std::string latin = "The quick brown fox jumps over the lazy dog again and again";
    const struct {
        const char* font;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"Liberation Serif", kana, {"width=6.9375"}},
        {"Liberation Sans", latin, {"width=5"}},
        {"Liberation Sans", latin, {"width=5", "line-spacing=1.3"}},
        {"DejaVu Sans", tower, {"width=3.5625", "line-spacing=1.42"}},
        {"DejaVu Sans", "Tokyo " + tower + " and more words", {"width=4"}},
        {"Cantarell", tower + tower, {"width=3"}},
        {"TeX Gyre Pagella", tower + tower, {"width=3", "line-spacing=1.42"}},
    };
    for (const auto& c : cases) expect_as_pango_sets_it(c.font, c.text, c.options);
}

// Tabs in a paragraph as Pango sets them: nothing drawn, the pen to the
// first stop at least a space on, stops every eight spaces of the font.
TEST(Paragraphs, TabsStopAsPangoSetsThem) {
    const struct {
        const char* font;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"DejaVu Sans", "1\tx ab\tc", {"width=12"}},
        {"DejaVu Sans", "       i\tx and more words here", {"width=12"}},  // a stop less than a space on is passed
        {"Liberation Serif", "Name:\tValue\nLonger name:\tOther value", {"width=5"}},
        {"Liberation Serif", "a\t\tb c d e f g h", {"width=5"}},
        // A justified line that ends with a tab, an item of its own to
        // Pango, is stretched without the tab's width.
        {"DejaVu Sans", "ab cd\tef gh ij kl mn op qr", {"width=6", "justify"}},
        // A line that starts inside a long word, its tabs measured from
        // there: they fit, as in Pango's, and the line breaks after them.
        {"Inter", "Donaudampfschifffahrtsgesellschaftskapit\xc3\xa4n ist ein \t\xc2\xa0langes \tWort.", {"width=10.625"}},
        // Pango places a tab whatever its width, so no line ends between
        // a space and the tab after it: "in" fits before the tab with its
        // space hanging, but no break after the tab fits, and the line
        // breaks before "in".
        {"DejaVu Sans", "Die Datei liegt in \t/usr/share/fonts/", {"width=8.4375"}},
        {"DejaVu Sans", "aaaa bbbb \t/cc", {"width=5.1875"}},
    };
    for (const auto& c : cases) expect_as_pango_sets_it(c.font, c.text, c.options);
}

// The leftmost first point of the contours of line `n` (from 0) of a scene
// in DejaVu Sans, told apart by where they stand about its baseline.
double leftmost_on_line(const std::string& scene, int n) {
    double leftmost = 1e9;
    for (std::size_t at = scene.find("contour "); at != std::string::npos; at = scene.find("contour ", at + 1)) {
        const std::size_t point = scene.find('<', at);
        const double x = std::stod(scene.substr(point + 1));
        const double y = std::stod(scene.substr(scene.find(", ", point) + 2));
        const double baseline = -1.164 * n;  // DejaVu Sans's line height, in em
        if (y < baseline - 0.3 || y > baseline + 0.8) continue;
        leftmost = std::min(leftmost, x);
    }
    return leftmost;
}

// A stream's widest line is not known before its last: its right-to-left
// paragraphs start at the left, where a file's start at the right edge of
// the block.
TEST(Paragraphs, AStreamsRightToLeftParagraphsStayLeft) {
    const std::string text = "A much longer first line of text\n\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n";
    TempFile file(Bytes(text.begin(), text.end()));
    const RunResult from_file = run_zelk({"--text", "--text-file", file.path(), kSans});
    const RunResult from_pipe =
        run_command({"/bin/sh", "-c", "cat \"$1\" | \"$0\" --text --text-file - \"$2\"", ZELK_BINARY, file.path(), kSans});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    ASSERT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_LT(leftmost_on_line(from_pipe.out, 1), 0.2);
    EXPECT_GT(leftmost_on_line(from_file.out, 1), 10.0);
    EXPECT_EQ(leftmost_on_line(from_file.out, 0), leftmost_on_line(from_pipe.out, 0));
}

// The shaping thread wraps what a stream, shaped line by line, wraps.
TEST(Paragraphs, ShapedAheadAsLineByLine) {
    const Bytes gpl = read_bytes("/usr/share/common-licenses/GPL-3");
    ASSERT_FALSE(gpl.empty());
    TempFile file(gpl);
    const std::vector<std::string> options{"--text", "--width", "20", "--align", "center", "--justify"};
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--text-file", file.path(), kSans});
    const RunResult ahead = run_zelk(args);
    ASSERT_EQ(ahead.status, 0) << ahead.err;
    const RunResult in_turn =
        run_command({"/bin/sh", "-c", "cat \"$1\" | \"$0\" --text --width 20 --align center --justify --text-file - \"$2\"",
                     ZELK_BINARY, file.path(), kSans});
    EXPECT_TRUE(ahead.out == in_turn.out);
    EXPECT_GT(ahead.out.size(), 1000000u);
}

TEST(Paragraphs, WrongBoxesAreRefused) {
    expect_refused({
        {{"--text", "--width", "0", kSans, "a"}, "zelk: --width needs a positive number of em, at most 1000000, not '0'\n"},
        {{"--text", "--width", "-3", kSans, "a"}, "zelk: --width needs a positive number of em, at most 1000000, not '-3'\n"},
        {{"--text", "--width", "inf", kSans, "a"}, "zelk: --width needs a positive number of em, at most 1000000, not 'inf'\n"},
        {{"--text", "--width", "nan", kSans, "a"}, "zelk: --width needs a positive number of em, at most 1000000, not 'nan'\n"},
        {{"--text", "--width", "4em", kSans, "a"}, "zelk: --width needs a positive number of em, at most 1000000, not '4em'\n"},
        {{"--text", "--width", "1e300", kSans, "a"},
         "zelk: --width needs a positive number of em, at most 1000000, not '1e300'\n"},
        {{"--text", "--width", "1e-400", kSans, "a"},
         "zelk: --width needs a positive number of em, at most 1000000, not '1e-400'\n"},
        {{"--text", "--width", "4", "--align", "middle", kSans, "a"},
         "zelk: --align is left, center or right, not 'middle'\n"},
        {{"--text", "--width", "4", "--wrap", "line", kSans, "a"}, "zelk: --wrap is word, char or word-char, not 'line'\n"},
        {{"--text", "--line-spacing", "0", kSans, "a"}, "zelk: --line-spacing needs a positive factor, at most 1000, not '0'\n"},
        {{"--text", "--width", "9", "--line-spacing", "1e300", kSans, "a"},
         "zelk: --line-spacing needs a positive factor, at most 1000, not '1e300'\n"},
        {{"--text", "--width", "4", "--direction", "ttb", kSans, "a"},
         "zelk: --width sets horizontal paragraphs: not with --direction ttb\n"},
        {{"--text", "--justify", kSans, "a"}, "zelk: --justify needs --width, the width of the paragraphs' box\n"},
        {{"--width", "4", kSans, "a"}, "zelk: --width needs --text\n"},
    });
}

// A box narrower than any glyph: characters stand one to a line, words
// broken between them as Pango breaks them; nothing is dropped, nothing
// loops.
TEST(Paragraphs, ABoxNarrowerThanAGlyphDropsNothing) {
    const std::string text = "ab cd efg";
    const RunResult words = run_zelk({"--text", "--width", "0.01", kSans, text});
    ASSERT_EQ(words.status, 0) << words.err;
    // Every letter, and a hyphen where a word is broken between two.
    EXPECT_EQ(count_of(words.out, "object { // Char:"), 7u + 4u);
    // The smallest positive width, however it is spelled, and the
    // smallest line spacing: one scene.
    for (const char* smallest : {"4.9e-324", "0x1p-1074"}) {
        const RunResult r = run_zelk({"--text", "--width", smallest, "--line-spacing", smallest, kSans, text});
        EXPECT_EQ(r.status, 0) << smallest << ": " << r.err;
        EXPECT_EQ(count_of(r.out, "object { // Char:"), 7u + 4u) << smallest;
    }
    const RunResult unwrapped = run_zelk({"--text", kSans, text});
    EXPECT_NE(words.out, unwrapped.out);
    for (const char* mode : {"char", "word-char"}) {
        const RunResult characters = run_zelk({"--text", "--width", "0.01", "--wrap", mode, kSans, text});
        ASSERT_EQ(characters.status, 0) << characters.err;
        // Every letter, and a hyphen where a word is broken between two.
        EXPECT_EQ(count_of(characters.out, "object { // Char:"), 7u + 4u) << mode;
    }
}

// A paragraph with no break opportunity at all, twice as long: memory
// grows with it, not faster.
TEST(Paragraphs, AParagraphWithoutBreaksTakesMemoryLinearInIt) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be measured";
    long peaks[2];
    for (int k = 0; k < 2; ++k) {
        TempFile file(Bytes(std::size_t{1000000} << k, 'x'));
        RunSetup setup;
        setup.only_count_output = true;
        setup.needle = "object { // Char: 'x'";
        const RunResult r = run_zelk({"--text", "--width", "10", "--wrap", "word-char", "--text-file", file.path(), kSans},
                                     setup);
        ASSERT_EQ(r.status, 0) << r.err;
        // Every x, and the hyphens that end its broken lines, in the x's cluster.
        EXPECT_GE(r.needles, std::size_t{1000000} << k);
        EXPECT_LT(r.needles, (std::size_t{1000000} << k) * 11 / 10);
        peaks[k] = r.max_rss_kb;
    }
    EXPECT_LT(peaks[1], peaks[0] * 5 / 2) << peaks[0] << " kB for 1 MB, " << peaks[1] << " kB for 2 MB";
}

// Paragraphs that took time quadratic in their length, each set in time:
// every glyph drawn, in seconds where the quadratic cost was minutes.
TEST(Paragraphs, LongHostileParagraphsAreSetInTime) {
    const auto repeated = [](const std::string& unit, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += unit;
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        const char* needle;
        std::size_t fewest;  // blocks found
        std::size_t most;
        double seconds;      // unsanitized; sanitized six times as long
    } cases[] = {
        // Some 60,000 lines of Arabic: each line is read for its marks, not
        // the whole paragraph again (half a minute).
        {"180,000 Arabic letters", repeated("\xd8\xa7\xd8\xb3\xd8\xaa", 60000), {"--width", "2", "--wrap", "char"},
         "object { // Char: ", 180000, SIZE_MAX, 5.0},
        // Tens of thousands of tabs a line: each line's tabs are measured
        // once while it is broken, not once for every place it might end
        // (over a minute).
        {"200,000 tabs", repeated("a\t", 200000), {"--width", "100000"}, "object { // Char: 'a'", 200000, 200000, 5.0},
        // 100,000 flags justified without a space: where each cluster takes
        // its share, the row of flags before it is not counted back to its
        // start (minutes).
        {"100,000 regional indicators", repeated("\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5", 50000),
         {"--width", "1000", "--justify"}, "object {", 50001, SIZE_MAX, 10.0},
    };
    for (const auto& c : cases) {
        TempFile file(Bytes(c.text.begin(), c.text.end()));
        RunSetup setup;
        setup.only_count_output = true;
        setup.needle = c.needle;
        std::vector<std::string> args = {"--text"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--text-file", file.path(), kSans});
        const RunResult r = run_zelk(args, setup);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_GE(r.needles, c.fewest) << c.what;
        EXPECT_LE(r.needles, c.most) << c.what;
        EXPECT_LT(r.seconds, kSanitized ? c.seconds * 6 : c.seconds) << c.what;
    }
}

}  // namespace
