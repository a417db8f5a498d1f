#include "text/text_mode.h"

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/standard_output.h"
#include "base/text_input.h"
#include "output/scene.h"
#include "text/faces/face_set.h"
#include "text/faces/font_catalogue.h"
#include "text/faces/text_face.h"
#include "text/shaping/line_breaks.h"
#include "text/input/line_reader.h"
#include "text/input/utf8.h"
#include "text/layout/text_layout.h"
#include "text/markup/marked_lines.h"
#include "text/markup/markup.h"
#include "text/markup/paragraph_styles.h"
#include "text/paragraph/paragraph.h"
#include "text/shaping/line_shaper.h"
#include "text/shaping/runs.h"
#include "text/shaping/shaping_thread.h"
#include "text/shaping/widest_line.h"

Failure text_not_utf8(const std::string& text_name, const LineReader& lines) {
    char what[96];
    std::snprintf(what, sizeof what, " is not UTF-8: byte %zu (0x%02X) does not begin a character", lines.invalid_at(),
                  static_cast<unsigned>(lines.invalid_byte()));
    return Failure::refused(text_name + what);
}

Failure text_unreadable(const std::string& text_file, int error) {
    if (error == TextInput::kChanged) {
        return Failure::failed("'" + text_file + "' changed while it was read: the run stops here");
    }
    return Failure::failed("can't read '" + text_file + "': " + std::strerror(error));
}

