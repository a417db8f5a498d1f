// Text mode where what it hands its work to fails: fontconfig, FriBiDi and
// HarfBuzz out of memory, and glyph positions past single precision. The
// run either draws the whole scene or ends with its message and status 1
// after a part of it: never a wrong scene reported as done, never a
// signal, and never a byte written outside its standard output.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font_builder.h"
#include "process.h"

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each file of `folder` with what it holds.
std::map<std::string, std::string> files_in(const std::string& folder) {
    std::map<std::string, std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(folder + "/" + entry->d_name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry->d_name] = bytes.str();
    }
    closedir(dir);
    return files;
}

// A fontconfig configuration of the test's own (DejaVu and WenQuanYi, its
// caches in a folder of its own), in force for the processes the test
// starts while it lives.
class PrivateFontconfig {
public:
    PrivateFontconfig() {
        char folder[] = "/tmp/zelk-fontconfig-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        std::ofstream(folder_ + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <dir>/usr/share/fonts/truetype/wqy</dir>\n"
               "  <cachedir>" << folder_ << "/cache</cachedir>\n</fontconfig>\n";
        mkdir(cache().c_str(), 0700);
        setenv("FONTCONFIG_FILE", (folder_ + "/fonts.conf").c_str(), 1);
    }
    ~PrivateFontconfig() {
        unsetenv("FONTCONFIG_FILE");
        run_command({"/bin/rm", "-rf", folder_});
    }
    std::string cache() const { return folder_ + "/cache"; }

private:
    std::string folder_;
};

// A run under memory that ran out: the whole scene, or "Out of memory",
// status 1, after a part of it.
void expect_whole_or_out_of_memory(const RunResult& r, const RunResult& whole, const std::string& where) {
    if (r.status == 0) {
        EXPECT_TRUE(r.out == whole.out) << where << ": another scene, reported as done";
        EXPECT_EQ(r.err, "") << where;
        return;
    }
    EXPECT_EQ(r.status, 1) << where;
    EXPECT_EQ(r.err, "Out of memory\n") << where;
    EXPECT_TRUE(whole.out.compare(0, r.out.size(), r.out) == 0) << where << ": not a part of the whole scene";
}


// Runs `args` with the allocations `library` makes itself failing, from
// the Nth on or the Nth alone, for each N of `points`: the whole scene or
// "Out of memory". How many ran out.
std::size_t expect_no_wrong_scene_when_failing(const char* library, const std::vector<std::string>& args,
                                               const std::vector<int>& points, bool alone, const std::string& what) {
    const RunResult whole = run_zelk(args);
    EXPECT_EQ(whole.status, 0) << what << ": " << whole.err;
    std::size_t ran_out = 0;
    for (const int n : points) {
        std::vector<std::string> command = {"/usr/bin/env", "LD_PRELOAD=" ZELK_FAIL_ALLOCATIONS,
                                            std::string("ZELK_FAIL_ALLOCATIONS_IN=") + library,
                                            "ZELK_FAIL_ALLOCATIONS_FROM=" + std::to_string(n)};
        if (alone) command.push_back("ZELK_FAIL_ALLOCATIONS_COUNT=1");
        command.push_back(ZELK_BINARY);
        command.insert(command.end(), args.begin(), args.end());
        const RunResult r = run_command(command);
        ran_out += r.status == 1;
        expect_whole_or_out_of_memory(r, whole, what + (alone ? ", the allocation " : ", from the allocation ") +
                                                    std::to_string(n) + " of " + library);
    }
    return ran_out;
}

const std::string kPointedHebrew =
    "\xd7\x91\xd6\xbc\xd6\xb0\xd7\xa8\xd6\xb5\xd7\x90\xd7\xa9\xd7\x81\xd6\xb4\xd7\x99\xd7\xaa "
    "\xd7\x91\xd6\xbc\xd6\xb8\xd7\xa8\xd6\xb8\xd7\x90 (abc) \xd7\x90\xd6\xb1\xd7\x9c\xd6\xb9\xd7\x94\xd6\xb4"
    "\xd7\x99\xd7\x9d";

