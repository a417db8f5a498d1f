// Runs the built zelk binary and captures what it wrote and how it ended.
#ifndef ZELK_TESTS_PROCESS_H
#define ZELK_TESTS_PROCESS_H

#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status;  // the exit status as the shell sees it, or -signal
    double seconds = 0;  // wall time
    long max_rss_kb = 0;  // peak resident memory of the process
    std::size_t out_size = 0;  // every byte written on standard output
    std::size_t needles = 0;   // occurrences of RunSetup::needle in it
};

// Built with the sanitizers: a process's peak memory is mostly theirs.
#ifdef ZELK_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The run's peak memory is at most `megabytes`; not checked under the
// sanitizers, whose shadow memory it would mostly be. (The peak counts the
// test process as it was forked, before zelk replaced it: a bound from
// above.)
void expect_peak_within(const RunResult& r, long megabytes);

// How a run is set up beyond its arguments.
struct RunSetup {
    std::string input;               // standard input
    std::size_t address_space = 0;   // the process's address space limit (RLIMIT_AS) in bytes; 0: none
    // Standard output is counted (out_size, needles) and only its first
    // 64 KiB kept in `out`: for runs that print hundreds of megabytes.
    bool only_count_output = false;
    std::string needle;              // counted when only_count_output
};

// Every process a test starts ends within this many seconds: it is sent
// SIGALRM (an alarm set before it runs, which its exec keeps), so that a
// hang fails its test as "-14" at once rather than stopping the suite.
constexpr unsigned kProcessSeconds = 120;

// Arguments after the command name, passed byte for byte.
RunResult run_zelk(const std::vector<std::string>& args);

// A command line zelk refuses: it ends with status 2, writes nothing on
// standard output and one line on standard error that matches `err`, a
// regular expression.
struct Refusal {
    std::vector<std::string> args;
    std::string err;
};
void expect_refused(const std::vector<Refusal>& refusals);

// Where a run's standard output goes when it is not captured.
enum class Stdout {
    kDevFull,          // every write fails with ENOSPC
    kClosed,           // no descriptor 1 at all
    kBrokenPipe,       // a pipe whose reader is gone, SIGPIPE ignored
    kBrokenPipeSignal  // the same with SIGPIPE's default action
};

// Runs zelk with standard output set up as `how`; `out` stays empty.
RunResult run_zelk_writing_to(Stdout how, const std::vector<std::string>& args);

// What zelk did under limits on its address space (RLIMIT_AS) between the
// least under which it starts at all (below it the kernel cannot load the
// program and ends it with SIGSEGV) and the least under which the run
// completes, both found by halving. Between them, runs are made where the
// outcome changes, down to `step` bytes apart: a stretch whose two ends
// ended alike (status, output size, message) is not looked into. Each run
// must either complete with the output of an unlimited run, or end with
// "Out of memory" and status 1 after a part of that output; `faults`
// describes every run that did neither. A run that ends with status 1, no
// message and a part of the output counts as `silent`, not as a fault.
struct LimitSweep {
    std::size_t runs = 0;
    std::size_t out_of_memory = 0;
    std::size_t silent = 0;
    std::vector<std::string> faults;
};
LimitSweep sweep_memory_limits(const std::vector<std::string>& args, std::size_t step);

// How many times `needle` stands in `text` (overlapping ones too).
std::size_t count_of(const std::string& text, const std::string& needle);

// Bytes as lowercase hexadecimal, for the reference scripts' arguments.
std::string hex(const std::string& bytes);

// Runs any command (argv[0] is searched in PATH), optionally feeding stdin.
RunResult run_command(const std::vector<std::string>& argv, const std::string& input = "");
RunResult run_command(const std::vector<std::string>& argv, const RunSetup& setup);
RunResult run_zelk(const std::vector<std::string>& args, const RunSetup& setup);

#endif
