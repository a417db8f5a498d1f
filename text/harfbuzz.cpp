#include "text/harfbuzz.h"

#include <sys/mman.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"
#include "base/memory_pages.h"
#include "font/face.h"
#include "font/font_data.h"

#include <hb-ot.h>

#include "text/utf8.h"

namespace {

// Items separated by commas, spaces around them allowed; `take` reads one.
// An empty list has no items; an empty item is an error.
template <typename Take>
bool for_each_item(const std::string& list, const char* what, std::string& error, Take take) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && list[first] == ' ') ++first;
        while (last > first && list[last - 1] == ' ') --last;
        if (first == last) {
            if (!(list.empty() && start == 0)) {
                error = std::string("an empty ") + what + " in '" + list + "'";
                return false;
            }
        } else if (!take(list.substr(first, last - first))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string tag_text(hb_tag_t tag) {
    char text[5] = {};
    hb_tag_to_string(tag, text);
    return text;
}

}  // namespace

namespace {

OutlineDrawing& drawing_of(void* data) { return *static_cast<OutlineDrawing*>(data); }

void move_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    drawing_of(data).move_to(x, y);
}
void line_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
    drawing_of(data).line_to(x, y);
}
void quadratic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    drawing_of(data).quadratic_to(cx, cy, x, y);
}
void cubic_to(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    drawing_of(data).cubic_to(c1x, c1y, c2x, c2y, x, y);
}
void close_path(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
    drawing_of(data).close_path();
}

hb_draw_funcs_t* make_draw_funcs() {
    hb_draw_funcs_t* funcs = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(funcs, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(funcs, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(funcs, quadratic_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(funcs, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(funcs, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(funcs);
    return funcs;
}

}  // namespace

HarfBuzzFont::HarfBuzzFont(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm) {
    blob_ = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), HB_MEMORY_MODE_READONLY,
                           nullptr, nullptr);
    face_ = hb_face_create(blob_, index);
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, unitsPerEm, unitsPerEm);
    draw_funcs_ = make_draw_funcs();
}

namespace {

// The memory of one table's copy. A large table (a CJK font's CFF is 15 MB)
// gets pages of its own, huge where the kernel has them, made present in
// one call: page by page, the faults of fresh memory cost several times
// the copy.
struct TableCopy {
    uint8_t* bytes;
    std::size_t mapped;  // 0: from malloc

    static TableCopy* make(std::size_t length) {
        constexpr std::size_t kLarge = 256 * 1024;
        auto* copy = new TableCopy{nullptr, 0};
        if (length >= kLarge) {
            void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages != MAP_FAILED) {
                make_pages_present(pages, length);
                copy->bytes = static_cast<uint8_t*>(pages);
                copy->mapped = length;
                return copy;
            }
        }
        copy->bytes = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
        if (copy->bytes == nullptr) fail_out_of_memory();
        return copy;
    }

    static void release(void* user_data) {
        auto* copy = static_cast<TableCopy*>(user_data);
        if (copy->mapped != 0) {
            munmap(copy->bytes, copy->mapped);
        } else {
            std::free(copy->bytes);
        }
        delete copy;
    }
};

// Table `tag` of the face, copied from the file as the reader finds it
// (the directory as read once, every byte through its bounds).
hb_blob_t* copied_table(hb_face_t*, hb_tag_t tag, void* user_data) {
    const auto* font = static_cast<const FontEntry*>(user_data);
    const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag)};
    TableRecord table;
    if (!find_table(font, name, table)) return hb_blob_get_empty();
    TableCopy* copy = TableCopy::make(table.length);
    if (!copy_font_bytes(font->data, table.offset, table.length, copy->bytes)) {
        TableCopy::release(copy);  // the file shrank under the run: as if the table were not there
        return hb_blob_get_empty();
    }
    return hb_blob_create(reinterpret_cast<const char*>(copy->bytes), table.length, HB_MEMORY_MODE_WRITABLE, copy,
                          TableCopy::release);
}

}  // namespace

HarfBuzzFont::HarfBuzzFont(const FontEntry* font, uint16_t unitsPerEm) {
    blob_ = hb_blob_get_empty();
    face_ = hb_face_create_for_tables(copied_table, const_cast<FontEntry*>(font), nullptr);
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, unitsPerEm, unitsPerEm);
    draw_funcs_ = make_draw_funcs();
}

