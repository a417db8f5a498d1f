#include "text/shaping/shaping_thread.h"

#include <new>
#include <system_error>

#include "text/shaping/line_shaper.h"

void ShapingThread::Batch::clear() {
    text.clear();
    lines.clear();
    outputs.clear();
    runs.clear();
    infos.clear();
    positions.clear();
    shaped = 0;
    result = LineResult::kSet;
}

ShapingThread::ShapingThread(LineShaper& shaper, const MarkedText* marked, ParagraphStyles* styles)
    : shaper_(shaper), marked_(marked), styles_(styles) {
    for (Batch& batch : batches_) free_.push_back(&batch);
}

bool ShapingThread::start() {
    try {
        thread_ = std::thread(&ShapingThread::work, this);
    } catch (const std::system_error&) {
        return false;  // no thread to be had (too many, or no memory for its stack)
    }
    return true;
}

ShapingThread::~ShapingThread() {
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_relaxed);
    to_shape_.close();
    thread_.join();
}

void ShapingThread::work() {
    Batch* batch;
    bool stopped = false;  // a line could not be shaped: the lines behind it are not
    while (to_shape_.pop(batch)) {
        if (!stopped) {
            try {
                shape(*batch);
            } catch (const std::bad_alloc&) {
                batch->result = LineResult::kOutOfMemory;
            }
            stopped = batch->shaped < batch->lines.size();
        }
        // Never waits: the queue holds every batch there is.
        shaped_.push(batch);
    }
}

void ShapingThread::shape(Batch& batch) {
    std::size_t line_start = 0;
    for (Batch::Line& line : batch.lines) {
        // The run is ending: the batch is left as it is.
        if (stopping_.load(std::memory_order_relaxed)) return;
        const std::string_view text(batch.text.data() + line_start, line.end - line_start);
        if (marked_ != nullptr) styles_->set(*marked_, line.source, text.size());
        batch.result = shaper_.shape(
            text, [&batch](const LineMetrics& metrics) { batch.outputs.push_back({batch.runs.size(), metrics}); },
            [&batch](std::size_t start, std::size_t end, const ShapedGlyphs& glyphs, unsigned face, int32_t raise) {
                batch.infos.insert(batch.infos.end(), glyphs.infos, glyphs.infos + glyphs.length);
                batch.positions.insert(batch.positions.end(), glyphs.positions, glyphs.positions + glyphs.length);
                batch.runs.push_back({start, end, batch.infos.size(), face, raise});
                batch.outputs.back().runs_end = batch.runs.size();
            },
            true);
        if (batch.result != LineResult::kSet) return;
        line.outputs_end = batch.outputs.size();
        ++batch.shaped;
        line_start = line.end;
    }
}

bool ShapingThread::take(std::string_view line, std::size_t number, std::size_t source) {
    if (filling_ == nullptr) {
        filling_ = free_.back();
        free_.pop_back();
        filling_->first_number = number;
    }
    filling_->text.append(line);
    filling_->lines.push_back({filling_->text.size(), 0, source});
    if (filling_->text.size() < kBatchBytes) return false;
    submit();
    return true;
}

void ShapingThread::submit() {
    to_shape_.push(filling_);
    filling_ = nullptr;
    ++out_;
}

ShapingThread::Batch* ShapingThread::next_shaped(bool all) {
    if (all && filling_ != nullptr) submit();
    if (out_ == 0) return nullptr;
    Batch* batch = nullptr;
    // One batch placed for each one filled: the thread always has the
    // next ones to shape. The run's thread waits for a batch only when it
    // has none left to fill, or at the end.
    if (!shaped_.try_pop(batch)) {
        if (!all && !free_.empty()) return nullptr;
        shaped_.pop(batch);
    }
    --out_;
    return batch;
}

void ShapingThread::give_back(Batch* batch) {
    batch->clear();
    free_.push_back(batch);
}
