// A text that comes as a stream (standard input that stays open: a log, a
// generator): drawn line by line as it comes, in both modes, in memory that
// does not grow with what has come, and ended as any failed write when the
// reader of the scene goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// zelk with pipes on standard input and output, driven by the test.
class Stream {
public:
    // `address_space`: a limit on it, in bytes (0: none).
    Stream(const std::vector<std::string>& args, bool sigpipe_ignored = false, rlim_t address_space = 0) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            signal(SIGPIPE, sigpipe_ignored ? SIG_IGN : SIG_DFL);
            const rlimit limit{address_space, address_space};
            if (address_space != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(err_.path().c_str(), O_WRONLY | O_TRUNC);
            if (err < 0) _exit(127);
            dup2(err, 2);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(ZELK_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            alarm(kProcessSeconds);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        // A write to a stream whose zelk has gone fails here, without a
        // signal.
        old_sigpipe_ = signal(SIGPIPE, SIG_IGN);
        in_ = in[1];
        out_ = out[0];
        fcntl(in_, F_SETFL, O_NONBLOCK);
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Stream() {
        signal(SIGPIPE, old_sigpipe_);
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Feeds `text` while reading the scene, until the scene holds `until`
    // (empty: until all is fed); false after `wait` without it.
    bool feed_until(const std::string& text, const std::string& until,
                    std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        std::size_t fed = 0;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (until.empty() ? fed == text.size() : out.find(until) != std::string::npos) return true;
            pollfd fds[2] = {{out_, POLLIN, 0}, {in_, static_cast<short>(fed < text.size() ? POLLOUT : 0), 0}};
            poll(fds, 2, 100);
            read_out();
            if (fed < text.size() && (fds[1].revents & POLLOUT) != 0) {
                const ssize_t n = write(in_, text.data() + fed, text.size() - fed);
                if (n > 0) fed += static_cast<std::size_t>(n);
            }
        }
        return false;
    }

    // Ends standard input and reads the scene to its end; the exit status
    // as the shell sees it, or -signal.
    int finish() {
        close(in_);
        in_ = -1;
        for (;;) {
            pollfd fd = {out_, POLLIN, 0};
            poll(&fd, 1, 1000);
            if (read_out() == 0) break;
        }
        return wait_status();
    }

    // Stops reading the scene, feeding the same line meanwhile; the exit
    // status once zelk is gone (kRunning after 20 s).
    int stop_reading(const std::string& line) {
        close(out_);
        out_ = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (write(in_, line.data(), line.size()) < 0 && errno != EAGAIN) break;  // zelk is gone
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) return status_ = decode(status);
            usleep(1000);
        }
        return wait_status();
    }

    // zelk's child, zelk-text, when zelk watches it; 0 when there is none
    // (zelk has become zelk-text).
    pid_t child() const {
        const std::string pid = std::to_string(pid_);
        std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
        long child = 0;
        return children >> child ? static_cast<pid_t>(child) : 0;
    }

    // Ends zelk by `signal_number`, at once.
    void kill_zelk(int signal_number) {
        kill(pid_, signal_number);
        wait_status();
    }

    // The peak resident memory so far (VmHWM), in kB, of the process that
    // draws: zelk's own, or zelk-text, its child, where zelk watches it.
    long peak_kb() const {
        const pid_t drawing = child() != 0 ? child() : pid_;
        std::ifstream status("/proc/" + std::to_string(drawing) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        }
        return -1;
    }

    std::string errors() const {
        std::ifstream in(err_.path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string out;
    static constexpr int kRunning = 1000;

private:
    std::size_t read_out() {
        char buffer[65536];
        std::size_t total = 0;
        ssize_t n;
        while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
        }
        return total;
    }
    static int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }
    int wait_status() {
        int status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return status_ = decode(status);
            usleep(1000);
        }
        return kRunning;
    }

    TempFile err_{Bytes{}};
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = kRunning;
    void (*old_sigpipe_)(int) = SIG_DFL;
};

const std::vector<std::vector<std::string>> kModes = {{}, {"--text"}};

// The first line is drawn while standard input stays open, and the whole
// scene is the one the same text makes from a file.
TEST(Streams, StandardInputIsDrawnAsItComes) {
    const std::string text = "Hi\nthere\n";
    const TempFile file(Bytes(text.begin(), text.end()));
    for (std::vector<std::string> mode : kModes) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--text-file", "-", kFont});
        Stream stream(args);
        EXPECT_TRUE(stream.feed_until("Hi\n", "Char: 'i'")) << mode.size() << ": nothing drawn while the input is open";
        ASSERT_TRUE(stream.feed_until("there\n", ""));
        EXPECT_EQ(stream.finish(), 0);
        mode.insert(mode.end(), {"--text-file", file.path(), kFont});
        EXPECT_EQ(stream.out, run_zelk(mode).out);
    }
}

// The outer object opens for two characters or more: with one character
// come and the input still open, nothing is written yet; when a second
// comes in another piece, the scene is the one of both read at once.
TEST(Streams, TheOuterObjectWaitsForASecondCharacter) {
    const TempFile file(Bytes{'X', 'Y'});
    for (std::vector<std::string> mode : kModes) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--text-file", "-", kFont});
        Stream stream(args);
        EXPECT_FALSE(stream.feed_until("X", "Font:", std::chrono::milliseconds(300))) << stream.out;
        ASSERT_TRUE(stream.feed_until("Y", ""));
        EXPECT_EQ(stream.finish(), 0);
        mode.insert(mode.end(), {"--text-file", file.path(), kFont});
        EXPECT_EQ(stream.out, run_zelk(mode).out);
        EXPECT_NE(stream.out.find("object {\n"), std::string::npos);
    }
}

