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

#endif
