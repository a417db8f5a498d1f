// A line of text cut for shaping: into runs of one direction and one
// script, in the order they stand on the line (visual order). Each run is
// shaped on its own. (Lines are cut from the text by text/input/line_reader.h.)
#ifndef ZELK_TEXT_SHAPING_RUNS_H
#define ZELK_TEXT_SHAPING_RUNS_H

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One run of a line: bytes [start, end) of the line, and how it is shaped.
// An invalid script is left for HarfBuzz to guess.
struct TextRun {
    std::size_t start;
    std::size_t end;
    hb_direction_t direction;
    hb_script_t script;
    unsigned face = 0;  // the face that draws it (text/faces/face_set.h); 0: the first
    // Of rich text: its style (text/markup/paragraph_styles.h; 0: the
    // text's own), the font list its font and size ask for
    // (text/faces/face_set.h), and how far its rise and baseline shift
    // raise it (first face's units).
    uint32_t style = 0;
    unsigned list = 0;
    int32_t shift = 0;
};

// Cuts every run of `runs` (in visual order, of `line`) where more than 30
// non-starters (characters of a combining class other than 0: combining
// marks) follow one another, before the 31st, as the Unicode Stream-Safe
// Text Format (UAX #15) bounds them: no real text has such a sequence, and
// HarfBuzz's work on one cluster grows with the square of its marks. The
// pieces of a right-to-left run stand in visual order too. Marks past the
// cut have no base in their piece: they stand at the pen.
// `plain_ascii`: whether the line is (text/input/utf8.h's is_ascii), which
// its shaper has asked once for both steps.
void cut_long_mark_sequences(std::string_view line, std::vector<TextRun>& runs, bool plain_ascii);

// The direction of a paragraph whose direction is not given: that of its
// first strong character (UAX #9, P2), left to right where it has none.
hb_direction_t paragraph_direction_of(std::string_view line);

// Asked of each line of a text in turn: sets `found` once one of them is
// a right-to-left paragraph.
inline auto right_to_left_finder(bool& found) {
    return [&found](std::string_view line) {
        if (!found) found = paragraph_direction_of(line) == HB_DIRECTION_RTL;
    };
}

// Cuts lines into runs. By the Unicode Bidirectional Algorithm (FriBiDi:
// the paragraph's direction as given, or from its first strong character;
// the levels, trailing white space back to the paragraph's level, the runs
// reordered by level), and by script (HarfBuzz's Unicode data): a character
// common to scripts, such as a space or a digit, and any combining mark go
// with the script before them, or at the start of a line the one after
// them; a closing bracket goes with its opening bracket; a character that
// several scripts use (Unicode's Script_Extensions) stays in the run of
// one of them.
class RunSplitter {
public:
    RunSplitter();

    // The runs of `line` (well-formed UTF-8) in visual order, in a
    // paragraph of direction `paragraph` (HB_DIRECTION_LTR or
    // HB_DIRECTION_RTL), or, when it is invalid, of the direction of the
    // line's first strong character.
    // `plain_ascii`: whether the line is.
    void split(std::string_view line, std::vector<TextRun>& runs, hb_direction_t paragraph, bool plain_ascii);

    // The runs of bytes [start, end) of the paragraph split last, as one of
    // its lines, in visual order: from the paragraph's levels and scripts
    // (UAX #9 works on the paragraph, and reorders line by line: rule L1
    // puts the line's trailing white space back at the paragraph's level,
    // as Pango does none behind a soft hyphen or zero-width space that ends
    // the line; L2 reverses by level), their bytes the paragraph's, as
    // Pango sets a wrapped line.
    void split_line(std::size_t start, std::size_t end, std::vector<TextRun>& runs);

    // Whether byte `at` of the paragraph split last is where one of its
    // runs (a level, a script) ends and the next begins, before any line's
    // rule L1: a line broken there ends with its run.
    bool runs_meet_at(std::size_t at) const;

    // The direction of the paragraph split last: as given, or its first
    // strong character's (HB_DIRECTION_LTR or HB_DIRECTION_RTL).
    hb_direction_t paragraph_direction() const { return paragraph_direction_; }

    // Whether FriBiDi ran out of memory on the paragraph split last: its
    // runs are then not its own.
    bool out_of_memory() const { return out_of_memory_; }

private:
    // The steps of a line that is not plain ASCII. Each fills its members
    // for the next one.
    uint32_t decode(std::string_view line);  // code points and where they start; the highest one
    void resolve_levels(uint32_t highest, hb_direction_t paragraph);  // the Bidirectional Algorithm's levels
    void resolve_scripts();                    // the script of each, shared ones from their neighbours
    // The runs of code points [first, last) by levels_ and scripts_, in
    // visual order.
    void order_runs(std::size_t first, std::size_t last, std::vector<TextRun>& runs);

    // A run of code points [first, last) of one level and one script.
    struct LogicalRun {
        std::size_t first;
        std::size_t last;
        int level;
        hb_script_t script;
    };

    hb_direction_t paragraph_direction_ = HB_DIRECTION_LTR;
    bool out_of_memory_ = false;
    std::vector<uint32_t> code_points_;
    std::vector<std::size_t> byte_of_;  // where each code point starts; one more for the end
    std::vector<hb_script_t> scripts_;
    std::vector<uint32_t> bidi_types_;
    std::vector<uint32_t> bracket_types_;
    std::vector<int8_t> levels_;
    // The paragraph split last: plain ASCII set left to right (one run),
    // or decoded, with its levels as the algorithm resolved them before
    // any line's rule L1, and FriBiDi's direction for it.
    bool plain_ = true;
    std::vector<int8_t> paragraph_levels_;
    int paragraph_type_ = 0;
    std::vector<LogicalRun> logical_;
    // Brackets opened on the line and not yet closed: where the pair's
    // opening character stands in the table of pairs, and in the line.
    struct OpenBracket {
        uint32_t id;
        std::size_t at;
    };
    std::vector<OpenBracket> open_brackets_;
    // Each ASCII character's script, and whether it goes with its
    // neighbours' (shared by scripts, or a mark).
    struct AsciiScript {
        hb_script_t script;
        bool with_neighbours;
    };
    AsciiScript ascii_[0x80];
};

#endif
