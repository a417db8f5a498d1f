// Hands the command line to zelk-text, the program that holds text mode.
#ifndef ZELK_CLI_TEXT_MODE_PROGRAM_H
#define ZELK_CLI_TEXT_MODE_PROGRAM_H

// Becomes zelk-text with argv (under a limit on memory, runs it as a child
// and ends as it ends, "Out of memory" when it cannot start for want of
// memory); a message when there is no zelk-text or it cannot run.
[[noreturn]] void run_text_mode_program(char** argv);

// zelk-text's side: puts back the standard error that zelk handed over in
// the first argument, after the mark that says the program started, and
// takes the argument out of argv. Nothing when zelk-text was run by hand.
void take_back_standard_error(int& argc, char**& argv);

#endif
