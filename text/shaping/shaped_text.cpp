#include "text/shaping/shaped_text.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/memory_pages.h"
#include "text/faces/setting_list.h"
#include "text/input/utf8.h"
#include "base/memory_shortage.h"

ShapedText::~ShapedText() {
    hb_buffer_destroy(buffer_);  // null is HarfBuzz's empty buffer, and fine
}

bool parse_features(const std::string& features, std::vector<hb_feature_t>& settings, std::string& error) {
    return for_each_setting(features, "feature setting", error, [&](const std::string& setting) {
        hb_feature_t feature;
        if (!hb_feature_from_string(setting.data(), static_cast<int>(setting.size()), &feature)) {
            error = "'" + setting + "' is not a HarfBuzz feature setting";
            return false;
        }
        settings.push_back(feature);
        return true;
    });
}

namespace {

// Why HarfBuzz could not shape a run of `code_points`. It says only that an
// allocation was not made: either memory ran out, or the buffer reached
// the most glyphs HarfBuzz lets a run grow to (some tens of times its
// characters). Where zelk-text's allocator watches, its note tells them
// apart; else the memory the buffer would have needed at that limit: when
// it can be had, memory did not run out.
ShapedText::Result why_not_shaped(std::size_t code_points) {
    if (memory_watched()) return memory_ran_short() ? ShapedText::Result::kOutOfMemory : ShapedText::Result::kPastTheShapersLimit;
    constexpr std::size_t kGlyphBytes = 2 * (sizeof(hb_glyph_info_t) + sizeof(hb_glyph_position_t));
    constexpr std::size_t kMostProbed = std::size_t{256} << 20;
    const std::size_t glyphs = code_points * 64 + 16384;
    const std::size_t probe = glyphs < kMostProbed / kGlyphBytes ? glyphs * kGlyphBytes : kMostProbed;
    return memory_to_spare(probe) ? ShapedText::Result::kPastTheShapersLimit : ShapedText::Result::kOutOfMemory;
}

}  // namespace

namespace {

// `fine` in whole units, 2^shift fine ones each, rounded to the nearest
// (halves away from zero).
int64_t whole(int64_t fine, int shift) {
    const int64_t unit = int64_t{1} << shift;
    return fine >= 0 ? (fine + unit / 2) / unit : -((-fine + unit / 2) / unit);
}

int32_t clamped(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void ShapedText::to_whole_units(int shift, hb_glyph_info_t* infos) {
    // Each glyph stands where the run's exact pen, rounded, puts it: the
    // rounding of one advance never adds up with the next.
    int64_t pen_x = 0;
    int64_t pen_y = 0;
    for (unsigned i = 0; i < length_; ++i) {
        hb_glyph_position_t& p = positions_[i];
        const int64_t x = whole(pen_x, shift);
        const int64_t y = whole(pen_y, shift);
        p.x_offset = clamped(whole(pen_x + p.x_offset, shift) - x);
        p.y_offset = clamped(whole(pen_y + p.y_offset, shift) - y);
        const double exact = std::ldexp(static_cast<double>(p.x_advance), -shift);
        pen_x += p.x_advance;
        pen_y += p.y_advance;
        p.x_advance = clamped(whole(pen_x, shift) - x);
        set_x_advance_fraction(infos[i], static_cast<float>(exact - p.x_advance));
        p.y_advance = clamped(whole(pen_y, shift) - y);
    }
}

ShapedText::Result ShapedText::shape(const HarfBuzzFont& font, const char* line, std::size_t line_length,
                                     std::size_t start, std::size_t length, const RunProperties& properties,
                                     char32_t hyphen, std::size_t hyphen_cluster) {
    // Memory HarfBuzz could not have, whether it said so or not: what it
    // shaped without it is not the font's shaping.
    const auto unless_memory_ran_short = [](Result result) {
        return memory_ran_short() ? Result::kOutOfMemory : result;
    };
    const Result result = shape_once(font, line, line_length, start, length, properties, hyphen, hyphen_cluster);
    if (result != Result::kPastTheShapersLimit || memory_watched()) return unless_memory_ran_short(result);
    // HarfBuzz says only that an allocation was not made. Where zelk-text's
    // allocator watches, it was HarfBuzz's limit on a run's glyphs, which
    // the same run meets again. Without it, an allocation that failed once
    // need not fail again: the run is shaped once more, in a buffer of its
    // own.
    hb_buffer_destroy(buffer_);
    buffer_ = nullptr;
    return unless_memory_ran_short(
        shape_once(font, line, line_length, start, length, properties, hyphen, hyphen_cluster));
}

ShapedText::Result ShapedText::shape_once(const HarfBuzzFont& font, const char* line, std::size_t line_length,
                                          std::size_t start, std::size_t length, const RunProperties& properties,
                                          char32_t hyphen, std::size_t hyphen_cluster) {
    if (buffer_ == nullptr) {
        buffer_ = hb_buffer_create();
    } else {
        hb_buffer_clear_contents(buffer_);
    }
    hb_buffer_t* buffer = buffer_;
    // HarfBuzz's empty buffer in place of one it could not make.
    if (buffer == hb_buffer_get_empty()) {
        buffer_ = nullptr;
        return Result::kOutOfMemory;
    }
    // HarfBuzz counts a text's bytes in an int: a longer line is past what
    // it shapes (and would be read as a C string).
    if (line_length > static_cast<std::size_t>(INT_MAX)) return Result::kPastTheShapersLimit;
    // Room for every character at once: grown as it is filled, the buffer
    // would be copied again and again on a long text. (A failure here
    // leaves the growing to add_utf8, and is seen below as any other.)
    const std::size_t code_points = count_code_points(std::string_view(line + start, length));
    hb_buffer_pre_allocate(buffer, static_cast<unsigned>(code_points));
    // The whole line is the run's context: Arabic joins across a change of
    // direction or script as it would within one run.
    hb_buffer_add_utf8(buffer, line, static_cast<int>(line_length), static_cast<unsigned>(start),
                       static_cast<int>(length));
    if (hyphen != 0) hb_buffer_add(buffer, hyphen, static_cast<unsigned>(hyphen_cluster));
    if (properties.direction != HB_DIRECTION_INVALID) hb_buffer_set_direction(buffer, properties.direction);
    if (properties.script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, properties.script);
    if (properties.language != HB_LANGUAGE_INVALID) hb_buffer_set_language(buffer, properties.language);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_cluster_level(buffer, properties.character_clusters ? HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS
                                                                      : HB_BUFFER_CLUSTER_LEVEL_DEFAULT);
    // HarfBuzz's answer whether a shaper could shape the run at all: not,
    // when memory ran out inside it.
    const bool shaped = hb_shape_full(font.shaping_font(), buffer, properties.features->data(),
                                      static_cast<unsigned>(properties.features->size()), font.shapers()) != 0;

    unsigned count = 0;
    hb_glyph_info_t* const infos = hb_buffer_get_glyph_infos(buffer, &count);
    infos_ = infos;
    positions_ = hb_buffer_get_glyph_positions(buffer, &count);
    length_ = count;
    if (font.position_shift() > 0) to_whole_units(font.position_shift(), infos);
    // A table HarfBuzz could not have for want of memory: it shaped as if
    // the font lacked it.
    if (font.lost()) return Result::kOutOfMemory;
    if (!shaped) return why_not_shaped(code_points);
    return hb_buffer_allocation_successful(buffer) ? Result::kShaped : why_not_shaped(code_points);
}

