// The texts zelk prints about itself: the usage lines of the default mode,
// the --help text and the --version line.
#ifndef ZELK_CLI_HELP_H
#define ZELK_CLI_HELP_H

// The four usage lines on standard output, exit status -1 (255).
[[noreturn]] void print_usage();

// --help on standard output, exit status 0.
[[noreturn]] void print_help();

// "zelk VERSION" on standard output, exit status 0.
[[noreturn]] void print_version();

// A wrong command line: "zelk: <what>" on standard error, exit status 2.
[[noreturn]] void fail_command_line(const char* what);

struct Options;
// The options of a run that goes on: a wrong command line, --help,
// --version and a missing font path end it here.
Options read_command_line(int argc, char** argv);

#endif