std::vector<int> points(int first, int last, int step) {
    std::vector<int> all;
    for (int n = first; n <= last; n += step) all.push_back(n);
    return all;
}

}  // namespace

// fontconfig's caches are read, never written: not for a font folder
// without one (fontconfig would write it), and not under any limit on
// memory (fontconfig, unable to map its caches or open a font, wrote empty
// ones, and at some limits ended by SIGSEGV or called itself missing).
TEST(RunningOut, FontconfigsCachesAreReadAndNeverWritten) {
    PrivateFontconfig fontconfig;
    const std::vector<std::string> args = {"--text", "--font-name", "DejaVu Sans", "abc \xe6\x9d\xb1\xe4\xba\xac"};
    const RunResult uncached = run_zelk(args);
    ASSERT_EQ(uncached.status, 0) << uncached.err;
    EXPECT_NE(uncached.out.find("Face 0 of '/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc'"), std::string::npos);
    EXPECT_TRUE(files_in(fontconfig.cache()).empty()) << "a cache was written";

    const RunResult made = run_command({"fc-cache"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::map<std::string, std::string> caches = files_in(fontconfig.cache());
    ASSERT_FALSE(caches.empty());
    const RunResult cached = run_zelk(args);
    EXPECT_EQ(cached.status, 0) << cached.err;
    EXPECT_TRUE(cached.out == uncached.out) << "the caches list other fonts than the folders";

    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit in the limits";
    const LimitSweep sweep = sweep_memory_limits(args, 64 * 1024);
    EXPECT_GT(sweep.out_of_memory, 0u);
    for (const std::string& fault : sweep.faults) ADD_FAILURE() << fault;
    EXPECT_TRUE(files_in(fontconfig.cache()) == caches) << "a cache was written under a limit on memory";
}


// Memory that runs out inside HarfBuzz, on pointed Hebrew with Latin after
// it, as the string and from a file (the shaping thread): every allocation
// HarfBuzz makes itself failing from the Nth on, as under a limit, or the
// Nth alone, memory there again at once. HarfBuzz meets most of those in
// silence (an empty object in its place, a lookup or a shape plan's
// feature left out), and shaped on.
// zelk-text's allocator itself, the C library's allocations failing on a
// second thread (tests/allocator_check.cpp): blocks from the reserve with
// errno kept and their sizes known, calloc's zeroed, realloc into and out
// of the reserve keeping the bytes, posix_memalign's failure noted and
// answered, reserved blocks freed harmlessly.
TEST(RunningOut, TheAllocatorGivesFromItsReserveWhatTheCLibraryCannot) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator cannot be replaced";
    const RunResult r = run_command({"/usr/bin/env", "LD_PRELOAD=" ZELK_FAIL_ALLOCATIONS,
                                     "ZELK_FAIL_ALLOCATIONS_FROM=1", "ZELK_FAIL_ALLOCATIONS_COUNT=4",
                                     ZELK_ALLOCATOR_CHECK});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "ok\n");
}

TEST(RunningOut, InsideHarfBuzzIsNeverAWrongScene) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator cannot be replaced";
    const TempFile file(Bytes(kPointedHebrew.begin(), kPointedHebrew.end()));
    for (const bool from_file : {false, true}) {
        const std::vector<std::string> args =
            from_file ? std::vector<std::string>{"--text", "--text-file", file.path(), kSans}
                      : std::vector<std::string>{"--text", kSans, kPointedHebrew};
        for (const bool alone : {false, true}) {
            const std::size_t ran_out = expect_no_wrong_scene_when_failing(
                "libharfbuzz", args, points(1, 160, 1), alone, from_file ? "from a file" : "the string");
            EXPECT_GT(ran_out, 0u) << "no allocation of HarfBuzz's failed";
        }
    }
}

