// The failures that end a run inside the reader. Nothing is released first:
// the process is ending and the operating system takes everything back.
#ifndef ZELK_FONT_FAILURE_H
#define ZELK_FONT_FAILURE_H

#include <cstdint>

// "Out of memory" on standard error, exit status 1.
[[noreturn]] void fail_out_of_memory();

// "Can't open font file: '<path>'" on standard error, exit status 1.
[[noreturn]] void fail_cannot_open(const char* path);

// Contour assembly ends the run silently when it cannot allocate.
[[noreturn]] void fail_silently();

// --index beyond a collection's fonts, or not 0 for a single font: on
// standard error, exit status 2.
[[noreturn]] void fail_collection_index(const char* path, unsigned long index, uint32_t numFonts);
[[noreturn]] void fail_not_a_collection(const char* path, unsigned long index);

// A table directory cut short: on standard output, exit status -1.
[[noreturn]] void fail_directory_read(int index);

#endif
