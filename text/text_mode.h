// A text-mode run once its command line is read and its face opened: the
// text cut into lines and runs, each run shaped, and the scene text of the
// shaped glyphs, line after line. zelk-text's main and the fuzz target
// both run it.
#ifndef ZELK_TEXT_TEXT_MODE_H
#define ZELK_TEXT_TEXT_MODE_H

#include <optional>
#include <string>

#include "base/failure.h"
#include "base/paragraph_settings.h"
#include "text/faces/face_set.h"

class LineReader;
class TextFace;
class TextInput;

struct TextModeRequest {
    std::string features;         // HarfBuzz's syntax; may be empty
    std::string direction;        // ltr, rtl, ttb, btt: each line one run; empty: from the text
    std::string script;           // an ISO 15924 code; empty: from the text
    std::string language;         // a BCP 47 tag; empty: HarfBuzz's default
    // Characters the face lacks drawn from other fonts (fontconfig's).
    FallbackRequest fallback;
    // Paragraphs wrapped in a box (or not), aligned or justified in it, and
    // lines spaced, as the command line asks.
    ParagraphSettings paragraph;
    // Each glyph's contours as the font has them, overlaps and all, where
    // by default overlapping contours are merged into clean ones.
    bool keep_overlaps = false;
    LineReader* lines = nullptr;  // the text, line after line as it comes
    TextInput* text = nullptr;    // the same as it comes, for markup read whole
    bool from_file = false;       // a file's text, which may begin with a byte-order mark
    // How the messages name the text: "'FILE'" or "the string"; and the
    // file, for one that cannot be read.
    std::string text_name;
    std::string text_file;
    // Lines may be shaped ahead of the one being written, on a thread of
    // their own: for a text that is all there (a file, the string). A
    // stream's lines are shaped and written as each comes, and a line that
    // cannot be shaped ends the run before the next is waited for.
    bool shape_ahead = false;
    // The text can be read again from its start (a file, the string): a
    // right-to-left paragraph is then set in a block as wide as its widest
    // line, measured in a pass of its own before the first line is drawn.
    bool rereadable = false;
    // The text, all there, has a paragraph whose first strong character is
    // right to left (text/shaping/runs.h, paragraph_direction_of).
    bool right_to_left_paragraphs = false;
    float char_offset = 0.0f;
    // The text is Pango markup (text/markup/markup.h), its sizes in points
    // taken against an em of `em_points`.
    bool markup = false;
    double em_points = 12;
    // Told of each line longer than any before it (its length in bytes),
    // before it is shaped; may be null.
    void (*long_line)(std::size_t bytes) = nullptr;
};

// Writes the scene text of `request` in `face` to standard output. Nothing
// when the scene is written whole; otherwise why the run stops, the lines
// before the one that stopped it written (all of them but for a failed
// write or memory running out, where what stands in the buffer may be
// cut anywhere).
std::optional<Failure> run_text_mode(TextFace& face, const TextModeRequest& request);

// What a text that is not UTF-8, or cannot be read, ends a run with.
Failure text_not_utf8(const std::string& text_name, const LineReader& lines);
Failure text_unreadable(const std::string& text_file, int error);

#endif