// One allocation failing alone inside FriBiDi or fontconfig, memory there
// again at once. FriBiDi 1.0.8 uses one of its runs unchecked (the process
// ended by SIGSEGV); fontconfig's parser went on with a part of its
// configuration (another font) or ended by SIGSEGV destroying a rule.
TEST(RunningOut, OneAllocationFailingInsideFriBiDiOrFontconfig) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator cannot be replaced";
    struct Case {
        const char* library;
        std::vector<std::string> args;
        std::vector<int> points;
    };
    const Case cases[] = {
        {"libfribidi", {"--text", kSans, kPointedHebrew}, points(1, 80, 1)},
        // The machine's own configuration, its caches read as they are:
        // every allocation its parser makes at first, then a spread.
        {"libfontconfig", {"--text", "--font-name", "DejaVu Sans", "abc \xe6\x9d\xb1"}, points(1, 300, 1)},
        {"libfontconfig", {"--text", "--font-name", "DejaVu Sans", "abc \xe6\x9d\xb1"}, points(301, 6000, 29)},
    };
    for (const Case& c : cases) {
        const std::size_t ran_out = expect_no_wrong_scene_when_failing(c.library, c.args, c.points, true, c.args.back());
        EXPECT_GT(ran_out, 0u) << "no allocation of " << c.library << "'s failed";
    }
}

// FriBiDi 1.0.8 uses one of its own allocations unchecked: a long Hebrew
// line under limits on memory ends as "Out of memory" or draws the whole
// scene, never by a signal inside FriBiDi, nor in logical order.
TEST(RunningOut, ALongRightToLeftLineUnderMemoryLimits) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit in the limits";
    std::string line;
    while (line.size() < 116000) {
        line += "\xd7\x91\xd6\xbc\xd6\xb0\xd7\xa8\xd6\xb5\xd7\x90\xd7\xa9\xd7\x81\xd6\xb4\xd7\x99\xd7\xaa "
                "(\xd7\x90\xd6\xb5\xd7\xaa) ";
    }
    line += "\n";
    const TempFile file(Bytes(line.begin(), line.end()));
    const LimitSweep sweep = sweep_memory_limits({"--text", "--text-file", file.path(), kSans}, 256 * 1024);
    EXPECT_GT(sweep.out_of_memory, 0u);
    for (const std::string& fault : sweep.faults) ADD_FAILURE() << fault;
}

// A paragraph in a box under every limit on memory: ICU, which the loader
// cannot map for want of memory, is a run out of memory, never a system
// without ICU.
TEST(RunningOut, AParagraphInABoxUnderMemoryLimits) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit in the limits";
    const LimitSweep sweep = sweep_memory_limits({"--text", "--width", "3", kSans, "Hello world"}, 256 * 1024);
    EXPECT_GT(sweep.out_of_memory, 0u);
    for (const std::string& fault : sweep.faults) ADD_FAILURE() << fault;
}

// A WOFF2 font under every limit on memory: libwoff2dec, which throws
// std::bad_alloc from the shared libstdc++ where memory runs out, or which
// the loader cannot map, ends the run "Out of memory", never by a signal
// and never as a malformed font.
TEST(RunningOut, AWoff2FontUnderMemoryLimits) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit in the limits";
    char directory[] = "/tmp/zelk-woff2-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string woff2 = std::string(directory) + "/font.woff2";
    const RunResult made = run_command({"/usr/bin/python3", "-c",
                                        "import sys\nfrom fontTools.ttLib import TTFont\n"
                                        "f = TTFont(sys.argv[1]); f.flavor = 'woff2'; f.save(sys.argv[2])",
                                        kSans, woff2});
    ASSERT_EQ(made.status, 0) << made.err;
    // Every limit, 128 KiB apart, from one under which nothing loads to
    // one under which the font decodes: the decoder's failures lie in
    // narrow bands a sweep by halves would step over.
    const std::vector<std::string> args{"--text", woff2, "Hello"};
    const RunResult full = run_zelk(args);
    ASSERT_EQ(full.status, 0) << full.err;
    std::size_t out_of_memory = 0;
    for (std::size_t limit = std::size_t{4} << 20; limit <= std::size_t{24} << 20; limit += 128 * 1024) {
        RunSetup setup;
        setup.address_space = limit;
        const RunResult r = run_zelk(args, setup);
        if (r.status == 1 && r.err == "Out of memory\n" && r.out.empty()) {
            ++out_of_memory;
        } else {
            EXPECT_TRUE(r.status == 0 && r.out == full.out && r.err.empty())
                << "under " << limit / 1024 << " KiB: status " << r.status << ", " << r.err;
        }
    }
    EXPECT_GT(out_of_memory, 0u);
    run_command({"rm", "-rf", directory});
}

