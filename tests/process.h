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
};

// Arguments after the command name, passed byte for byte.
RunResult run_zelk(const std::vector<std::string>& args);

// Where a run's standard output goes when it is not captured.
enum class Stdout {
    kDevFull,          // every write fails with ENOSPC
    kClosed,           // no descriptor 1 at all
    kBrokenPipe,       // a pipe whose reader is gone, SIGPIPE ignored
    kBrokenPipeSignal  // the same with SIGPIPE's default action
};

// Runs zelk with standard output set up as `how`; `out` stays empty.
RunResult run_zelk_writing_to(Stdout how, const std::vector<std::string>& args);

// Bytes as lowercase hexadecimal, for the reference scripts' arguments.
std::string hex(const std::string& bytes);

// Runs any command (argv[0] is searched in PATH), optionally feeding stdin.
RunResult run_command(const std::vector<std::string>& argv, const std::string& input = "");

#endif
