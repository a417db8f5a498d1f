// The failures that end a run, as values and as endings.
//
// A Failure is what a run that stops says and the status it ends with.
// Text mode (zelk-text) passes one up as a value, from wherever it is met
// to zelk-text's main, which alone prints it and ends the run, after the
// lines drawn before it. The default mode reads a font on one thread and
// ends at once where it meets a failure (the fail_* functions), with the
// same words. Nothing is released first: the process is ending and the
// operating system takes everything back. What was written on standard
// output before the failure still goes out.
#ifndef ZELK_BASE_FAILURE_H
#define ZELK_BASE_FAILURE_H

#include <string>

struct Failure {
    // What failed, for a caller that acts on it (a fallback font that
    // cannot be opened is passed over; any other failure of it is said);
    // the message is for the user alone.
    enum class Kind {
        kOutOfMemory,
        kCannotOpen,
        kDirectoryCutShort,
        kWriteFailed,
        kRefused,
        kFailed,
    };

    std::string message;  // whole, with its line break; empty for a silent ending
    int status = 1;
    bool on_standard_output = false;  // the message belongs to the scene's stream
    Kind kind = Kind::kFailed;

    // "Out of memory", status 1.
    static Failure out_of_memory();
    // "Can't open font file: '<path>'", status 1.
    static Failure cannot_open(const char* path);
    // A table directory cut short: "Read failed on table #<index>" on
    // standard output, status -1 (255).
    static Failure directory_cut_short(int index);
    // "Write failed on standard output: <reason>", status 1.
    static Failure write_failed(int error);
    // "zelk: <what>", status 2: a run zelk will not start, or a text it
    // will not draw (a wrong command line, a text that is not UTF-8).
    static Failure refused(const std::string& what);
    // "zelk: <what>", status 1.
    static Failure failed(const std::string& what);
};

// Prints `failure` where it belongs, writes what standard output still
// holds, and ends the process with its status.
[[noreturn]] void end_run(const Failure& failure);

// The default mode's endings, each as its Failure says.
[[noreturn]] void fail_out_of_memory();
[[noreturn]] void fail_cannot_open(const char* path);
[[noreturn]] void fail_directory_read(int index);
// Exit status 1 and no message: contour assembly's way when it cannot
// allocate.
[[noreturn]] void fail_silently();
// Any message already formatted, on standard error, then `status`.
[[noreturn]] void fail_with(const char* message, int status);

// Memory asked for other than with new (mmap, malloc) could not be had:
// as a failed operator new, the new-handler's ending where one is set (the
// default mode's), else std::bad_alloc thrown.
[[noreturn]] void memory_ran_out();

// Makes every failed operator new (a container growing, a std::string, new
// without std::nothrow, and new with it too) end the run as
// fail_out_of_memory does, instead of with an uncaught std::bad_alloc. The
// default mode's way; text mode catches std::bad_alloc where it can tell
// the lines already drawn from the rest.
void end_run_when_new_fails();

#endif
