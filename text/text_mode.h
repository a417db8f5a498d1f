// A text-mode run once its command line is read and its font opened: the
// face HarfBuzz makes of the font's bytes, the instance, the outline
// source, the text cut into lines and runs, each run shaped, and the scene
// text of the shaped glyphs. zelk-text's
// main and the fuzz target both run it.
#ifndef ZELK_TEXT_TEXT_SCENE_H
#define ZELK_TEXT_TEXT_SCENE_H

#include <string>
#include <string_view>

#include "font/byte_reader.h"

class LineReader;
struct FontEntry;

struct TextModeRequest {
    ByteRange file;               // the whole font file, as the reader holds it
    // The file may change during the run (nothing guards it): HarfBuzz
    // reads copies of its tables, not the file's bytes in place.
    bool copy_tables = false;
    unsigned index = 0;           // the face of a collection
    const std::string* variations = nullptr;  // HarfBuzz's syntax; null: the default instance
    unsigned named_instance = 0;  // a variable font's named instance plus one (fontconfig's); 0: none
    std::string features;         // HarfBuzz's syntax; may be empty
    std::string direction;        // ltr, rtl, ttb, btt: each line one run; empty: from the text
    std::string script;           // an ISO 15924 code; empty: from the text
    std::string language;         // a BCP 47 tag; empty: HarfBuzz's default
    LineReader* lines = nullptr;  // the text, line after line as it comes
    // Lines may be shaped ahead of the one being written, on a thread of
    // their own: for a text that is all there (a file, the string). A
    // stream's lines are shaped and written as each comes, and a line that
    // cannot be shaped ends the run before the next is waited for.
    bool shape_ahead = false;
    float char_offset = 0.0f;
    // Told of each line longer than any before it (its length in bytes),
    // before it is shaped; may be null.
    void (*long_line)(std::size_t bytes) = nullptr;
};

enum class TextModeEnd {
    kWritten,         // the scene text is on standard output
    kBadVariations,   // nothing written; `error` says why
    kBadFeatures,     // nothing written; `error` says why
    kNoOutlines,      // the face has no glyf, CFF or CFF2 table: nothing written
    kOutOfMemory,     // shaping ran out of memory
    kPastTheShapersLimit,  // a line grew past the glyphs HarfBuzz shapes; `error` says which
    // The text stopped being readable or UTF-8 at a line read as the run
    // went (the lines before it are written); the reader says where or why.
    kUnreadableText,
    kNotUtf8,
};

// Writes the scene text of `request` in `font`, line after line, (the reader's entry for the
// same file and face), or says why it wrote nothing.
TextModeEnd run_text_mode(FontEntry* font, const TextModeRequest& request, std::string& error);

#endif
