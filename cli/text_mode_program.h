// Hands the command line to zelk-text, the program that holds text mode.
#ifndef ZELK_CLI_TEXT_MODE_PROGRAM_H
#define ZELK_CLI_TEXT_MODE_PROGRAM_H

// Runs zelk-text with argv in place of this program; returns only by
// ending the run with a message when there is no zelk-text.
[[noreturn]] void run_text_mode_program(char** argv);

#endif
