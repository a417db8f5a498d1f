/*
 * Ends the process from wherever a read fails: each function reports its message, if it has one,
 * flushes standard output and calls std::exit, which does not unwind the stack, so callers' locals
 * are never destroyed.
 */
#include "font/failure.h"

#include <cstdio>
#include <cstdlib>

#include "output/standard_output.h"

// What was written on standard output before the failure still goes out.

void fail_out_of_memory() {
    std::fprintf(stderr, "Out of memory\n");
    standard_output::flush();
    std::exit(1);
}

void fail_cannot_open(const char* path) {
    std::fprintf(stderr, "Can't open font file: '%s'\n", path);
    standard_output::flush();
    std::exit(1);
}

void fail_silently() {
    standard_output::flush();
    std::exit(1);
}

void fail_collection_index(const char* path, unsigned long index, uint32_t numFonts) {
    // Zero is split off because numFonts - 1 is unsigned and would wrap to 4294967295; one font
    // gives "1 font, 0 to 0".
    if (numFonts == 0) {
        std::fprintf(stderr, "zelk: --index %lu: the collection '%s' holds no fonts\n", index, path);
    } else {
        std::fprintf(stderr, "zelk: --index %lu: the collection '%s' holds %lu font%s, 0 to %lu\n", index, path,
                     static_cast<unsigned long>(numFonts), numFonts == 1 ? "" : "s",
                     static_cast<unsigned long>(numFonts - 1));
    }
    standard_output::flush();
    std::exit(2);
}

void fail_not_a_collection(const char* path, unsigned long index) {
    std::fprintf(stderr, "zelk: --index %lu: '%s' is a single font, not a collection: its only index is 0\n", index,
                 path);
    standard_output::flush();
    std::exit(2);
}

void fail_directory_read(int index) {
    // The longest int takes 11 characters, so the line needs at most 22 + 11 + 1 and its
    // terminator, 35 bytes.
    char line[48];
    const int n = std::snprintf(line, sizeof line, "Read failed on table #%d\n", index);
    standard_output::write(line, static_cast<std::size_t>(n));
    standard_output::flush();
    // A POSIX parent sees the low eight bits, 255.
    std::exit(-1);
}
