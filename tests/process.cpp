/*
 * Starts programs with fork and exec and gathers their output, exit status, wall time and peak
 * memory into a RunResult. The run_zelk overloads put the binary's path before the arguments and
 * go through run_command, while run_zelk_writing_to forks by itself because it replaces standard
 * output with a failing one. The child's streams are redirected to temporary files, which the
 * parent reads once the child has ended, or to a pipe that must be drained before the wait. On top
 * of these runs, sweep_memory_limits searches for the address space limits at which the outcome
 * changes, and the expect_ functions turn results into test expectations.
 */
#include "process.h"

#include <gtest/gtest.h>

#include <regex>
#include <map>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "font_builder.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RunResult run_command(const std::vector<std::string>& argv, const std::string& input) {
    RunSetup setup;
    setup.input = input;
    return run_command(argv, setup);
}

RunResult run_command(const std::vector<std::string>& argv, const RunSetup& setup) {
    // Made before the fork so that both processes know the paths. Only the parent removes them:
    // the child leaves through exec or _exit, neither of which runs destructors.
    TempFile out_file({});
    TempFile err_file({});
    TempFile in_file(Bytes(setup.input.begin(), setup.input.end()));
    int pipe_ends[2] = {-1, -1};
    if (setup.only_count_output && pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open(in_file.c_str(), O_RDONLY);
        int out = setup.only_count_output ? pipe_ends[1] : open(out_file.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_file.c_str(), O_WRONLY | O_TRUNC);
        // Setup failures in the child show up in the parent as status 127, just like a failed exec
        // below.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (setup.only_count_output) close(pipe_ends[0]);
        // Set in the child, so the test process keeps its own limit; exec carries it over to the
        // new program.
        if (setup.address_space != 0) {
            const struct rlimit limit = {setup.address_space, setup.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        alarm(kProcessSeconds);
        execvp(args[0], args.data());
        _exit(127);
    }
    RunResult result;
    if (setup.only_count_output) {
        // The parent's copy of the write end has to go, or read would never report end of file and
        // the loop would not end.
        close(pipe_ends[1]);
        // A needle may straddle two reads: keep its length less one byte of
        // the last read in front of the next.
        std::string window;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = read(pipe_ends[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const std::size_t got = static_cast<std::size_t>(n);
            // Reading goes on after `out` is full, so that the child never blocks on a full pipe.
            // With 60000 bytes kept and 10000 just read, 5536 are appended, and out_size grows by
            // all 10000.
            if (result.out.size() < (1u << 16)) {
                result.out.append(buffer.data(), std::min(got, (std::size_t{1} << 16) - result.out.size()));
            }
            result.out_size += got;
            if (setup.needle.empty()) continue;
            window.append(buffer.data(), got);
            for (std::size_t at = window.find(setup.needle); at != std::string::npos;
                 at = window.find(setup.needle, at + 1)) {
                ++result.needles;
            }
            // The kept tail is shorter than the needle, so it cannot hold a match already counted.
            // For a needle of 3 bytes, 2 are kept.
            const std::size_t keep = std::min(window.size(), setup.needle.size() - 1);
            window.erase(0, window.size() - keep);
        }
        close(pipe_ends[0]);
    }
    int wstatus = 0;
    struct rusage usage {};
    // Comes after the pipe is drained: waiting first would hang both processes once the child
    // filled the pipe. wait4 also reports the resource usage of this one child.
    if (wait4(pid, &wstatus, 0, &usage) < 0) throw std::runtime_error("wait4 failed");
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.max_rss_kb = usage.ru_maxrss;
    if (!setup.only_count_output) {
        result.out = slurp(out_file.path());
        result.out_size = result.out.size();
    }
    result.err = slurp(err_file.path());
    // Exit statuses are 0 to 255 and signals are negated, so the two cannot be confused.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
}

// Moving on by one byte counts overlapping matches: "aa" stands twice in "aaa". An empty needle
// gives the text's length plus one.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127; 0xaf gives "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

RunResult run_zelk(const std::vector<std::string>& args) {
    return run_zelk(args, RunSetup{});
}

RunResult run_zelk(const std::vector<std::string>& args, const RunSetup& setup) {
    std::vector<std::string> argv{ZELK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, setup);
}

// Only `err` and `status` are filled in; time and memory stay zero. Standard input is inherited
// from the test process.
RunResult run_zelk_writing_to(Stdout how, const std::vector<std::string>& args) {
    TempFile err_file({});
    int pipe_ends[2] = {-1, -1};
    if (how == Stdout::kBrokenPipe || how == Stdout::kBrokenPipeSignal) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        close(pipe_ends[0]);  // nobody will ever read
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int err = open(err_file.c_str(), O_WRONLY | O_TRUNC);
        if (err < 0) _exit(127);
        dup2(err, 2);
        switch (how) {
            case Stdout::kDevFull: {
                int full = open("/dev/full", O_WRONLY);
                if (full < 0) _exit(127);
                dup2(full, 1);
                break;
            }
            // Standard error was opened before this, otherwise that open could have been given the
            // freed descriptor 1.
            case Stdout::kClosed: close(1); break;
            case Stdout::kBrokenPipe:
            case Stdout::kBrokenPipeSignal:
                dup2(pipe_ends[1], 1);
                // Both an ignored signal and the default action survive exec. The default is set
                // explicitly because the test process may itself be ignoring SIGPIPE.
                signal(SIGPIPE, how == Stdout::kBrokenPipe ? SIG_IGN : SIG_DFL);
                break;
        }
        std::vector<std::string> argv{ZELK_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> c_args;
        for (const std::string& a : argv) c_args.push_back(const_cast<char*>(a.c_str()));
        c_args.push_back(nullptr);
        alarm(kProcessSeconds);
        execv(c_args[0], c_args.data());
        _exit(127);
    }
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) < 0) throw std::runtime_error("waitpid failed");
    RunResult result;
    result.err = slurp(err_file.path());
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
}

namespace {

// What a run under a memory limit did, as far as the sweep tells runs
// apart: how it ended, how much it wrote, what it said.
struct LimitOutcome {
    int status;
    std::size_t out_size;
    std::string err;
    bool operator==(const LimitOutcome& other) const {
        return status == other.status && out_size == other.out_size && err == other.err;
    }
};

}  // namespace

LimitSweep sweep_memory_limits(const std::vector<std::string>& args, std::size_t step) {
    const RunResult full = run_zelk(args);
    LimitSweep sweep;
    // The unlimited run is the reference for every later comparison, so without it nothing is
    // swept and the single fault says why.
    if (full.status != 0) {
        sweep.faults.push_back("the unlimited run failed: " + full.err);
        return sweep;
    }
    // The least limit under which zelk starts at all, and the least under
    // which this run completes, each found by halving, to `step`.
    const auto least = [step](std::size_t low, std::size_t high, const std::function<bool(std::size_t)>& enough) {
        // `low` is taken as too little and `high` as enough, without trying either. The middle
        // lies a multiple of `step` above `low`, at least one, hence strictly between them, and
        // the loop ends. With step 4, low 0 and high 10 the middle is 4; if that is enough, 4 is
        // returned. `step` must not be zero.
        while (high - low > step) {
            const std::size_t middle = low + std::max(step, (high - low) / 2 / step * step);
            (enough(middle) ? high : low) = middle;
        }
        return high;
    };
    const auto limited = [](std::size_t limit, const std::vector<std::string>& run_args) {
        RunSetup setup;
        setup.address_space = limit;
        return run_zelk(run_args, setup);
    };
    // Starting takes the room of the command line too: --version with the
    // run's own arguments behind it.
    std::vector<std::string> version_args{"--version"};
    version_args.insert(version_args.end(), args.begin(), args.end());
    const std::size_t starts = least(std::size_t{512} << 10, std::size_t{64} << 20, [&](std::size_t limit) {
        return limited(limit, version_args).status == 0;
    });
    // The low end counts as not enough, so the search begins one step below `starts` to let
    // `starts` itself be the answer.
    const std::size_t completes = least(starts - step, std::size_t{1} << 30, [&](std::size_t limit) {
        const RunResult r = limited(limit, args);
        return r.status == 0 && r.out == full.out;
    });

    // Between the two, every run is judged; runs are made where the
    // outcome changes: a stretch whose two ends ended alike is taken as
    // alike within, one whose ends differ is halved down to `step`.
    std::map<std::size_t, LimitOutcome> outcomes;
    // Neighbouring stretches share their ends; the map makes sure each limit is run and counted
    // once. Its references stay valid when further outcomes are inserted, which the comparison in
    // `refine` relies on.
    const auto outcome_at = [&](std::size_t limit) -> const LimitOutcome& {
        auto known = outcomes.find(limit);
        if (known != outcomes.end()) return known->second;
        const RunResult r = limited(limit, args);
        ++sweep.runs;
        // True when the output is a prefix of the full one, including an empty output; one longer
        // than the full output fails.
        const bool part_of_output = full.out.compare(0, r.out.size(), r.out) == 0;
        // A complete run adds to `runs` alone.
        if (r.status == 0 && r.out == full.out && r.err.empty()) {
        } else if (r.status == 1 && r.err == "Out of memory\n" && part_of_output) {
            ++sweep.out_of_memory;
        } else if (r.status == 1 && r.err.empty() && part_of_output) {
            ++sweep.silent;
        } else {
            sweep.faults.push_back("under " + std::to_string(limit / 1024) + " KiB: status " +
                                   std::to_string(r.status) + ", " + std::to_string(r.out.size()) +
                                   " bytes out, error \"" + r.err.substr(0, 200) + "\"");
        }
        return outcomes.emplace(limit, LimitOutcome{r.status, r.out.size(), r.err}).first->second;
    };
    // A std::function, because the lambda has to call itself by name.
    std::function<void(std::size_t, std::size_t)> refine = [&](std::size_t low, std::size_t high) {
        const bool alike = outcome_at(low) == outcome_at(high);
        if (alike || high - low <= step) return;
        const std::size_t middle = low + std::max(step, (high - low) / 2 / step * step);
        refine(low, middle);
        refine(middle, high);
    };
    // Sixteen stretches to begin with, so that a change between two ends
    // that happen to end alike is still likely to be met.
    const std::size_t stretch = std::max(step, (completes - starts) / 16 / step * step);
    for (std::size_t low = starts; low < completes; low += stretch) refine(low, std::min(low + stretch, completes));
    return sweep;
}

void expect_peak_within(const RunResult& r, long megabytes) {
    if (kSanitized) return;
    // Needs a result from run_command or run_zelk; one from run_zelk_writing_to has a peak of 0
    // and would pass under any bound that is not negative.
    EXPECT_LE(r.max_rss_kb, megabytes * 1024) << "peak memory " << r.max_rss_kb / 1024 << " MB";
}

void expect_refused(const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
        RunResult r = run_zelk(refusal.args);
        EXPECT_EQ(r.status, 2) << refusal.err;
        EXPECT_EQ(r.out, "") << refusal.err;
        // regex_match has to cover the whole of standard error, so the pattern must account for
        // the newline at its end as well.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(refusal.err))) << r.err << " does not match " << refusal.err;
    }
}
