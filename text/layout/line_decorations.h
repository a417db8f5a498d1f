// The lines rich text draws with its glyphs, as Pango's renderer draws
// them: an underline (single, double, low or error) and a strikethrough
// under and through each stretch of a line's glyphs that asks for one, at
// the position and thickness its font gives (post's underline, OS/2's
// strikeout), each a rectangle in a block of its own. Stretches side by
// side whose underlines stand alike are one rectangle; a line's
// strikethroughs side by side are one, at their glyphs' mean height.
#ifndef ZELK_TEXT_LAYOUT_LINE_DECORATIONS_H
#define ZELK_TEXT_LAYOUT_LINE_DECORATIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/glyph_writer.h"
#include "text/markup/text_style.h"

class Scene;

// A stretch of a line's glyphs in one style and face, as the layout
// placed it: em units, y up.
struct DecoratedStretch {
    const TextStyle* style;
    char colour[12];         // its glyphs' colour ("#rrggbb"), or empty
    double left;             // the pen where it begins
    double right;            // the pen where it ends
    bool inked = false;      // its glyphs draw something
    double ink_left = 0;     // what they draw, where they stand
    double ink_right = 0;
    double ink_bottom = 0;
    double baseline;         // where its run stands (raised, shifted)
    // Its face's lines, in em at its size: post's underline (the top of
    // the line, below the baseline where negative), OS/2's strikeout (its
    // top), and their thicknesses.
    double underline_position;
    double underline_thickness;
    double strikeout_position;
    double strikeout_thickness;
    std::size_t glyphs;      // for the strikethrough's mean height
    std::size_t text_start;  // bytes of the line it draws
    std::size_t text_end;
};

class LineDecorations {
public:
    explicit LineDecorations(Scene& scene) : scene_(scene) {}

    // The next stretch of the line, in the order the line is drawn.
    void add(const DecoratedStretch& stretch, std::string_view line);
    // The line's rectangles drawn, those still open closed.
    void end_line();

private:
    struct Rectangle {
        bool open = false;
        TextStyle::Line kind = TextStyle::kNoLine;
        double left = 0;
        double right = 0;
        double top = 0;        // y up
        double thickness = 0;
        std::size_t glyphs = 0;
        std::string colour;
        std::size_t text_start = 0;
        std::size_t text_end = 0;
        std::string text;      // of bytes [text_start, text_end) of its line, cut short as a label
    };
    // `rectangle`'s text again from its line (which may be gone when it is
    // drawn: a stream's next line is read first).
    static void take_text(Rectangle& rectangle, std::string_view line);
    void draw(Rectangle& rectangle, const char* what);
    void draw_strikethrough();
    // A block of `boxes` (left, bottom, right, top), labelled.
    void place(const std::vector<double>& boxes, const std::string& label);

    Scene& scene_;
    Rectangle underline_;
    Rectangle strikethrough_;
    BlockFormatter formatter_;
    GlyphText block_;
    std::vector<float> x_;
    std::vector<float> y_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> ends_;
};

#endif
