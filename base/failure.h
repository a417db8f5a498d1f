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

#endif