namespace {

// A line set in its box whose width passes what zelk measures.
Failure too_far_apart(std::size_t number) {
    return Failure::failed("line " + std::to_string(number) +
                           ": CHAR_OFFSET places its characters too far apart to measure the line in its box");
}

// Why line `number` could not be shaped.
Failure not_shaped(LineResult result, std::size_t number, const FaceSet& faces) {
    if (result == LineResult::kOutOfMemory) return Failure::out_of_memory();
    if (result == LineResult::kTooWideToMeasure) return too_far_apart(number);
    if (result == LineResult::kFaceFailed) {
        if (std::optional<Failure> failure = faces.failure()) return *failure;
    }
    // Drawing what HarfBuzz kept would be a scene the font does not make
    // (the substitutions cut off midway), reported as success.
    return Failure::failed("line " + std::to_string(number) +
                           ": the font's substitutions grow the text past the glyphs HarfBuzz shapes");
}

// The k-th cluster of a line stands k CHAR_OFFSETs past the pen, in
// single precision: a line whose last cluster would stand past its range
// would be written as "inf". Its clusters are at most its characters, and
// the pen is far inside the range (whole font units of an int64): the line
// is refused, before anything of it is written, where its characters
// could pass it.
std::optional<Failure> past_single_precision(std::string_view line, std::size_t number, float char_offset) {
    constexpr double kFarthestPen = 1e20;  // em, past any int64 of units
    const double offset = std::fabs(static_cast<double>(char_offset));
    const auto fits = [&](std::size_t characters) {
        return characters == 0 || static_cast<double>(characters - 1) * offset + kFarthestPen < FLT_MAX;
    };
    if (fits(line.size()) || fits(count_code_points(line))) return std::nullopt;
    return Failure::failed("line " + std::to_string(number) +
                           ": CHAR_OFFSET places its characters past the range of single precision");
}

// A line whose place, below the lines before it, passes what a place in
// font units holds.
Failure too_far_down(std::size_t number) {
    return Failure::failed("line " + std::to_string(number) +
                           ": the lines before it stand too far apart for its place to be held");
}

// A write that failed ends the run where lines are written.
std::optional<Failure> write_failure() {
    if (!standard_output::failed()) return std::nullopt;
    return Failure::write_failed(standard_output::error());
}

// A marked-up text's lines as they come (null for plain text), and the
// styles of the paragraph being set: the shaper's, and the layout's, which
// on a text shaped ahead are another paragraph's.
struct RichText {
    MarkedLines* lines = nullptr;
    ParagraphStyles* shaping = nullptr;
    ParagraphStyles* layout = nullptr;
};

// Places the lines of a batch the shaping thread shaped; why the run stops
// when one of them could not be shaped (the lines before it placed).
std::optional<Failure> place(const ShapingThread::Batch& batch, TextLayout& layout, const FaceSet& faces,
                             float char_offset, const RichText& rich) {
    std::size_t line_start = 0;
    std::size_t output = 0;
    std::size_t run = 0;
    std::size_t glyph = 0;
    for (std::size_t i = 0; i < batch.shaped; ++i) {
        const ShapingThread::Batch::Line& line = batch.lines[i];
        const std::string_view text(batch.text.data() + line_start, line.end - line_start);
        if (std::optional<Failure> past = past_single_precision(text, batch.first_number + i, char_offset)) {
            return past;
        }
        if (rich.lines != nullptr) rich.layout->set(rich.lines->marked(), line.source, text.size());
        for (; output < line.outputs_end; ++output) {
            const ShapingThread::Batch::Output& set = batch.outputs[output];
            layout.begin_line(set.metrics);
            for (; run < set.runs_end; ++run) {
                const ShapingThread::Batch::Run& r = batch.runs[run];
                layout.place_run(text, r.start, r.end, batch.glyphs(glyph, r), r.face, r.raise);
                glyph = r.glyphs_end;
            }
            if (layout.line_refused()) return too_far_down(batch.first_number + i);
        }
        line_start = line.end;
    }
    if (batch.shaped < batch.lines.size()) {
        return not_shaped(batch.result, batch.first_number + batch.shaped, faces);
    }
    return write_failure();
}

// Places the batches the thread has shaped (`all`: every one, after the
// lines taken last are sent).
std::optional<Failure> place_shaped(ShapingThread& ahead, TextLayout& layout, const FaceSet& faces, bool all,
                                    float char_offset, const RichText& rich) {
    while (ShapingThread::Batch* batch = ahead.next_shaped(all)) {
        std::optional<Failure> failure = place(*batch, layout, faces, char_offset, rich);
        ahead.give_back(batch);
        if (failure || !all) return failure;
    }
    return std::nullopt;
}


// What the command line sets that holds for every run (the rest comes from
// the text): the features, the direction, the script and the language.
std::optional<Failure> read_run_properties(const TextModeRequest& request, std::vector<hb_feature_t>& features,
                                           RunProperties& given) {
    std::string error;
    if (!parse_features(request.features, features, error)) return Failure::refused("--features: " + error);
    given.features = &features;
    if (!request.direction.empty()) {
        given.direction =
            hb_direction_from_string(request.direction.data(), static_cast<int>(request.direction.size()));
    }
    if (!request.script.empty()) {
        given.script = hb_script_from_string(request.script.data(), static_cast<int>(request.script.size()));
    }
    if (!request.language.empty()) {
        given.language = hb_language_from_string(request.language.data(), static_cast<int>(request.language.size()));
    }
    return std::nullopt;
}

// The paragraphs' box and how lines are wrapped into it, in the first
// face's units (text/paragraph/paragraph.h). Without a width, a right-to-left paragraph among others
// starts at the right edge of the block, as the widest line is wide, as
// Pango sets it. That width is known before the first line only for a
// text that can be read again (the string, a file), from a pass that
// shapes every line; a text without a right-to-left paragraph, most text,
// needs none. A stream's lines stand at the left.
std::optional<Failure> set_up_paragraphs(const TextModeRequest& request, const TextFace& face, FaceSet& faces,
                                         const RunProperties& given, const RichText& rich, Paragraph& paragraph) {
    const double scale = face.scale();
    if (request.paragraph.width > 0) {
        std::string error;
        bool out_of_memory = false;
        if (!LineBreaks::load(error, &out_of_memory)) {
            return out_of_memory ? Failure::out_of_memory() : Failure::refused("--width: " + error);
        }
    }
    paragraph = paragraph_of(request.paragraph, scale, request.char_offset);
    const bool right_to_left = given.direction == HB_DIRECTION_RTL ||
                               (given.direction == HB_DIRECTION_INVALID && request.right_to_left_paragraphs);
    if (paragraph.in_box || !right_to_left || !request.rereadable) return std::nullopt;
    const Paragraph whole = whole_lines(paragraph, request.char_offset * scale);
    // Rich text measured in its styles, each line's set as it is read.
    const auto style_line = [&rich](std::string_view line) {
        rich.shaping->set(rich.lines->marked(), rich.lines->source_of_line(), line.size());
    };
    const WidestLine widest =
        rich.lines != nullptr ? measure_widest_line(*request.lines, faces, given, whole, rich.shaping, style_line)
                              : measure_widest_line(*request.lines, faces, given, whole);
    if (widest.measured) {
        paragraph = whole;
        paragraph.width = widest.width;
        return std::nullopt;
    }
    // A line that cannot be shaped is left for the run to report, after
    // the lines before it: they are the lines the run draws, and the width
    // theirs. But the run ends before it draws any where the width is
    // unknown: memory that ran out in this pass (it may be there again
    // when the run shapes that line), or a line too wide to be measured.
    if (widest.result == LineResult::kOutOfMemory) return Failure::out_of_memory();
    if (widest.result == LineResult::kTooWideToMeasure) return too_far_apart(widest.line);
    return std::nullopt;
}

// The run's lines, read, shaped (past its first batch of text, a text that
// is all there shapes its lines on a thread of their own, ahead of the
// lines being written), placed and written, until the text ends or a line
// stops the run.
std::optional<Failure> draw_lines(const TextModeRequest& request, FaceSet& faces, Scene& scene, TextLayout& layout,
                                  LineShaper& line_shaper, const RichText& rich) {
    LineReader& lines = *request.lines;
    std::optional<ShapingThread> ahead;
    bool may_shape_ahead = request.shape_ahead;  // until a thread could not be had
    std::size_t shaped_here = 0;
    std::size_t line_number = 0;
    std::size_t longest = 0;
    std::string_view line;
    for (;;) {
        const LineReader::Read read = lines.next(line);
        if (read != LineReader::Read::kLine && ahead) {
            if (std::optional<Failure> failure = place_shaped(*ahead, layout, faces, true, request.char_offset, rich)) {
                return failure;
            }
        }
        switch (read) {
            case LineReader::Read::kLine: break;
            case LineReader::Read::kEnd:
                layout.finish();
                scene.finish();
                return write_failure();
            case LineReader::Read::kNotUtf8: return text_not_utf8(request.text_name, lines);
            case LineReader::Read::kUnreadable: return text_unreadable(request.text_file, lines.error());
        }
        ++line_number;
        std::string error;
        std::size_t source = 0;
        if (rich.lines != nullptr && !rich.lines->take(line, line_number, source, error)) {
            return error == "Out of memory" ? Failure::out_of_memory() : Failure::refused(request.text_name + ": " + error);
        }
        if (line.size() > longest) {
            longest = line.size();
            if (request.long_line != nullptr) request.long_line(longest);
        }
        if (!ahead && may_shape_ahead && shaped_here >= ShapingThread::kBatchBytes) {
            ahead.emplace(line_shaper, rich.lines != nullptr ? &rich.lines->marked() : nullptr, rich.shaping);
            if (!ahead->start()) {
                ahead.reset();
                may_shape_ahead = false;
            }
        }
        if (ahead) {
            if (line.size() <= ShapingThread::kLongLine) {
                if (ahead->take(line, line_number, source)) {
                    if (std::optional<Failure> failure =
                            place_shaped(*ahead, layout, faces, false, request.char_offset, rich)) {
                        return failure;
                    }
                }
                continue;
            }
            if (std::optional<Failure> failure = place_shaped(*ahead, layout, faces, true, request.char_offset, rich)) {
                return failure;
            }
        }
        if (std::optional<Failure> past = past_single_precision(line, line_number, request.char_offset)) return past;
        if (rich.lines != nullptr) {
            rich.shaping->set(rich.lines->marked(), source, line.size());
            rich.layout->set(rich.lines->marked(), source, line.size());
        }
        shaped_here += line.size() + 1;
        const LineResult result = line_shaper.shape(
            line, [&](const LineMetrics& metrics) { layout.begin_line(metrics); },
            [&](std::size_t start, std::size_t end, const ShapedGlyphs& glyphs, unsigned face, int32_t raise) {
                layout.place_run(line, start, end, glyphs, face, raise);
            });
        if (result != LineResult::kSet) return not_shaped(result, line_number, faces);
        if (layout.line_refused()) return too_far_down(line_number);
        if (std::optional<Failure> failure = write_failure()) return failure;
    }
}

// Reads the font catalogue on a thread of its own while it lives (where a
// thread can be had).
class CatalogueReader {
public:
    CatalogueReader() {
        try {
            thread_ = std::thread([] {
                const FontCatalogue* catalogue = nullptr;
                std::string error;
                open_font_catalogue(catalogue, error);
            });
        } catch (const std::system_error&) {
            // No thread: the catalogue is read where it is first needed.
        }
    }
    ~CatalogueReader() {
        if (thread_.joinable()) thread_.join();
    }
    CatalogueReader(const CatalogueReader&) = delete;
    CatalogueReader& operator=(const CatalogueReader&) = delete;

private:
    std::thread thread_;
};

// A marked-up text (--markup) read as markup: a text that can be read
// again whole, before anything is drawn (`run`'s lines are then the text
// without its tags, asked again whether a paragraph of it runs right to
// left), a stream line by line as it is set.
std::optional<Failure> read_markup(const TextModeRequest& request, std::optional<MarkedLines>& marked,
                                   TextModeRequest& run) {
    std::string error;
    if (!load_markup_parser(error)) return Failure::refused("--markup: " + error);
    // The font catalogue, where a span's face is found, read on a thread
    // of its own while a text read whole is read as markup: else the first
    // span with a face of its own waits for it. What it finds, a failure
    // included, is what the run's first use of it would find.
    std::optional<CatalogueReader> catalogue;
    if (request.rereadable) catalogue.emplace();
    marked.emplace(*request.text, *request.lines, request.from_file, request.em_points);
    if (!marked->start(error)) {
        if (error.empty()) return text_unreadable(request.text_file, request.text->error());
        if (error == "Out of memory") return Failure::out_of_memory();
        return Failure::refused(request.text_name + ": " + error);
    }
    run.lines = &marked->lines();
    if (run.lines != request.lines) {
        run.right_to_left_paragraphs = false;
        run.lines->check_whole_text(right_to_left_finder(run.right_to_left_paragraphs));
    }
    return std::nullopt;
}

}  // namespace