// Positions past single precision's range: the line whose characters would
// stand there is refused, after the lines before it and with nothing of
// its own (at 1.7e38 a line of three characters still fits: its last one
// stands at 3.4e38; a fourth would not).
TEST(RunningOut, ALineWhosePositionsPassSinglePrecisionIsRefused) {
    const RunResult three = run_zelk({"--text", kSans, "abc", "1.7e38"});
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(count_of(three.out, "Char: "), 3u);
    EXPECT_EQ(three.out.find("inf"), std::string::npos);

    const std::string message = "zelk: line 2: CHAR_OFFSET places its characters past the range of single precision\n";
    const std::string text = "ab\nabcd\nab\n";
    const TempFile file(Bytes(text.begin(), text.end()));
    RunSetup piped;
    piped.input = text;
    for (const RunResult& r : {run_zelk({"--text", "--text-file", file.path(), kSans, "1.7e38"}),
                               run_zelk({"--text", "--text-file", "-", kSans, "1.7e38"}, piped),
                               run_zelk({"--text", kSans, text, "1.7e38"})}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(count_of(r.out, "Char: 'a'"), 1u) << "line 1 alone is drawn";
        EXPECT_EQ(r.out.find("inf"), std::string::npos);
    }
}

// A line set in a paragraph's box is aligned against its width in font
// units, which CHAR_OFFSET after every cluster can push past what a width
// holds (DejaVu's 2048 units to the em: 4e18 units is about 1.95e15 em).
// Such a line is refused, not aligned against a width cut short; where
// the box comes from every line (a right-to-left text), before any line.
TEST(RunningOut, ALineTooWideToMeasureInItsBoxIsRefused) {
    const std::string hebrew = "\xd7\x90\xd7\x91\n\xd7\x90\xd7\x91\xd7\x92\xd7\x93\n";  // two letters, then four
    const TempFile file(Bytes(hebrew.begin(), hebrew.end()));
    const std::string four = "\xd7\x90\xd7\x91\xd7\x92\xd7\x93";
    struct Case {
        std::vector<std::string> args;
        std::size_t characters;  // drawn
        std::string error;       // empty: status 0
    };
    const Case cases[] = {
        // The widest line, four letters 3e14 em apart, measured: the
        // two-letter line stands 6e14 em in from the left.
        {{"--text", "--text-file", file.path(), kSans, "3e14"}, 6, ""},
        {{"--text", "--text-file", file.path(), kSans, "6e14"},
         0,
         "zelk: line 2: CHAR_OFFSET places its characters too far apart to measure the line in its box\n"},
        // In a box of 20 em a word is broken between its letters, each
        // line measured, the first three ending in a hyphen (seven blocks);
        // a letter alone can still be too wide to measure.
        {{"--text", "--width", "20", "--align", "right", kSans, "\xd7\x90", "3e15"},
         0,
         "zelk: line 1: CHAR_OFFSET places its characters too far apart to measure the line in its box\n"},
        {{"--text", "--width", "20", "--align", "right", kSans, four, "1e15"}, 7, ""},
        {{"--text", "--width", "20", "--wrap", "char", "--align", "right", kSans, four, "1e15"}, 7, ""},
    };
    for (const Case& c : cases) {
        const RunResult r = run_zelk(c.args);
        EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << c.args.back();
        EXPECT_EQ(r.err, c.error) << c.args.back();
        EXPECT_EQ(count_of(r.out, "Char: "), c.characters) << c.args.back();
    }
    const RunResult measured = run_zelk(cases[0].args);
    EXPECT_NE(measured.out.find("<600000019038208.000000,"), std::string::npos) << "the short line set against the widest";
}
