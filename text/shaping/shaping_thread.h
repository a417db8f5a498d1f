// Text in lines shaped on a thread of its own, a few batches of lines
// ahead of the run's thread, which places and writes the lines shaped
// before them. On text in lines, shaping (FriBiDi and HarfBuzz) is some two
// fifths of a run and placing and writing the rest: with both at once, the
// run takes about the time of its writing.
//
// What the two threads share is read, never written: HarfBuzz's font and
// face, which HarfBuzz lets several threads use at once, and what the face
// reads for it (the file's bytes, mapped or read before the run; a
// Macintosh map read whole when the face was opened; tables copied from
// the file). The rest is one thread's own: the shaping thread's
// LineShaper, the batch it shapes; the run's thread's batches being
// filled and placed, its layout, outlines and standard output. Batches go
// to the thread and come back through two queues (text/shaping/batch_queue.h).
//
// A line the thread cannot shape (memory running out included) stops its
// batch there: the batch comes back with the lines before it shaped and
// says why, and the run's thread places those lines and ends the run.
#ifndef ZELK_TEXT_SHAPING_SHAPING_THREAD_H
#define ZELK_TEXT_SHAPING_SHAPING_THREAD_H

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/markup/markup.h"
#include "text/markup/paragraph_styles.h"
#include "text/shaping/batch_queue.h"
#include "text/shaping/line_shaper.h"
#include "text/shaping/shaped_text.h"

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

    // Lines with their shaped runs, as they go from one thread to the
    // other. Each keeps its memory from one use to the next.
    struct Batch {
        // A line of the text (a paragraph), and the lines it is set in
        // (one, but for a paragraph wrapped in a box).
        struct Line {
            std::size_t end;          // of its text in `text`
            std::size_t outputs_end;  // of its lines as set in `outputs`
            std::size_t source = 0;   // of rich text: where it stands in the marked text
        };
        struct Output {
            std::size_t runs_end;  // of its runs in `runs`
            LineMetrics metrics;
        };
        struct Run {
            std::size_t start;  // bytes of the line
            std::size_t end;
            std::size_t glyphs_end;  // of its glyphs in `infos` and `positions`
            unsigned face;           // that drew it
            int32_t raise;           // its baseline above the line's
        };
        std::string text;
        std::vector<Line> lines;
        std::vector<Output> outputs;
        std::vector<Run> runs;
        std::vector<hb_glyph_info_t> infos;
        std::vector<hb_glyph_position_t> positions;
        std::size_t first_number = 0;  // of its first line in the text
        // Lines shaped: all of them, or those before the one that could
        // not be shaped, for `result`.
        std::size_t shaped = 0;
        LineResult result = LineResult::kSet;

        // The glyphs of run `run`, which starts at glyph `first`.
        ShapedGlyphs glyphs(std::size_t first, const Run& run) const {
            return {infos.data() + first, positions.data() + first, run.glyphs_end - first};
        }
        void clear();
    };

    // Lines shaped with `shaper`, which is the thread's from start() on;
    // of rich text, each in its styles from `marked` (which must outlive
    // the thread), set in `styles` (the shaper's, the thread's too) before
    // it is shaped.
    explicit ShapingThread(LineShaper& shaper, const MarkedText* marked = nullptr, ParagraphStyles* styles = nullptr);
    // Starts the thread. False when no thread could be had: the lines are
    // shaped on the run's thread.
    bool start();
    // Stops the thread: a batch it is shaping stops at its next line, and
    // those not begun are not shaped.
    ~ShapingThread();
    ShapingThread(const ShapingThread&) = delete;
    ShapingThread& operator=(const ShapingThread&) = delete;

    // Takes line number `number` of the text (from 1), the next one:
    // copied, to be shaped on the thread. True when it filled a batch,
    // which went to the thread: the run's thread then places one shaped
    // batch (next_shaped).
    // `source`: of rich text, where the line stands in the marked text.
    bool take(std::string_view line, std::size_t number, std::size_t source = 0);

    // The next batch shaped, in order, to be placed and then given back
    // (give_back). `all`: every line taken is sent to the thread and
    // waited for, and null means none is left; otherwise a batch that is
    // ready, or one waited for when every batch is in use, or null.
    Batch* next_shaped(bool all);
    void give_back(Batch* batch);

private:
    static constexpr std::size_t kBatches = 3;

    void work();  // the thread's loop
    void shape(Batch& batch);
    void submit();  // the batch being filled goes to the thread

    LineShaper& shaper_;
    const MarkedText* marked_;
    ParagraphStyles* styles_;
    Batch batches_[kBatches];
    std::vector<Batch*> free_;      // the run's thread's, ready to fill
    Batch* filling_ = nullptr;      // being filled by the run's thread
    std::size_t out_ = 0;           // batches sent to the thread and not yet back
    BatchQueue<Batch*, kBatches> to_shape_;
    BatchQueue<Batch*, kBatches> shaped_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

#endif
