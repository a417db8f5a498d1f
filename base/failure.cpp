#include "base/failure.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/standard_output.h"

void fail_with(const char* message, int status) {
    std::fputs(message, stderr);
    standard_output::flush();
    std::exit(status);
}

void fail_out_of_memory() {
    fail_with("Out of memory\n", 1);
}

void end_run_when_new_fails() {
    std::set_new_handler(fail_out_of_memory);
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
