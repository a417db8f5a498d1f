// Reading zelk's scene text back into outlines, for the SVG preview.
#ifndef ZELK_PREVIEW_SCENE_TEXT_H
#define ZELK_PREVIEW_SCENE_TEXT_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

struct ScenePoint {
    double x;
    double y;
    bool on_curve;
};

using SceneContour = std::vector<ScenePoint>;

struct SceneGlyph {
    std::string label;  // between the quotes: a byte, or in text mode a cluster's UTF-8 text
    std::string face;   // "Face N of 'PATH" of a glyph from another face than the first; empty otherwise
    std::string colour; // "#rrggbb" or "#rrggbbaa" of a glyph its comment gives a colour; empty otherwise
    std::vector<SceneContour> contours;
};

struct Scene {
    std::vector<SceneGlyph> glyphs;
    // Lines that are not scene text (zelk's messages), with their numbers.
    std::vector<std::pair<std::size_t, std::string>> skipped_lines;
};

// Scene text that breaks its own grammar: a block cut short, a count that
// does not match its points, a number that is not one.
class SceneTextError : public std::runtime_error {
public:
    SceneTextError(std::size_t line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

Scene parse_scene_text(const std::string& text);

#endif
