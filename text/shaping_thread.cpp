#include "text/shaping_thread.h"

#include <cstring>
#include <system_error>

#include "base/failure.h"
#include "text/line_shaper.h"
#include "text/text_layout.h"

namespace {

// The run's shaping thread, for the failure and ending hooks, which are
// plain functions.
ShapingThread* running = nullptr;

}  // namespace

ShapingThread::ShapingThread(LineShaper& shaper, TextLayout& layout) : shaper_(shaper), layout_(layout) {}

bool ShapingThread::start() {
    running = this;
    wait_before_ending(wait_for_thread);
    try {
        thread_ = std::thread(&ShapingThread::work, this);
    } catch (const std::system_error&) {
        // No thread to be had (too many, or no memory for its stack).
        wait_before_ending(nullptr);
        running = nullptr;
        return false;
    }
    return true;
}

ShapingThread::~ShapingThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
    wait_before_ending(nullptr);
    running = nullptr;
}

void ShapingThread::work() {
    hand_failures_over(hand_over);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || shaped_ < submitted_; });
        if (stopping_) break;
        Batch& batch = batches_[shaped_ % kBatches];
        state_ = State::kShaping;
        lock.unlock();
        shape(batch);
        lock.lock();
        state_ = State::kWaiting;
        ++shaped_;
        done_.notify_one();
        // A line that could not be shaped ends the run: the lines behind
        // it are not shaped.
        if (batch.shaped < batch.lines.size()) break;
    }
    state_ = State::kGone;
    done_.notify_one();
}

void ShapingThread::shape(Batch& batch) {
    std::size_t line_start = 0;
    for (Batch::Line& line : batch.lines) {
        // The run is ending (a write failed on the run's thread): the
        // batch is left as it is.
        if (stopping_.load(std::memory_order_relaxed)) return;
        const std::string_view text(batch.text.data() + line_start, line.end - line_start);
        batch.result = shaper_.shape(text, [&batch](std::size_t start, std::size_t end, const ShapedGlyphs& glyphs) {
            batch.infos.insert(batch.infos.end(), glyphs.infos, glyphs.infos + glyphs.length);
            batch.positions.insert(batch.positions.end(), glyphs.positions, glyphs.positions + glyphs.length);
            batch.runs.push_back({start, end, batch.infos.size()});
        });
        if (batch.result != ShapedText::Result::kShaped) return;
        line.runs_end = batch.runs.size();
        ++batch.shaped;
        line_start = line.end;
    }
}

void ShapingThread::hand_over(const char* message, int status) {
    ShapingThread& thread = *running;
    std::unique_lock<std::mutex> lock(thread.mutex_);
    // The batch being shaped stops at the line being shaped.
    Batch& batch = thread.batches_[thread.shaped_ % kBatches];
    batch.handed_over = true;
    batch.status = status;
    std::strncpy(batch.message, message, sizeof batch.message - 1);
    thread.state_ = State::kParked;
    ++thread.shaped_;
    thread.done_.notify_one();
    // The run ends on its own thread; this one waits for the end.
    for (;;) thread.work_.wait(lock);
}

void ShapingThread::wait_for_thread() {
    ShapingThread& thread = *running;
    std::unique_lock<std::mutex> lock(thread.mutex_);
    thread.stopping_ = true;
    thread.work_.notify_one();
    thread.done_.wait(lock, [&thread] { return thread.state_ != State::kShaping; });
}

bool ShapingThread::take(std::string_view line, std::size_t number) {
    Batch& batch = batches_[submitted_ % kBatches];
    if (batch.lines.empty()) batch.first_number = number;
    batch.text.append(line);
    batch.lines.push_back({batch.text.size(), 0});
    if (batch.text.size() < kBatchBytes) return true;
    submit();
    return place_shaped(false);
}

bool ShapingThread::finish() {
    if (!batches_[submitted_ % kBatches].lines.empty()) submit();
    return place_shaped(true);
}

void ShapingThread::submit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++submitted_;
    }
    work_.notify_one();
}

bool ShapingThread::place_shaped(bool all) {
    // One batch placed for each one filled: the thread always has the
    // next ones to shape. The run's thread waits for a batch only when it
    // has none left to fill, or at the end.
    while (placed_ < submitted_) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (shaped_ == placed_ && !all && submitted_ - placed_ < kBatches) return true;
            done_.wait(lock, [this] { return shaped_ > placed_; });
        }
        if (!place(batches_[placed_ % kBatches])) return false;
        ++placed_;
        if (!all) return true;
    }
    return true;
}

bool ShapingThread::place(Batch& batch) {
    std::size_t line_start = 0;
    std::size_t run = 0;
    std::size_t glyph = 0;
    for (std::size_t i = 0; i < batch.shaped; ++i) {
        const Batch::Line& line = batch.lines[i];
        const std::string_view text(batch.text.data() + line_start, line.end - line_start);
        for (; run < line.runs_end; ++run) {
            const Batch::Run& r = batch.runs[run];
            layout_.place_run(text, r.start, r.end,
                              {batch.infos.data() + glyph, batch.positions.data() + glyph, r.glyphs_end - glyph});
            glyph = r.glyphs_end;
        }
        layout_.next_line();
        line_start = line.end;
    }
    if (batch.handed_over) fail_with(batch.message, batch.status);
    if (batch.shaped < batch.lines.size()) {
        stopped_at_ = batch.first_number + batch.shaped;
        why_stopped_ = batch.result;
        return false;
    }
    batch.text.clear();
    batch.lines.clear();
    batch.runs.clear();
    batch.infos.clear();
    batch.positions.clear();
    batch.shaped = 0;
    return true;
}
