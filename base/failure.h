// The failures that end a run wherever they are met. Nothing is released
// first: the process is ending and the operating system takes everything
// back. What was written on standard output before the failure still goes
// out.
#ifndef ZELK_BASE_FAILURE_H
#define ZELK_BASE_FAILURE_H

// "Out of memory" on standard error, exit status 1.
[[noreturn]] void fail_out_of_memory();

// Makes every failed operator new (a container growing, a std::string, new
// without std::nothrow, and new with it too) end the run as
// fail_out_of_memory does, instead of with an uncaught std::bad_alloc.
void end_run_when_new_fails();

// "Can't open font file: '<path>'" on standard error, exit status 1.
[[noreturn]] void fail_cannot_open(const char* path);

// Ends the run with exit status 1 and no message: contour assembly's way
// when it cannot allocate.
[[noreturn]] void fail_silently();

// A table directory cut short: "Read failed on table #<index>" on standard
// output, exit status -1.
[[noreturn]] void fail_directory_read(int index);

// Any message already formatted, on standard error, then `status`.
[[noreturn]] void fail_with(const char* message, int status);

// A thread of the run's other than its own (text mode's shaping thread)
// does not end the run: the run's thread writes standard output and would
// be cut off midway. On the calling thread, fail_with, fail_out_of_memory
// (a failed new among them) and fail_silently go to `hand_over` instead,
// which passes the message and the status to the run's thread, to end the
// run in its turn, and never returns.
using FailureHandover = void (*)(const char* message, int status);
void hand_failures_over(FailureHandover hand_over);

// Work on another thread that the end of the run must wait for: the
// process's exit frees what the libraries share (HarfBuzz's font
// functions, its languages), which that work may be using. Every ending
// of the run, these failures and a failed write alike, calls `wait` first;
// null: nothing to wait for.
void wait_before_ending(void (*wait)());

// What every ending calls first (the wait above, if any).
void before_ending();

#endif
