#include "cli/help.h"

#include <cstdio>
#include <cstdlib>

#include "base/standard_output.h"

#ifndef ZELK_VERSION
#error "ZELK_VERSION is set by the build"
#endif

// Reached when the options were accepted but name no font, by path or by --font-name. The text
// goes to standard output although the status is a failure, unlike the messages of refuse_run,
// which go to standard error.
void print_usage() {
    standard_output::write("usage: zelk *.ttf string [char offset]\n");
    standard_output::write("e.g.\n");
    standard_output::write("       zelk arialb.ttf Foo 0.1\n");
    // Each doubled backslash is printed as one.
    standard_output::write("       zelk \\windows\\system\\times.ttf Foo\n");
    standard_output::flush();
    // The system keeps the low eight bits of the status, so -1 arrives as 255, the number the
    // --help text gives for a missing FONT.
    std::exit(-1);
}

void print_help() {
    standard_output::write(
        "usage: zelk [OPTIONS] FONT [STRING] [CHAR_OFFSET]\n"
        "       zelk [OPTIONS] --text-file FILE FONT [CHAR_OFFSET]\n"
        "       zelk --text --font-name NAME [OPTIONS] [STRING] [CHAR_OFFSET]\n"
        "\n"
        "Prints the outlines of STRING's characters in the TrueType font FONT as\n"
        "scene text: one object block per character, each contour a list of\n"
        "<x, y, flag> points in em units, the characters one after another along x.\n"
        "STRING defaults to \"X\"; CHAR_OFFSET (em units, default 0) is added after\n"
        "every character.\n"
        "\n"
        "Without options every byte of STRING is one character (codes 0-255), looked\n"
        "up in the font's first cmap subtable; composite glyphs are reported and\n"
        "left out.\n"
        "\n"
        "Options (before FONT):\n"
        "  --text           read STRING as UTF-8 and shape it with HarfBuzz: kerning,\n"
        "                   ligatures, marks, right-to-left scripts; composite glyphs\n"
        "                   are drawn; a space moves the pen by its advance; each line\n"
        "                   stands one line height below the one before, its runs of\n"
        "                   mixed directions and scripts in visual order\n"
        "  --text-file FILE the string from FILE (\"-\": standard input) instead of the\n"
        "                   command line, drawn as it comes; with --text it is UTF-8\n"
        "  --direction DIR  ltr, rtl, ttb or btt: the direction of every line for --text;\n"
        "                   ltr and rtl set the paragraph direction (runs are still\n"
        "                   ordered by the Bidirectional Algorithm), ttb and btt set\n"
        "                   vertical lines, right to left\n"
        "  --script TAG     the ISO 15924 script for --text, such as Arab, Latn, Cyrl\n"
        "  --language TAG   the BCP 47 language for --text, such as sr, tr, ur\n"
        "  --features LIST  HarfBuzz feature settings for --text, such as \"-kern,-liga\"\n"
        "  --variations LIST\n"
        "                   the instance of a variable font for --text, such as\n"
        "                   \"wght=700,slnt=-10\"\n"
        "  --font-name NAME the font fontconfig finds for NAME (\"DejaVu Serif:bold\"),\n"
        "                   in place of FONT, for --text; STRING follows the options\n"
        "  --fallback       for --text: a character the font lacks is drawn from the\n"
        "                   first installed font that has it, in fontconfig's order\n"
        "                   for the font (on with --font-name, off with FONT)\n"
        "  --no-fallback    every character from the font itself, .notdef where it\n"
        "                   lacks one\n"
        "  --width EM       for --text: each line of the text is a paragraph, wrapped\n"
        "                   into lines at most EM (up to 1000000) wide, as Pango\n"
        "                   wraps them\n"
        "  --wrap MODE      word or word-char (at UAX #14's opportunities, a longer\n"
        "                   word between its characters), or char (between any two\n"
        "                   characters), with --width\n"
        "  --align ALIGN    left, center or right within --width (for a right-to-left\n"
        "                   paragraph left is where it starts, flush right)\n"
        "  --justify        lines but a paragraph's last stretched to --width at spaces\n"
        "  --line-spacing FACTOR\n"
        "                   lines FACTOR (up to 1000) times as far apart, for --text\n"
        "                   (with --width: baselines FACTOR times the line's height apart)\n"
        "  --markup         for --text: the text is Pango markup (<b>, <i>, <u>, <s>,\n"
        "                   <sub>, <sup>, <small>, <big>, <tt>, <span> with font,\n"
        "                   size, weight, style, foreground, underline, rise...): each\n"
        "                   span in its own face and size, its colour in its blocks'\n"
        "                   comments, underlines and strikethroughs as blocks of their\n"
        "                   own; markup that is wrong ends the run with status 2\n"
        "  --font-size POINTS\n"
        "                   the size the em stands for, against which the markup's\n"
        "                   sizes in points (and pixels, a point each) are taken\n"
        "                   (default 12)\n"
        "  --keep-overlaps  for --text: each glyph's contours as the font has them;\n"
        "                   by default contours that overlap are merged, so that the\n"
        "                   glyph fills the same under the nonzero and even-odd rules\n"
        "  --index N        the Nth font (from 0) of a TrueType collection (.ttc)\n"
        "  --help           this text\n"
        "  --version        the version\n"
        "  --               the next argument is FONT, even when it begins with \"--\"\n"
        "\n"
        "Exit status: 0 done; 1 the font or FILE can't be opened, memory ran out, or\n"
        "standard output can't be written; 2 a wrong command line or string; 255 no\n"
        "FONT, or a table directory cut short.\n");
    standard_output::flush();
    std::exit(0);
}

void print_version() {
    // ZELK_VERSION has to be defined as a quoted string, because it is joined to its neighbours at
    // compile time; a bare number such as 1.2 would not compile here.
    standard_output::write("zelk " ZELK_VERSION "\n");
    standard_output::flush();
    std::exit(0);
}
