// Text in lines from a file shaped on a thread of its own, ahead of the
// lines being written: the same scene, the same messages and the same
// status as when each line is shaped and written in turn (a stream through
// a pipe is), whatever ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "font_builder.h"
#include "process.h"
#include "text/faces/text_face.h"
#include "text/input/line_reader.h"
#include "text/shaping/batch_queue.h"
#include "text/shaping/line_shaper.h"
#include "text/shaping/shaping_thread.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kCff = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
const std::string kVariable = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const std::string kGpl = "/usr/share/common-licenses/GPL-3";

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Waits until thread `id` (once it has set it) sleeps, as a thread does
// waiting on a condition, or `done` is set; false after ten seconds of
// neither. A thread's state is the field after its name in
// /proc/self/task/ID/stat: 'S' while it sleeps.
bool asleep_or_done(const std::atomic<pid_t>& id, const std::atomic<bool>& done) {
    for (int tries = 0; tries < 10000; ++tries) {
        if (done) return true;
        if (id != 0) {
            std::ifstream stat("/proc/self/task/" + std::to_string(id.load()) + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t after_name = line.rfind(')');
            if (after_name != std::string::npos && after_name + 2 < line.size() && line[after_name + 2] == 'S') {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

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
        // Every paragraph left to right (its runs still both ways): a file
        // sets right-to-left paragraphs flush right in the block, which a
        // stream, whose widest line is not known, cannot.
        {"both directions", {"--text", "--direction", "ltr"}, kSans, mixed_lines(40000), ""},
        {"a long line among short ones", {"--text"}, kSans, long_line, ""},
        {"vertical lines", {"--text", "--direction", "ttb"}, kSans, gpl.substr(0, 20000), ""},
        {"PostScript outlines", {"--text"}, kCff, gpl.substr(0, 20000), ""},
        {"a variable font's instance", {"--text", "--variations", "wght=700"}, kVariable, gpl.substr(0, 20000), ""},
        {"a character offset", {"--text", "--direction", "ltr"}, kSans, mixed_lines(20000), "0.25"},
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

// A line of several runs whose last one cannot be shaped: none of it is
// drawn, on any path (a file, a stream, the string), only the lines
// before it.
TEST(ShapingThread, ALineOfSeveralRunsIsDrawnWholeOrNotAtAll) {
    char directory[] = "/tmp/zelk-multiplying-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string font = std::string(directory) + "/multiplying.ttf";
    RunResult made = run_command({"/usr/bin/python3", ZELK_SOURCE_DIR "/tests/oracle/multiplying_font.py", font, "100"});
    ASSERT_EQ(made.status, 0) << made.err;
    // "xyz " (Latin), then Hebrew, then " aaa", which grows past HarfBuzz's limit.
    const std::string text = "ok\nxyz \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d aaa\n";
    TempFile file = file_of(text);
    const Both r = run_both({"--text"}, font, file.path());
    const RunResult string = run_zelk({"--text", font, text});
    for (const RunResult* run : {&r.from_file, &r.from_pipe, &string}) {
        EXPECT_EQ(run->status, 1);
        EXPECT_EQ(run->err, "zelk: line 2: the font's substitutions grow the text past the glyphs HarfBuzz shapes\n");
        EXPECT_NE(run->out.find("Char: 'k'"), std::string::npos);
        EXPECT_EQ(run->out.find("Char: 'x'"), std::string::npos) << "a part of line 2 was drawn";
    }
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

// The same inside FriBiDi and HarfBuzz, on pointed Hebrew (marks, right to
// left): what they could not allocate is never a wrong scene reported as
// done (marks as clusters of their own, the line in logical order, other
// glyphs), but "Out of memory" after a part of the whole scene.
TEST(ShapingThread, MemoryThatRunsOutInsideTheLibrariesIsNeverAWrongScene) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator cannot be replaced";
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "\xd7\x91\xd6\xbc\xd6\xb0\xd7\xa8\xd6\xb5\xd7\x90\xd7\xa9\xd7\x81\xd6\xb4\xd7\x99\xd7\xaa "
                "\xd7\x91\xd6\xbc\xd6\xb8\xd7\xa8\xd6\xb8\xd7\x90 \xd7\x90\xd6\xb1\xd7\x9c\xd6\xb9\xd7\x94\xd6\xb4"
                "\xd7\x99\xd7\x9d\n";
    }
    TempFile file = file_of(text);
    const RunResult whole = run_zelk({"--text", "--text-file", file.path(), kSans});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* from : {"100", "300", "1000", "3000", "10000"}) {
        const RunResult r = run_command({"/usr/bin/env", "LD_PRELOAD=" ZELK_FAIL_ALLOCATIONS,
                                         std::string("ZELK_FAIL_ALLOCATIONS_FROM=") + from, ZELK_BINARY, "--text",
                                         "--text-file", file.path(), kSans});
        EXPECT_EQ(r.status, 1) << from;
        EXPECT_EQ(r.err, "Out of memory\n") << from;
        EXPECT_LT(r.out.size(), whole.out.size()) << from;
        EXPECT_TRUE(whole.out.compare(0, r.out.size(), r.out) == 0) << from << ": not a part of the whole scene";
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

// The queue between the threads: items come out in the order they went
// in, however the two threads interleave; a full queue makes its pusher
// wait for a pop; closed, it gives what it holds, then says it is done,
// and wakes a popper waiting on it empty.
TEST(BatchQueue, GivesItsItemsInOrderAndEndsWhenClosed) {
    BatchQueue<int, 3> queue;
    constexpr int kItems = 20000;
    std::vector<int> popped;
    std::thread consumer([&] {
        int item;
        while (queue.pop(item)) popped.push_back(item);
    });
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(queue.push(i));
    queue.close();
    consumer.join();
    ASSERT_EQ(popped.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(popped[i], i);

    BatchQueue<int, 2> full;
    ASSERT_TRUE(full.push(1));
    ASSERT_TRUE(full.push(2));
    std::atomic<bool> pushed{false};
    std::atomic<pid_t> pusher_id{0};
    std::thread pusher([&] {
        pusher_id = static_cast<pid_t>(syscall(SYS_gettid));
        full.push(3);
        pushed = true;
    });
    EXPECT_TRUE(asleep_or_done(pusher_id, pushed));
    EXPECT_FALSE(pushed) << "a push into a full queue did not wait";
    int item = 0;
    ASSERT_TRUE(full.pop(item));
    EXPECT_EQ(item, 1);
    pusher.join();
    EXPECT_TRUE(pushed);
    full.close();
    EXPECT_FALSE(full.push(4));
    ASSERT_TRUE(full.pop(item));
    EXPECT_EQ(item, 2);
    ASSERT_TRUE(full.try_pop(item));
    EXPECT_EQ(item, 3);
    EXPECT_FALSE(full.pop(item));
    EXPECT_FALSE(full.try_pop(item));

    BatchQueue<int, 2> empty;
    std::atomic<bool> popped_one{false};
    std::atomic<pid_t> waiting_id{0};
    std::thread waiting([&] {
        waiting_id = static_cast<pid_t>(syscall(SYS_gettid));
        int none;
        EXPECT_FALSE(empty.pop(none));
        popped_one = true;
    });
    EXPECT_TRUE(asleep_or_done(waiting_id, popped_one));
    EXPECT_FALSE(popped_one) << "a pop from an empty open queue did not wait";
    empty.close();
    waiting.join();
    EXPECT_TRUE(popped_one);
}

// Lines handed to the shaping thread come back shaped by that thread, not
// the caller's, batch after batch in order, each line's glyphs those that
// shaping it on the caller's thread gives.
TEST(ShapingThread, ShapesOnAThreadOfItsOwnWhatTheRunsThreadWouldShape) {
    FaceChoice choice;
    choice.path = kSans;
    std::unique_ptr<TextFace> face;
    ASSERT_FALSE(TextFace::open(choice, face).has_value());
    std::vector<hb_feature_t> features;
    RunProperties given;
    given.features = &features;
    FaceSet faces(*face, FallbackRequest{});
    LineShaper on_the_thread(faces, given);
    LineShaper here(faces, given);

    std::vector<std::string> lines;
    const std::string text = mixed_lines(40000);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    ShapingThread ahead(on_the_thread);
    ASSERT_TRUE(ahead.start());
    std::size_t checked = 0;
    std::size_t batches = 0;
    const auto check = [&](ShapingThread::Batch* batch) {
        ++batches;
        EXPECT_EQ(batch->first_number, checked + 1);
        ASSERT_EQ(batch->shaped, batch->lines.size());
        std::size_t line_start = 0;
        std::size_t run = 0;
        std::size_t glyph = 0;
        for (const ShapingThread::Batch::Line& line : batch->lines) {
            const std::string& expected_text = lines[checked];
            ASSERT_EQ(batch->text.substr(line_start, line.end - line_start), expected_text);
            std::vector<std::pair<uint32_t, int32_t>> expected;
            ASSERT_EQ(here.shape(
                          expected_text, [](const LineMetrics&) {},
                          [&](std::size_t, std::size_t, const ShapedGlyphs& glyphs, unsigned, int32_t) {
                              for (std::size_t g = 0; g < glyphs.length; ++g) {
                                  expected.push_back({glyphs[g].glyph, glyphs[g].x_advance});
                              }
                          }),
                      LineResult::kSet);
            std::vector<std::pair<uint32_t, int32_t>> got;
            ASSERT_GT(line.outputs_end, 0u);
            const std::size_t runs_end = batch->outputs[line.outputs_end - 1].runs_end;
            for (; run < runs_end; ++run) {
                const ShapedGlyphs glyphs = batch->glyphs(glyph, batch->runs[run]);
                for (std::size_t g = 0; g < glyphs.length; ++g) got.push_back({glyphs[g].glyph, glyphs[g].x_advance});
                glyph = batch->runs[run].glyphs_end;
            }
            EXPECT_EQ(got, expected) << "line " << checked + 1;
            ++checked;
            line_start = line.end;
        }
        ahead.give_back(batch);
    };
    // The time this thread spends handing lines over and taking batches
    // back, against what every other thread spent: the shaping is theirs.
    double handing = 0;
    const auto timed = [&](auto call) {
        const double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        auto result = call();
        handing += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before;
        return result;
    };
    const double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread_before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (timed([&] { return ahead.take(lines[i], i + 1); })) {
            if (ShapingThread::Batch* batch = timed([&] { return ahead.next_shaped(false); })) check(batch);
        }
    }
    while (ShapingThread::Batch* batch = timed([&] { return ahead.next_shaped(true); })) check(batch);
    const double others = (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before) -
                          (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_before);
    EXPECT_EQ(checked, lines.size());
    EXPECT_GT(batches, 5u);
    // Shaped here, the handing would hold all the shaping and the others
    // next to none.
    EXPECT_LT(handing, others) << "the lines were shaped on the run's thread";
}

}  // namespace
