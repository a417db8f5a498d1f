#include "font/failure.h"

#include <cstdio>
#include <cstdlib>

void fail_out_of_memory() {
    std::fprintf(stderr, "Out of memory\n");
    std::exit(1);
}

void fail_cannot_open(const char* path) {
    std::fprintf(stderr, "Can't open font file: '%s'\n", path);
    std::exit(1);
}

void fail_silently() {
    std::exit(1);
}

void fail_directory_read(int index) {
    std::printf("Read failed on table #%d\n", index);
    std::exit(-1);
}