HarfBuzzFont::~HarfBuzzFont() {
    hb_font_destroy(drawing_font_);
    hb_face_destroy(drawing_face_);
    hb_draw_funcs_destroy(draw_funcs_);
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

void HarfBuzzFont::set_named_instance(unsigned instance) {
    if (!hb_ot_var_has_data(face_) || instance >= hb_ot_var_get_named_instance_count(face_)) return;
    hb_font_set_var_named_instance(font_, instance);
    varied_ = true;
}

bool HarfBuzzFont::set_variations(const std::string& list, std::string& error) {
    if (!hb_ot_var_has_data(face_)) {
        error = "the font has no variations";
        return false;
    }
    std::vector<hb_variation_t> settings;
    const bool read = for_each_item(list, "axis setting", error, [&](const std::string& item) {
        hb_variation_t variation;
        if (!hb_variation_from_string(item.data(), static_cast<int>(item.size()), &variation)) {
            error = "'" + item + "' is not an axis setting (such as wght=700)";
            return false;
        }
        hb_ot_var_axis_info_t axis;
        if (!hb_ot_var_find_axis_info(face_, variation.tag, &axis)) {
            std::string axes;
            unsigned count = 16;
            hb_ot_var_axis_info_t all[16];
            hb_ot_var_get_axis_infos(face_, 0, &count, all);
            for (unsigned i = 0; i < count; ++i) axes += (i ? ", " : "") + tag_text(all[i].tag);
            error = "the font has no axis '" + tag_text(variation.tag) + "' (its axes: " + axes + ")";
            return false;
        }
        settings.push_back(variation);
        return true;
    });
    if (!read) return false;
    hb_font_set_variations(font_, settings.data(), static_cast<unsigned>(settings.size()));
    varied_ = true;
    return true;
}

ShapedText::~ShapedText() {
    hb_buffer_destroy(buffer_);  // null is HarfBuzz's empty buffer, and fine
}

bool parse_features(const std::string& features, std::vector<hb_feature_t>& settings, std::string& error) {
    return for_each_item(features, "feature setting", error, [&](const std::string& setting) {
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
// characters). The memory the buffer would have needed at that limit
// tells them apart: when it can be had, memory did not run out.
ShapedText::Result why_not_shaped(std::size_t code_points) {
    constexpr std::size_t kGlyphBytes = 2 * (sizeof(hb_glyph_info_t) + sizeof(hb_glyph_position_t));
    constexpr std::size_t kMostProbed = std::size_t{256} << 20;
    const std::size_t glyphs = code_points * 64 + 16384;
    const std::size_t probe = glyphs < kMostProbed / kGlyphBytes ? glyphs * kGlyphBytes : kMostProbed;
    void* room = std::malloc(probe);
    if (room == nullptr) return ShapedText::Result::kOutOfMemory;
    std::free(room);
    return ShapedText::Result::kPastTheShapersLimit;
}

}  // namespace

ShapedText::Result ShapedText::shape(const HarfBuzzFont& font, const char* line, std::size_t line_length,
                                     std::size_t start, std::size_t length, const RunProperties& properties) {
    if (buffer_ == nullptr) {
        buffer_ = hb_buffer_create();
    } else {
        hb_buffer_clear_contents(buffer_);
    }
    hb_buffer_t* buffer = buffer_;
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
    if (properties.direction != HB_DIRECTION_INVALID) hb_buffer_set_direction(buffer, properties.direction);
    if (properties.script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, properties.script);
    if (properties.language != HB_LANGUAGE_INVALID) hb_buffer_set_language(buffer, properties.language);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.font(), buffer, properties.features->data(), static_cast<unsigned>(properties.features->size()));

    unsigned count = 0;
    infos_ = hb_buffer_get_glyph_infos(buffer, &count);
    positions_ = hb_buffer_get_glyph_positions(buffer, &count);
    length_ = count;
    return hb_buffer_allocation_successful(buffer) ? Result::kShaped : why_not_shaped(code_points);
}

void HarfBuzzFont::draw(uint32_t glyph, OutlineDrawing& drawing) const {
    hb_font_get_glyph_shape(drawing_font_ != nullptr ? drawing_font_ : font_, glyph, draw_funcs_, &drawing);
}

namespace {

// The tables of the face in `user_data`, but for glyf and loca.
hb_blob_t* table_but_glyf(hb_face_t*, hb_tag_t tag, void* user_data) {
    if (tag == HB_TAG('g', 'l', 'y', 'f') || tag == HB_TAG('l', 'o', 'c', 'a')) return hb_blob_get_empty();
    return hb_face_reference_table(static_cast<hb_face_t*>(user_data), tag);
}

}  // namespace

namespace {

hb_bool_t nominal_glyph(hb_font_t*, void* map, hb_codepoint_t code_point, hb_codepoint_t* glyph, void*) {
    *glyph = static_cast<CharacterMap*>(map)->glyph(code_point);
    return *glyph != 0;
}

}  // namespace

void HarfBuzzFont::map_characters_with(CharacterMap& map) {
    // A font over this one that answers only the character map: its scale,
    // instance and every other answer are its parent's.
    hb_font_t* mapped = hb_font_create_sub_font(font_);
    hb_font_funcs_t* funcs = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(funcs, nominal_glyph, nullptr, nullptr);
    hb_font_funcs_make_immutable(funcs);
    hb_font_set_funcs(mapped, funcs, &map, nullptr);
    hb_font_funcs_destroy(funcs);
    hb_font_destroy(font_);  // the new font keeps its parent
    font_ = mapped;
}

void HarfBuzzFont::draw_without_glyf() {
    if (drawing_font_ != nullptr) return;
    drawing_face_ = hb_face_create_for_tables(table_but_glyf, face_, nullptr);
    drawing_font_ = hb_font_create(drawing_face_);
    int x_scale;
    int y_scale;
    hb_font_get_scale(font_, &x_scale, &y_scale);
    hb_font_set_scale(drawing_font_, x_scale, y_scale);
    unsigned length = 0;
    const int* coords = hb_font_get_var_coords_normalized(font_, &length);
    if (length > 0) hb_font_set_var_coords_normalized(drawing_font_, coords, length);
}
