// Text in lines from a file shaped on a thread of its own, ahead of the
// lines being written: the same scene, the same messages and the same
// status as when each line is shaped and written in turn (a stream through
// a pipe is), whatever ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCff = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
const std::string kVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const std::string kGpl = "/usr/share/common-licenses/GPL-3";

std::string text_of(const std::string& path) {
    const Bytes bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TempFile file_of(const std::string& text) {
    return TempFile(Bytes(text.begin(), text.end()));
}

// zelk reading the text from `file`, and reading it through a pipe on
// standard input, which it shapes and writes line by line as the text
// comes. `offset`: CHAR_OFFSET, or none when empty.
struct Both {
    RunResult from_file;
    RunResult from_pipe;
};
Both run_both(const std::vector<std::string>& options, const std::string& font, const std::string& file,
              const std::string& offset = "") {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--text-file", file, font});
    std::string pipeline = "cat '" + file + "' | '" + std::string(ZELK_BINARY) + "'";
    for (const std::string& o : options) pipeline += " '" + o + "'";
    pipeline += " --text-file - '" + font + "'";
    if (!offset.empty()) {
        args.push_back(offset);
        pipeline += " " + offset;
    }
    return {run_zelk(args), run_command({"/bin/sh", "-c", pipeline})};
}

// Lines with words of both directions, digits and brackets among them.
std::string mixed_lines(std::size_t bytes) {
    const std::string lines[] = {
        "Hello \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (2024) world\n",
        "\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa 123 abc \xd7\x90\xd7\x91\n",
        "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9 text [\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85]\n",
        "plain ASCII line, nothing more\n",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) text += lines[i % 4];
    return text;
}

TEST(ShapingThread, WritesWhatShapingLineByLineWrites) {
    const std::string gpl = text_of(kGpl);
    ASSERT_GT(gpl.size(), 30000u) << kGpl;
    // Short lines around one too long to be shaped on the thread, which
    // takes the lines after it again.
    const std::string long_line = gpl.substr(0, 12000) + std::string(70000, 'x') + "\n" + gpl.substr(0, 12000);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string font;
        std::string text;
        std::string offset;
    } cases[] = {
        {"GPL 3", {"--text"}, kSans, gpl, ""},
        {"both directions", {"--text"}, kSans, mixed_lines(40000), ""},
        {"a long line among short ones", {"--text"}, kSans, long_line, ""},
        {"vertical lines", {"--text", "--direction", "ttb"}, kSans, gpl.substr(0, 20000), ""},
        {"PostScript outlines", {"--text"}, kCff, gpl.substr(0, 20000), ""},
        {"a variable font's instance", {"--text", "--variations", "wght=700"}, kVariable, gpl.substr(0, 20000), ""},
        {"a character offset", {"--text"}, kSans, mixed_lines(20000), "0.25"},
    };
    for (const Case& c : cases) {
        TempFile text = file_of(c.text);
        const Both r = run_both(c.options, c.font, text.path(), c.offset);
        EXPECT_EQ(r.from_file.status, 0) << c.what << ": " << r.from_file.err;
        EXPECT_EQ(r.from_file.err, "") << c.what;
        EXPECT_GT(r.from_file.out.size(), 100 * c.text.size()) << c.what;
        EXPECT_TRUE(r.from_file.out == r.from_pipe.out) << c.what;
        EXPECT_EQ(r.from_file.err, r.from_pipe.err) << c.what;
        EXPECT_EQ(r.from_file.status, r.from_pipe.status) << c.what;
    }
}

// A line the font's substitutions grow past what HarfBuzz shapes, far into
// the text: the lines before it are written, and the run ends there with
// its number, as line by line.
TEST(ShapingThread, ALineThatCannotBeShapedEndsTheRunThere) {
    char directory[] = "/tmp/zelk-multiplying-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string font = std::string(directory) + "/multiplying.ttf";
    RunResult made = run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/multiplying_font.py", font, "100"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "xyz\n";  // each its .notdef squares
    TempFile text = file_of(lines + "aaa\n" + lines);
    const Both r = run_both({"--text"}, font, text.path());
    EXPECT_EQ(r.from_file.status, 1);
    EXPECT_EQ(r.from_file.err, "zelk: line 3001: the font's substitutions grow the text past the glyphs HarfBuzz shapes\n");
    EXPECT_GT(r.from_file.out.size(), 3000u * 3 * 100);
    EXPECT_TRUE(r.from_file.out == r.from_pipe.out);
    EXPECT_EQ(r.from_file.err, r.from_pipe.err);
    EXPECT_EQ(r.from_file.status, r.from_pipe.status);
    std::remove(font.c_str());
    rmdir(directory);
}

// Memory that runs out on the shaping thread (every allocation there fails
// from the Nth on): the run's own thread writes the lines before the one
// being shaped and ends the run with "Out of memory" and status 1. The
// scene so far is a part of the whole one, and the run neither hangs nor
// ends by a signal.
TEST(ShapingThread, MemoryThatRunsOutWhileShapingEndsTheRunAfterTheLinesBefore) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator cannot be replaced";
    const std::string gpl = text_of(kGpl);
    TempFile text = file_of(gpl);
    const RunResult whole = run_zelk({"--text", "--text-file", text.path(), kSans});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* from : {"1", "2", "5", "20", "60"}) {
        const RunResult r = run_command({"/usr/bin/env", "LD_PRELOAD=" ZELK_FAIL_ALLOCATIONS,
                                         std::string("ZELK_FAIL_ALLOCATIONS_FROM=") + from, ZELK_BINARY, "--text",
                                         "--text-file", text.path(), kSans});
        EXPECT_EQ(r.status, 1) << from;
        EXPECT_EQ(r.err, "Out of memory\n") << from;
        // The lines shaped before the thread began are there at least.
        EXPECT_GT(r.out.size(), 100000u) << from;
        EXPECT_LT(r.out.size(), whole.out.size()) << from;
        EXPECT_TRUE(whole.out.compare(0, r.out.size(), r.out) == 0) << from;
    }
}

// A run that cannot have a second thread (here its stack, as large as the
// stack limit, does not fit in the address space) shapes every line on its
// own thread: the same scene, not an abort.
TEST(ShapingThread, WithoutASecondThreadTheLinesAreShapedOnTheRunsOwn) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit in the limit";
    TempFile text = file_of(text_of(kGpl));
    const RunResult whole = run_zelk({"--text", "--text-file", text.path(), kSans});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const RunResult r = run_command({"/bin/sh", "-c",
                                     "ulimit -s 3000000 && ulimit -v 2500000 && exec \"$0\" --text --text-file \"$1\" "
                                     "\"$2\"",
                                     ZELK_BINARY, text.path(), kSans});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == whole.out);
}

// Output that cannot be written while lines are being shaped ends the run
// as any failed write does.
TEST(ShapingThread, AWriteThatFailsWhileLinesAreShapedEndsTheRun) {
    TempFile text = file_of(text_of(kGpl));
    for (int i = 0; i < 3; ++i) {
        for (const auto& [how, reason] : {std::pair<Stdout, const char*>{Stdout::kDevFull, "No space left on device"},
                                          {Stdout::kBrokenPipe, "Broken pipe"}}) {
            const RunResult r = run_zelk_writing_to(how, {"--text", "--text-file", text.path(), kSans});
            EXPECT_EQ(r.err, std::string("Write failed on standard output: ") + reason + "\n");
            EXPECT_EQ(r.status, 1);
        }
    }
}

}  // namespace
