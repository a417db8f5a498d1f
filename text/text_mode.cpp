#include "text/text_mode.h"

#include <optional>
#include <vector>

#include "font/font.h"
#include "font/macintosh_cmap.h"
#include "output/scene.h"
#include "text/harfbuzz.h"
#include "text/line_reader.h"
#include "text/line_shaper.h"
#include "text/outlines.h"
#include "text/shaping_thread.h"
#include "text/text_layout.h"
#include "text/utf8.h"

namespace {

// The characters of a font whose only maps are Macintosh ones.
class MacintoshCharacters : public CharacterMap {
public:
    MacintoshCharacters(FontEntry* font, const MacintoshCmap& cmap) : font_(font), cmap_(cmap) {}
    uint32_t glyph(uint32_t code_point) override { return map_through_macintosh_cmap(font_, cmap_, code_point); }

private:
    FontEntry* font_;
    MacintoshCmap cmap_;
};

// How far one line stands from the next, in font units: the font's
// ascender minus its descender plus its line gap, from hhea (or OS/2) for
// horizontal lines, vhea for vertical ones; HarfBuzz makes them up for a
// font that lacks the table. Metrics that give no room at all (a vhea of
// zeros, as some CJK fonts have) give one em.
int32_t line_advance(const HarfBuzzFont& harfbuzz, hb_direction_t direction, uint16_t units_per_em) {
    hb_font_extents_t extents{};
    hb_font_get_extents_for_direction(harfbuzz.font(), direction, &extents);
    const int64_t advance = int64_t{extents.ascender} - extents.descender + extents.line_gap;
    if (advance == 0) return units_per_em;
    return static_cast<int32_t>(advance < 0 ? -advance : advance);
}

}  // namespace

TextModeEnd run_text_mode(FontEntry* font, const TextModeRequest& request, std::string& error) {
    // HarfBuzz's face shares the bytes the reader holds: it goes before the
    // font does.
    std::optional<HarfBuzzFont> shaper;
    if (request.copy_tables) {
        shaper.emplace(font, font->unitsPerEm);
    } else {
        shaper.emplace(request.file.data, request.file.size, request.index, font->unitsPerEm);
    }
    HarfBuzzFont& harfbuzz = *shaper;
    if (request.variations == nullptr && request.named_instance > 0) harfbuzz.set_named_instance(request.named_instance - 1);
    if (request.variations != nullptr && !harfbuzz.set_variations(*request.variations, error)) {
        return TextModeEnd::kBadVariations;
    }
    OutlineSource source;
    if (!find_outline_source(font, harfbuzz.varied(), source)) return TextModeEnd::kNoOutlines;
    if (source == OutlineSource::kDrawnWithoutGlyf) harfbuzz.draw_without_glyf();
    // HarfBuzz reads Unicode and symbol maps; a Macintosh one needs the
    // text in its encoding.
    MacintoshCmap macintosh{};
    std::optional<MacintoshCharacters> macintosh_characters;
    if (find_macintosh_cmap(font, macintosh)) harfbuzz.map_characters_with(macintosh_characters.emplace(font, macintosh));
    std::vector<hb_feature_t> features;
    if (!parse_features(request.features, features, error)) return TextModeEnd::kBadFeatures;

    // What the command line sets holds for every run; the rest comes from
    // the text.
    RunProperties given;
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
    const bool vertical = HB_DIRECTION_IS_VERTICAL(given.direction);

    TextOutlines outlines(font, harfbuzz, source);
    LineReader& lines = *request.lines;
    Scene scene(font->path, lines.more_than_one_character());
    TextLayout layout(scene, font, outlines, vertical, given.direction == HB_DIRECTION_BTT, request.char_offset,
                      line_advance(harfbuzz, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR, font->unitsPerEm));
    LineShaper line_shaper(harfbuzz, given);
    // Past its first batch of text, a text that is all there shapes its
    // lines on a thread of their own, ahead of the lines being written.
    std::optional<ShapingThread> ahead;
    bool may_shape_ahead = request.shape_ahead;  // until a thread could not be had
    std::size_t shaped_here = 0;
    const auto stopped = [&error](ShapedText::Result result, std::size_t line_number) {
        if (result == ShapedText::Result::kOutOfMemory) return TextModeEnd::kOutOfMemory;
        error = "line " + std::to_string(line_number);
        return TextModeEnd::kPastTheShapersLimit;
    };
    const auto stopped_ahead = [&] { return stopped(ahead->why_stopped(), ahead->stopped_at()); };
    std::size_t line_number = 0;
    std::size_t longest = 0;
    std::string_view line;
    for (;;) {
        const LineReader::Read read = lines.next(line);
        if (read != LineReader::Read::kLine && ahead && !ahead->finish()) {
            return stopped_ahead();
        }
        switch (read) {
            case LineReader::Read::kLine: break;
            case LineReader::Read::kEnd: scene.finish(); return TextModeEnd::kWritten;
            case LineReader::Read::kNotUtf8: return TextModeEnd::kNotUtf8;
            case LineReader::Read::kUnreadable: return TextModeEnd::kUnreadableText;
        }
        ++line_number;
        if (line.size() > longest) {
            longest = line.size();
            if (request.long_line != nullptr) request.long_line(longest);
        }
        if (!ahead && may_shape_ahead && shaped_here >= ShapingThread::kBatchBytes) {
            ahead.emplace(line_shaper, layout);
            if (!ahead->start()) {
                ahead.reset();
                may_shape_ahead = false;
            }
        }
        if (ahead) {
            if (line.size() <= ShapingThread::kLongLine) {
                if (!ahead->take(line, line_number)) return stopped_ahead();
                continue;
            }
            if (!ahead->finish()) return stopped_ahead();
        }
        shaped_here += line.size() + 1;
        const ShapedText::Result result =
            line_shaper.shape(line, [&](std::size_t start, std::size_t end, const ShapedGlyphs& glyphs) {
                layout.place_run(line, start, end, glyphs);
            });
        if (result != ShapedText::Result::kShaped) return stopped(result, line_number);
        layout.next_line();
    }
}
