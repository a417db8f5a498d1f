// Pango's markup read by Pango itself: `pango_parse_markup` (libpango,
// loaded at run time for a run with --markup alone) takes a text of
// <span> tags and their convenience forms (<b> <i> <s> <u> <sub> <sup>
// <small> <big> <tt>), entities and all, and gives the text without them
// and the attributes that cover its bytes. Pango rather than a reader of
// zelk's own: the markup means what it means to Pango (a relative size,
// `font_scale`, a colour's names, a font description), and a mistake in it
// is told in Pango's words, where it is. GLib's GMarkup, the XML layer
// under it, knows none of Pango's attributes.
#ifndef ZELK_TEXT_MARKUP_MARKUP_H
#define ZELK_TEXT_MARKUP_MARKUP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One attribute of the markup over bytes [start, end) of its text, in
// Pango's own values: sizes, rises, spacings and line heights in Pango
// units (1/1024 of a point), weights on the CSS scale, enumerations as
// Pango numbers them (PangoStyle, PangoUnderline...).
struct MarkupAttribute {
    enum class Kind : uint8_t {
        kLanguage,             // text: a BCP 47 tag
        kFamily,               // text: a family or a comma-separated list
        kStyle,                // integer: normal 0, oblique 1, italic 2
        kWeight,               // integer: 100 to 1000
        kVariant,              // integer: PangoVariant
        kStretch,              // integer: ultra-condensed 0 to ultra-expanded 8
        kSize,                 // integer: points in Pango units
        kAbsoluteSize,         // integer: pixels in Pango units
        kScale,                // number: times the size around it (larger, x-large, percentages)
        kForeground,           // red, green, blue
        kForegroundAlpha,      // integer: 0 to 65535
        kBackground,           // red, green, blue
        kBackgroundAlpha,      // integer: 0 to 65535
        kUnderline,            // integer: none 0, single 1, double 2, low 3, error 4 (and the lines' forms)
        kUnderlineColour,      // red, green, blue
        kStrikethrough,        // integer: 0 or 1
        kStrikethroughColour,  // red, green, blue
        kOverline,             // integer: none 0, single 1
        kOverlineColour,       // red, green, blue
        kRise,                 // integer: Pango units up
        kBaselineShift,        // integer: Pango units up, or 1 superscript, 2 subscript (relative)
        kFontScale,            // integer: none 0, superscript 1, subscript 2, small caps 3
        kLetterSpacing,        // integer: Pango units between letters
        kFontFeatures,         // text: OpenType features, CSS's syntax
        kFallback,             // integer: 0 or 1
        kInsertHyphens,        // integer: 0 or 1
        kAllowBreaks,          // integer: 0 or 1
        kShow,                 // integer: PangoShowFlags
        kLineHeight,           // number: times the line's height
        kAbsoluteLineHeight,   // integer: Pango units
        kTextTransform,        // integer: PangoTextTransform
        kGravity,              // integer: PangoGravity
        kGravityHint,          // integer: PangoGravityHint
        kSegment,              // integer: a word 0, a sentence 1
    };
    Kind kind;
    uint32_t start;  // bytes of the text
    uint32_t end;
    int64_t integer = 0;
    double number = 0;
    std::string text;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

struct MarkedText {
    std::string text;                          // the markup without its tags, entities read
    std::vector<MarkupAttribute> attributes;   // in the order of their starts
};

// Loads libpango once for the process; false, with `error` saying why,
// where it cannot be loaded.
bool load_markup_parser(std::string& error);

// Reads `markup` (after load_markup_parser): true with `marked` filled,
// or false with `error` Pango's one line saying what is wrong and where
// ("Unknown tag 'q' on line 1 char 4"), characters counted from the start
// of the line. Memory that runs out is an error too ("Out of memory").
bool parse_markup(std::string_view markup, MarkedText& marked, std::string& error);

#endif
