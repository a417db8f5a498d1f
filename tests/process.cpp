#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "font_builder.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RunResult run_command(const std::vector<std::string>& argv, const std::string& input) {
    TempFile out_file({});
    TempFile err_file({});
    TempFile in_file(Bytes(input.begin(), input.end()));
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open(in_file.c_str(), O_RDONLY);
        int out = open(out_file.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_file.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int wstatus = 0;
    struct rusage usage {};
    if (wait4(pid, &wstatus, 0, &usage) < 0) throw std::runtime_error("wait4 failed");
    RunResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.max_rss_kb = usage.ru_maxrss;
    result.out = slurp(out_file.path());
    result.err = slurp(err_file.path());
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    return result;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

RunResult run_zelk(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZELK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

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
            case Stdout::kClosed: close(1); break;
            case Stdout::kBrokenPipe:
            case Stdout::kBrokenPipeSignal:
                dup2(pipe_ends[1], 1);
                signal(SIGPIPE, how == Stdout::kBrokenPipe ? SIG_IGN : SIG_DFL);
                break;
        }
        std::vector<std::string> argv{ZELK_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> c_args;
        for (const std::string& a : argv) c_args.push_back(const_cast<char*>(a.c_str()));
        c_args.push_back(nullptr);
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
