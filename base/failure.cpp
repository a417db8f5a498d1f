#include "base/failure.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/standard_output.h"

namespace {

thread_local FailureHandover handover = nullptr;
void (*waiting)() = nullptr;

// A failure met on another thread than the run's goes over to it.
void hand_over_if_elsewhere(const char* message, int status) {
    if (handover != nullptr) handover(message, status);
}

}  // namespace

void hand_failures_over(FailureHandover hand_over) {
    handover = hand_over;
}

void wait_before_ending(void (*wait)()) {
    waiting = wait;
}

void before_ending() {
    if (waiting != nullptr) waiting();
}

void fail_with(const char* message, int status) {
    hand_over_if_elsewhere(message, status);
    before_ending();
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
    before_ending();
    std::fprintf(stderr, "Can't open font file: '%s'\n", path);
    standard_output::flush();
    std::exit(1);
}

void fail_silently() {
    fail_with("", 1);
}

void fail_directory_read(int index) {
    before_ending();
    char line[48];
    const int n = std::snprintf(line, sizeof line, "Read failed on table #%d\n", index);
    standard_output::write(line, static_cast<std::size_t>(n));
    standard_output::flush();
    std::exit(-1);
}
