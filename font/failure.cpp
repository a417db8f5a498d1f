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

void fail_directory_read(int index) {
    char line[48];
    const int n = std::snprintf(line, sizeof line, "Read failed on table #%d\n", index);
    standard_output::write(line, static_cast<std::size_t>(n));
    standard_output::flush();
    std::exit(-1);
}