// A line that is not UTF-8 in a stream ends the run there, with the
// message a file's would have, after the lines before it were drawn.
TEST(Streams, ALineThatIsNotUtf8EndsTheStreamThere) {
    Stream stream({"--text", "--text-file", "-", kFont});
    ASSERT_TRUE(stream.feed_until("ok\n", "Char: 'k'"));
    ASSERT_TRUE(stream.feed_until("b\xff\n", ""));
    EXPECT_EQ(stream.finish(), 2);
    EXPECT_EQ(stream.errors(), "zelk: '-' is not UTF-8: byte 4 (0xFF) does not begin a character\n");
    EXPECT_NE(stream.out.find("Char: 'k'"), std::string::npos);
}

// A stream that never ends stops when the reader of the scene goes away,
// as any write that fails: SIGPIPE, or with SIGPIPE ignored the message
// and status 1.
TEST(Streams, ANeverEndingStreamStopsWhenItsReaderGoesAway) {
    for (const std::vector<std::string>& mode : kModes) {
        for (const bool ignored : {false, true}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--text-file", "-", kFont});
            Stream stream(args, ignored);
            ASSERT_TRUE(stream.feed_until("Hello world\n", "Char: 'd'"));
            const int status = stream.stop_reading("Hello world\n");
            if (ignored) {
                EXPECT_EQ(status, 1) << mode.size();
                EXPECT_EQ(stream.errors(), "Write failed on standard output: Broken pipe\n");
            } else {
                EXPECT_EQ(status, -SIGPIPE) << mode.size();
            }
        }
    }
}

// Whether process `pid` has ended (gone, or a zombie no one reaps).
bool ended(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos || line.find('X') != std::string::npos;
    }
    return true;
}

// Text mode is zelk itself (zelk becomes zelk-text) but under a limit on
// memory, where zelk starts zelk-text as its child and waits for it. Then
// whatever ends zelk ends zelk-text too, which would otherwise draw an
// open stream for no one.
TEST(Streams, ZelkTextEndsWithTheZelkThatWatchesIt) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    {
        Stream unlimited({"--text", "--text-file", "-", kFont});
        ASSERT_TRUE(unlimited.feed_until("Hello\n", "Char: 'o'"));
        EXPECT_EQ(unlimited.child(), 0) << "zelk did not become zelk-text";
    }
    for (const int signal_number : {SIGKILL, SIGUSR1, SIGALRM}) {
        Stream stream({"--text", "--text-file", "-", kFont}, false, rlim_t{4000} << 20);
        ASSERT_TRUE(stream.feed_until("Hello\n", "Char: 'o'"));
        const pid_t text_program = stream.child();
        ASSERT_GT(text_program, 0) << "no zelk-text under zelk";
        stream.kill_zelk(signal_number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended(text_program) && std::chrono::steady_clock::now() < deadline) usleep(1000);
        EXPECT_TRUE(ended(text_program)) << "zelk-text outlived zelk, ended by signal " << signal_number;
    }
}

// Under a limit on memory and one on processes that leaves no second
// process (another user than root, whom the kernel does not hold to it),
// zelk-text runs in zelk's process, unwatched: the scene, not "Out of
// memory" (vfork's EAGAIN is a limit on processes, not a lack of memory).
TEST(Streams, WithoutASecondProcessZelkTextRunsInZelksOwn) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    const RunResult whole = run_zelk({"--text", kFont, "abc"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Both programs where another user may run them.
    char folder[] = "/tmp/zelk-processes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    chmod(folder, 0755);
    const std::string built = std::string(ZELK_BINARY).substr(0, std::string(ZELK_BINARY).rfind('/'));
    ASSERT_EQ(run_command({"/bin/cp", built + "/zelk", built + "/zelk-text", folder}).status, 0);
    const RunResult r = run_command({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "prlimit",
                                     "--nproc=1", "--as=4000000000", std::string(folder) + "/zelk", "--text", kFont,
                                     "abc"});
    run_command({"/bin/rm", "-rf", folder});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == whole.out);
}

// What a stream holds is its longest line and the font: ten times the
// text takes no more memory. (zelk waits for more input once it has drawn
// the last line, so its peak is read while it runs.)
TEST(Streams, MemoryDoesNotGrowWithTheText) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory would be measured";
    std::string lines;
    for (int i = 0; i < 2500; ++i) lines += ".                                                                          \n";
    for (std::vector<std::string> mode : kModes) {
        mode.insert(mode.end(), {"--text-file", "-", kFont});
        long peaks[2];
        for (int times : {1, 10}) {
            Stream stream(mode);
            std::string text;
            for (int i = 0; i < times; ++i) text += lines;
            ASSERT_TRUE(stream.feed_until(text + "Z\n", "Char: 'Z'"));
            peaks[times == 10] = stream.peak_kb();
            EXPECT_EQ(stream.finish(), 0);
        }
        EXPECT_LT(peaks[1] - peaks[0], 1024) << mode.size() << ": " << lines.size() * 10 << " bytes took "
                                             << peaks[1] << " kB, a tenth of them " << peaks[0] << " kB";
    }
}

}  // namespace
