// The failures that end a run inside the reader. Nothing is released first:
// the process is ending and the operating system takes everything back.
#ifndef ZELK_FONT_FAILURE_H
#define ZELK_FONT_FAILURE_H

// "Out of memory" on standard error, exit status 1.
[[noreturn]] void fail_out_of_memory();

// "Can't open font file: '<path>'" on standard error, exit status 1.
[[noreturn]] void fail_cannot_open(const char* path);

// Contour assembly ends the run silently when it cannot allocate.
[[noreturn]] void fail_silently();

// A table directory cut short: on standard output, exit status -1.
[[noreturn]] void fail_directory_read(int index);

#endif
