#include "cli/text_mode_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/command_line.h"

#ifndef ZELK_LIBEXEC_DIR
#error "ZELK_LIBEXEC_DIR is set by the build"
#endif

namespace {

// Where zelk-text may be: beside this program in a build tree, in
// ../libexec/zelk/ beside it once installed, both found from the program's
// own path as the kernel reports it; failing that, the libexec directory
// of the installation the build was made for. Never a path relative to the
// current directory, which may be anyone's.
// `knows_itself` says whether the kernel told this program's path.
std::vector<std::string> candidates(bool& knows_itself) {
    std::vector<std::string> found;
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    knows_itself = n > 0 && path[0] == '/';
    if (knows_itself) {
        std::string self(path, static_cast<std::size_t>(n));
        const std::string directory = self.substr(0, self.rfind('/'));
        found.push_back(directory + "/../libexec/zelk/zelk-text");
        found.push_back(directory + "/zelk-text");
    }
    found.push_back(ZELK_LIBEXEC_DIR "/zelk-text");
    return found;
}

// The argument zelk puts first for zelk-text: the descriptor of the real
// standard error, with the device and inode it must be, so that
// zelk-text takes back no other descriptor. Not an environment variable:
// the caller's environment is passed on, and must not steer it.
constexpr char kStandardErrorArgument[] = "--zelk-standard-error=";

// The running zelk-text, for the signals passed on to it.
volatile pid_t text_program = 0;

void pass_on(int signal_number) {
    if (text_program > 0) kill(text_program, signal_number);
}

// Ends this run as zelk-text's ended: its exit status, or its signal.
[[noreturn]] void end_as(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        const int signal_number = WTERMSIG(wait_status);
        signal(signal_number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal_number);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal_number);
    }
    std::exit(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1);
}

// What the dynamic loader said when zelk-text, run under a limit on
// memory, could not start: "<program>: error while loading shared
// libraries: <why>".
[[noreturn]] void fail_to_start(const std::string &said) {
    // The loader's ways of saying it ran out of memory: a library it could
    // not map, an allocation of its own that failed, or ENOMEM's text.
    // Anything else is a broken library's.
    std::string lower = said;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *out_of_memory :
         {"failed to map segment", "cannot allocate", "out of memory", "cannot create cache"}) {
        if (lower.find(out_of_memory) != std::string::npos) fail_out_of_memory();
    }
    const std::string marker = "error while loading shared libraries: ";
    const std::size_t at = said.find(marker);
    std::string why = at == std::string::npos ? said : said.substr(at + marker.size());
    while (!why.empty() && why.back() == '\n') why.pop_back();
    refuse_run(("can't run zelk-text: " + why).c_str());
}

// Whether zelk-text's dynamic loader may fail to map HarfBuzz and the
// dozen libraries it needs for want of memory: only under a limit on the
// address space or the data segment, or where the kernel commits memory
// strictly (overcommit mode 2). Elsewhere mapping a library does not fail
// for want of memory (the kernel ends a process short of memory later).
bool loading_may_run_out_of_memory() {
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
    }
    char mode = '0';
    const int file = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        if (read(file, &mode, 1) != 1) mode = '0';
        close(file);
    }
    return mode == '2';
}

// The reason a system call gave for not starting zelk-text, as the run's
// end: out of memory is "Out of memory", anything else (a descriptor
// limit, a command line too long for a second program, a broken file, a
// limit on processes) is named.
[[noreturn]] void fail_to_run(int error) {
    if (error == ENOMEM) fail_out_of_memory();
    refuse_run((std::string("can't run zelk-text: ") + std::strerror(error)).c_str());
}

// zelk-text's command line: `argv` with the standard error argument for
// `real_stderr` first (strings that `first` keeps).
std::vector<char *> arguments_naming(int real_stderr, char **argv, std::string &first) {
    struct stat st;
    if (fstat(real_stderr, &st) != 0) fail_to_run(errno);
    first = kStandardErrorArgument + std::to_string(real_stderr) + "," + std::to_string(st.st_dev) + "," +
            std::to_string(st.st_ino);
    std::vector<char *> arguments{argv[0], &first[0]};
    for (char **argument = argv + 1; *argument != nullptr; ++argument) arguments.push_back(*argument);
    arguments.push_back(nullptr);
    return arguments;
}

// Starts `program` with its standard error on `relay_end`; its process,
// -1 when no second process may be made (EAGAIN: a limit on processes, not
// a lack of memory, which is ENOMEM), or the end of the run when it cannot
// be started.
pid_t start_on_relay(const std::string &program, char *const argv[], int relay_end) {
    // vfork and execve, not posix_spawn: posix_spawn sets every signal's
    // action again in the new process, some 130 system calls.
    volatile int exec_error = 0;  // shared with the child until it execs
    const pid_t parent = getpid();
    const pid_t child = vfork();
    if (child == 0) {
        // zelk-text ends with zelk, whatever ends zelk: a watched run must
        // not go on drawing an open stream for no one.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        if (dup2(relay_end, STDERR_FILENO) < 0) {
            exec_error = errno;
            _exit(127);
        }
        execve(program.c_str(), argv, environ);
        exec_error = errno;
        _exit(127);
    }
    if (child < 0 && errno == EAGAIN) return -1;
    const int failed = child < 0 ? errno : exec_error;
    if (failed != 0 && child > 0) {
        int ignored;
        waitpid(child, &ignored, 0);
    }
    if (failed != 0) fail_to_run(failed);
    return child;
}

