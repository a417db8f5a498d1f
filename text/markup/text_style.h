// The style of a stretch of rich text, as Pango resolves its markup at a
// point of the text: the font (family, style, weight, stretch, variant,
// size), the language and OpenType features it is shaped with, and how
// it is drawn (colour, lines, rise, letter spacing). Sizes and lengths
// are in em of the base font, the em of the scene: the markup's points
// are taken against the size the run says the em stands for.
#ifndef ZELK_TEXT_MARKUP_TEXT_STYLE_H
#define ZELK_TEXT_MARKUP_TEXT_STYLE_H

#include <cstdint>
#include <string>

// A colour as Pango keeps it: 16 bits a channel.
struct StyleColour {
    bool set = false;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    bool operator==(const StyleColour& o) const {
        return set == o.set && red == o.red && green == o.green && blue == o.blue;
    }
};

struct TextStyle {
    // Pango's values: PangoStyle, PangoVariant, PangoStretch, CSS weights.
    enum Line : uint8_t { kNoLine = 0, kSingle = 1, kDouble = 2, kLow = 3, kError = 4 };
    enum FontScale : uint8_t { kNoScale = 0, kSuperscript = 1, kSubscript = 2, kSmallCaps = 3 };

    // The font: a field the markup does not set is the base font's.
    std::string family;  // a family or a comma-separated list; empty: the base font's
    bool sets_face = false;  // family, style, weight, stretch or variant set by the markup
    int style = 0;        // normal 0, oblique 1, italic 2
    int weight = 400;
    int stretch = 4;      // ultra-condensed 0 .. normal 4 .. ultra-expanded 8
    int variant = 0;
    double size = 1;      // em of the base font

    std::string language;  // BCP 47; empty: the run's
    std::string features;  // CSS's syntax, as Pango takes font_features
    bool fallback = true;
    bool insert_hyphens = true;

    StyleColour foreground;
    uint16_t alpha = 0xFFFF;  // of the foreground
    Line underline = kNoLine;
    StyleColour underline_colour;
    bool strikethrough = false;
    StyleColour strikethrough_colour;
    double rise = 0;            // em up
    // baseline_shift: up by the font's own superscript or subscript
    // offset (kSuperscript, kSubscript; baseline_shift_em where the font
    // gives none, as Pango takes 5000 of its units), or by
    // baseline_shift_em.
    FontScale relative_shift = kNoScale;
    double baseline_shift_em = 0;
    FontScale font_scale = kNoScale;
    double letter_spacing = 0;  // em between letters
    double line_height = 0;     // times the line's height; 0: not set
    double absolute_line_height = 0;  // em; 0: not set

};

// Whether `a` and `b` are one style: shaped alike and drawn alike.
inline bool same_style(const TextStyle& a, const TextStyle& b);

// Whether text in style `a` and text in style `b` beside it are itemized
// and shaped as one, as Pango's items run on across what only changes how
// glyphs are drawn: a colour, an underline, a strikethrough, whether
// hyphens are inserted, the features (which Pango gives HarfBuzz over the
// characters they cover; zelk shapes them apart).
inline bool shaped_alike(const TextStyle& a, const TextStyle& b) {
    return a.family == b.family && a.sets_face == b.sets_face && a.style == b.style && a.weight == b.weight &&
           a.stretch == b.stretch && a.variant == b.variant && a.size == b.size && a.language == b.language &&
           a.features == b.features && a.fallback == b.fallback && a.rise == b.rise &&
           a.relative_shift == b.relative_shift && a.baseline_shift_em == b.baseline_shift_em &&
           a.font_scale == b.font_scale && a.letter_spacing == b.letter_spacing && a.line_height == b.line_height &&
           a.absolute_line_height == b.absolute_line_height;
}

inline bool same_style(const TextStyle& a, const TextStyle& b) {
    return shaped_alike(a, b) && a.insert_hyphens == b.insert_hyphens && a.foreground == b.foreground &&
           a.alpha == b.alpha && a.underline == b.underline && a.underline_colour == b.underline_colour &&
           a.strikethrough == b.strikethrough && a.strikethrough_colour == b.strikethrough_colour;
}

#endif
