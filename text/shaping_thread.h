// Text in lines shaped on a thread of its own, a few lines ahead of the
// run's thread, which places and writes the lines shaped before them. On
// text in lines, shaping (FriBiDi and HarfBuzz) is some two fifths of a
// run and placing and writing the rest: with both at once, the run takes
// about the time of its writing.
//
// What the two threads share is read, never written: HarfBuzz's font and
// face, which HarfBuzz lets several threads use at once, and the reader's
// bytes, which are the whole file, mapped or read before the run, so that
// the lookups the shaper makes in them (a Macintosh character map, a
// table copied for HarfBuzz) write nothing. The rest is one thread's own:
// the shaping thread's LineShaper; the run's thread's layout, its block
// memo, its outlines and standard output.
//
// A failure on the shaping thread (memory, mostly) goes over to the run's
// thread, which writes the lines before the one being shaped and then ends
// the run as the failure would have ended it. Every ending of the run
// first waits until the shaping thread has left HarfBuzz.
#ifndef ZELK_TEXT_SHAPING_THREAD_H
#define ZELK_TEXT_SHAPING_THREAD_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/harfbuzz.h"

class LineShaper;
class TextLayout;

class ShapingThread {
public:
    // Text a batch of lines holds before it goes to the thread: small
    // enough that the first lines are written soon, large enough that the
    // threads seldom wait for each other. Text shorter than this is not
    // worth a thread.
    static constexpr std::size_t kBatchBytes = 4096;

    // A line longer than this is shaped on the run's thread, alone: a
    // thread gains nothing within one line, and a long line's glyphs kept
    // apart from HarfBuzz's buffer would take as much memory again.
    static constexpr std::size_t kLongLine = 65536;

    // Lines shaped with `shaper`, placed with `layout`. One at a time in
    // a run.
    ShapingThread(LineShaper& shaper, TextLayout& layout);
    // Starts the thread, which shapes with `shaper` from now on, but for
    // the times between finish() and the next take(). False when no thread
    // could be had: the lines are shaped on the run's thread.
    bool start();
    // Stops the thread. Every line taken has been placed (finish), or the
    // run ends with a line that could not be shaped.
    ~ShapingThread();
    ShapingThread(const ShapingThread&) = delete;
    ShapingThread& operator=(const ShapingThread&) = delete;

    // Takes line number `number` of the text (from 1), the next one:
    // copied, to be shaped on the thread and placed later. Lines shaped
    // before it are placed meanwhile, in order. False when a line taken
    // before could not be shaped: the lines before that one are placed,
    // and stopped_at() and why_stopped() tell which and why.
    bool take(std::string_view line, std::size_t number);

    // Places every line taken. False as for take. The thread then waits
    // for the next line taken, and `shaper` is the run's thread's again.
    bool finish();

    std::size_t stopped_at() const { return stopped_at_; }
    ShapedText::Result why_stopped() const { return why_stopped_; }

private:
    // Lines with their shaped runs, as they go from one thread to the
    // other. Each keeps its memory from one use to the next.
    struct Batch {
        struct Line {
            std::size_t end;       // of its text in `text`
            std::size_t runs_end;  // of its runs in `runs`
        };
        struct Run {
            std::size_t start;  // bytes of the line
            std::size_t end;
            std::size_t glyphs_end;  // of its glyphs in `infos` and `positions`
        };
        std::string text;
        std::vector<Line> lines;
        std::vector<Run> runs;
        std::vector<hb_glyph_info_t> infos;
        std::vector<hb_glyph_position_t> positions;
        std::size_t first_number = 0;  // of its first line in the text
        // Lines shaped; fewer than `lines` when shaping stopped at the
        // next one, for `result`, or for a failure handed over.
        std::size_t shaped = 0;
        ShapedText::Result result = ShapedText::Result::kShaped;
        bool handed_over = false;
        int status = 0;
        char message[512] = {};
    };
    static constexpr std::size_t kBatches = 3;

    enum class State { kWaiting, kShaping, kParked, kGone };

    void work();                  // the thread's loop
    void shape(Batch& batch);     // on the thread
    void submit();                // the batch being filled goes to the thread
    bool place_shaped(bool all);  // on the run's thread; all: wait for every batch submitted
    bool place(Batch& batch);
    static void hand_over(const char* message, int status);
    static void wait_for_thread();

    LineShaper& shaper_;
    TextLayout& layout_;
    Batch batches_[kBatches];
    // Batches counted since the start: submitted and placed by the run's
    // thread, shaped by the shaping thread. The one being filled is
    // batches_[submitted_ % kBatches].
    std::size_t submitted_ = 0;
    std::size_t shaped_ = 0;
    std::size_t placed_ = 0;
    State state_ = State::kWaiting;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable work_;  // for the shaping thread: a batch, or stop
    std::condition_variable done_;  // for the run's thread: a batch shaped, or the thread out of HarfBuzz
    std::size_t stopped_at_ = 0;
    ShapedText::Result why_stopped_ = ShapedText::Result::kShaped;
    std::thread thread_;
};

#endif