// Reads the relay up to zelk-text's NUL into `said`; whether it came (the
// program reached its main).
bool read_until_started(int relay, std::string &said) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(relay, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const char *end = buffer + n;
        const char *nul = static_cast<const char *>(std::memchr(buffer, '\0', static_cast<std::size_t>(n)));
        said.append(static_cast<const char *>(buffer), nul != nullptr ? nul : end);
        if (nul != nullptr) return true;
    }
}

// Runs zelk-text watched, for a run under a limit on memory: with its
// standard error on a pipe that this program reads, and the real standard error at the descriptor its first
// argument names. Its main writes one NUL byte on the pipe, then puts its
// standard error back: what came before the NUL is the dynamic loader's
// (warnings, passed on as they are); a pipe that ends without it is a
// program that never reached main, and the loader's words say why. This
// program then waits for zelk-text and ends as it ended. Two processes
// cost a few tenths of a millisecond more than one.
[[noreturn]] void run_watched(const std::string &program, char **argv) {
    // Without the three descriptors the watch takes (a limit on open
    // files), zelk-text runs unwatched, as the command line asked.
    const auto run_unwatched = [&] {
        execv(program.c_str(), argv);
        fail_to_run(errno);
    };
    int relay[2];
    if (pipe2(relay, O_CLOEXEC) != 0) {
        if (errno == EMFILE || errno == ENFILE) run_unwatched();
        fail_to_run(errno);
    }
    const int real_stderr = fcntl(STDERR_FILENO, F_DUPFD, 3);
    if (real_stderr < 0) {
        const int error = errno;
        close(relay[0]);
        close(relay[1]);
        if (error == EMFILE || error == ENFILE) run_unwatched();
        fail_to_run(error);
    }
    std::string first;
    const std::vector<char *> arguments = arguments_naming(real_stderr, argv, first);
    const pid_t child = start_on_relay(program, arguments.data(), relay[1]);
    close(relay[1]);
    close(real_stderr);
    // Without a second process (a limit on processes), zelk-text runs in
    // this one, unwatched, as it runs without a limit on memory.
    if (child < 0) {
        close(relay[0]);
        run_unwatched();
    }
    text_program = child;
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(signal_number, pass_on);

    std::string said;
    const bool started = read_until_started(relay[0], said);
    close(relay[0]);
    if (started && !said.empty()) std::fputs(said.c_str(), stderr);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!started && !said.empty()) fail_to_start(said);
    // Killed before its main without a word: under a memory limit, a
    // library's constructor or the loader ran out of it (a stack or a
    // mapping that could not grow).
    if (!started && WIFSIGNALED(status)) fail_out_of_memory();
    end_as(status);
}

}  // namespace

void run_text_mode_program(char **argv) {
    bool knows_itself;
    const std::vector<std::string> places = candidates(knows_itself);
    // Watched only where memory is limited: there a library that cannot be
    // loaded for want of memory must say "Out of memory". Anywhere else
    // zelk becomes zelk-text, which costs nothing more than its own start;
    // a library that cannot be loaded is a broken installation, named in
    // the loader's own words, status 127.
    const bool watched = loading_may_run_out_of_memory();
    for (const std::string &candidate : places) {
        if (access(candidate.c_str(), X_OK) != 0) continue;
        if (watched) run_watched(candidate, argv);
        execv(candidate.c_str(), argv);
        fail_to_run(errno);
    }
    std::string looked;
    for (const std::string &place : places) looked += (looked.empty() ? "" : ", ") + place;
    refuse_run(("can't run zelk-text: it is not at " + looked +
                (knows_itself ? " (a build without text mode has none: HarfBuzz, FriBiDi, zlib, libwoff2dec or "
                                "fontconfig was missing)"
                              : " (zelk could not tell where it is itself: /proc/self/exe cannot be read)"))
                   .c_str());
}

void take_back_standard_error(int &argc, char **&argv) {
    if (argc < 2 || std::strncmp(argv[1], kStandardErrorArgument, sizeof kStandardErrorArgument - 1) != 0) return;
    unsigned long long descriptor = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char end = '\0';
    const int read = std::sscanf(argv[1] + sizeof kStandardErrorArgument - 1, "%llu,%llu,%llu%c", &descriptor, &device,
                                 &inode, &end);
    // The argument goes whatever it says: the options follow it.
    argv[1] = argv[0];
    ++argv;
    --argc;
    struct stat st;
    if (read != 3 || descriptor < 3 || descriptor > INT_MAX || fstat(static_cast<int>(descriptor), &st) != 0 ||
        static_cast<unsigned long long>(st.st_dev) != device || static_cast<unsigned long long>(st.st_ino) != inode) {
        return;
    }
    ssize_t written;
    do {
        written = write(STDERR_FILENO, "", 1);
    } while (written < 0 && errno == EINTR);
    dup2(static_cast<int>(descriptor), STDERR_FILENO);
    close(static_cast<int>(descriptor));
}
