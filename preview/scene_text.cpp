#include "preview/scene_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A cursor over the whole text that knows its line number.
class Cursor {
public:
    // Keeps a reference, so the text must outlive the cursor.
    explicit Cursor(const std::string& text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    std::size_t line() const { return line_; }

    // All or nothing: on a mismatch the cursor stays put, so a caller can try another literal. The
    // literal may hold line breaks, since advance() counts them.
    bool accept(const char* literal) {
        const std::size_t n = std::strlen(literal);
        if (text_.compare(pos_, n, literal) != 0) return false;
        for (std::size_t i = 0; i < n; ++i) advance();
        return true;
    }
    void expect(const char* literal, const char* what) {
        if (!accept(literal)) fail(std::string("expected ") + what);
    }
    // The rest of the current line, its line break consumed.
    std::string take_line() {
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string::npos ? text_.size() : end;
        std::string line = text_.substr(pos_, stop - pos_);
        pos_ = stop;
        if (end != std::string::npos) advance();
        return line;
    }
    // Everything up to `delimiter`, which stays.
    std::string take_until(const char* delimiter, const char* what) {
        const std::size_t end = text_.find(delimiter, pos_);
        if (end == std::string::npos) fail(std::string("expected ") + what);
        std::string taken = text_.substr(pos_, end - pos_);
        while (pos_ < end) advance();
        return taken;
    }
    void skip_spaces() {
        while (!at_end() && text_[pos_] == ' ') advance();
    }
    unsigned long take_count(const char* what) {
        std::size_t start = pos_;
        while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') advance();
        // Nine digits at most, so strtoul cannot overflow even where long has 32 bits.
        if (start == pos_ || pos_ - start > 9) fail(std::string("expected ") + what);
        return std::strtoul(text_.substr(start, pos_ - start).c_str(), nullptr, 10);
    }
    // Gathers the longest run of number characters, all of which strtod must then use: "-1.5"
    // passes, "1-2" stops at the minus and fails. Exponents are not gathered, so "1e5" gives 1 and
    // the caller's next expect() fails at the "e".
    double take_number() {
        std::size_t start = pos_;
        while (!at_end() && std::strchr("+-.0123456789", text_[pos_]) != nullptr) advance();
        const std::string digits = text_.substr(start, pos_ - start);
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        if (digits.empty() || *end != '\0') fail("expected a coordinate");
        if (!std::isfinite(value)) fail("a coordinate is not finite");
        return value;
    }
    [[noreturn]] void fail(const std::string& what) const { throw SceneTextError(line_, what); }

private:
    void advance() {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    const std::string& text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

ScenePoint parse_point(Cursor& in) {
    in.expect("<", "'<' starting a point");
    ScenePoint p;
    p.x = in.take_number();
    in.expect(", ", "', ' after x");
    p.y = in.take_number();
    in.expect(", ", "', ' after y");
    // The flag is the reverse of TrueType's bit: 0 is on the curve, 1 a control point.
    if (in.accept("0")) {
        p.on_curve = true;
    } else if (in.accept("1")) {
        p.on_curve = false;
    } else {
        in.fail("expected the flag 0 or 1");
    }
    in.expect(">", "'>' ending a point");
    return p;
}

// The block behind "object { // Char: '": the character (or the text of a
// cluster, any bytes, a quote or a line break among them), its contours,
// the closing brace.
SceneGlyph parse_glyph_block(Cursor& in) {
    SceneGlyph glyph;
    glyph.label = in.take_until("'\n   glyph ", "the closing quote of the character");
    // A glyph in a colour of its own: "Char: 'X' Colour: '#rrggbb'", after
    // the face where there is one; the notes behind it stay.
    static const char kColour[] = "' Colour: '#";
    const std::size_t colour = glyph.label.rfind(kColour);
    if (colour != std::string::npos) {
        const std::size_t hex = colour + sizeof kColour - 2;
        std::size_t end = hex + 1;
        while (end < glyph.label.size() && std::isxdigit(static_cast<unsigned char>(glyph.label[end]))) ++end;
        if (end - hex == 7 || end - hex == 9) {
            glyph.colour = glyph.label.substr(hex, end - hex);
            glyph.label.erase(colour, end - colour);
        }
    }
    // A glyph of another face than the first: "Char: 'X' Face N of 'PATH'".
    const std::size_t face = glyph.label.rfind("' Face ");
    if (face != std::string::npos && glyph.label.find(" of '", face) != std::string::npos) {
        glyph.face = glyph.label.substr(face + 2);
        glyph.label.resize(face);
    }
    in.expect("'\n", "the closing quote of the character");
    in.expect("   glyph ", "'   glyph <count>'");
    const unsigned long contours = in.take_count("the contour count");
    in.expect("\n", "a line break after the contour count");
    for (unsigned long c = 0; c < contours; ++c) {
        in.skip_spaces();
        in.expect("contour ", "'contour <points>, '");
        const unsigned long points = in.take_count("the point count");
        in.expect(", ", "', ' after the point count");
        SceneContour contour;
        for (unsigned long j = 0; j < points; ++j) {
            contour.push_back(parse_point(in));
            if (j + 1 == points) {
                in.expect("\n", "a line break after the last point of a contour");
            } else {
                in.expect(", ", "', ' between points");
                in.accept("\n");
            }
        }
        glyph.contours.push_back(std::move(contour));
    }
    in.skip_spaces();
    in.expect("}\n", "'}' closing the glyph block");
    return glyph;
}

}  // namespace

Scene parse_scene_text(const std::string& text) {
    Scene scene;
    Cursor in(text);
    int open_outer = 0;
    while (!in.at_end()) {
        // Tried before whole lines are taken, because the label in a block's opening may itself
        // span lines.
        if (in.accept("object { // Char: '")) {
            scene.glyphs.push_back(parse_glyph_block(in));
            continue;
        }
        const std::size_t line_number = in.line();
        const std::string line = in.take_line();
        if (line.rfind("// ", 0) == 0 || line.empty() || line == "+") continue;
        // A closing brace counts only while an outer object is open; a stray one lands among the
        // skipped lines.
        if (line == "object {") {
            ++open_outer;
        } else if (line == "   }" && open_outer > 0) {
            --open_outer;
        } else {
            scene.skipped_lines.emplace_back(line_number, line);
        }
    }
    if (open_outer != 0) throw SceneTextError(in.line(), "the outer object is not closed");
    return scene;
}