std::optional<Failure> run_text_mode(TextFace& face, const TextModeRequest& request) {
    std::vector<hb_feature_t> features;
    RunProperties given;
    if (std::optional<Failure> failure = read_run_properties(request, features, given)) return failure;
    TextModeRequest run = request;
    std::optional<MarkedLines> marked;
    if (request.markup) {
        if (std::optional<Failure> failure = read_markup(request, marked, run)) return failure;
    }
    ParagraphStyles shaping_styles;
    ParagraphStyles layout_styles;
    const RichText rich{marked ? &*marked : nullptr, &shaping_styles, &layout_styles};
    const bool vertical = HB_DIRECTION_IS_VERTICAL(given.direction);
    FaceSet faces(face, request.fallback);
    Scene scene(face.path(), run.lines->more_than_one_character());
    Paragraph paragraph;
    if (std::optional<Failure> failure = set_up_paragraphs(run, face, faces, given, rich, paragraph)) return failure;
    TextLayout layout(scene, faces, vertical, given.direction == HB_DIRECTION_BTT, request.char_offset,
                      face.line_advance(vertical), paragraph, request.keep_overlaps, &layout_styles);
    LineShaper line_shaper(faces, given, paragraph, &shaping_styles);
    return draw_lines(run, faces, scene, layout, line_shaper, rich);
}
