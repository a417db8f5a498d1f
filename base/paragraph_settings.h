// How the command line asks text mode to set paragraphs (--width, --wrap,
// --align, --justify, --line-spacing): read into these values once, by the
// command line both programs share, and taken as they are by text mode's
// line breaking and layout.
#ifndef ZELK_BASE_PARAGRAPH_SETTINGS_H
#define ZELK_BASE_PARAGRAPH_SETTINGS_H

struct ParagraphSettings {
    double width = 0;  // em; 0: lines are not wrapped
    enum class Wrap {
        kWord,               // at UAX #14's opportunities, a longer word between its characters
        kCharacter,          // between any two grapheme clusters
        kWordThenCharacter,  // the same lines (Pango's word-char)
    } wrap = Wrap::kWord;
    enum class Align { kLeft, kCenter, kRight } align = Align::kLeft;  // for a left-to-right paragraph
    bool justify = false;
    double line_spacing = 0;  // the line height times this; 0: not given
};

#endif
