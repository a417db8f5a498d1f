#include "text/harfbuzz.h"

#include <dlfcn.h>
#include <hb.h>

#include <cstddef>

#include "text/utf8.h"

namespace {

// The functions zelk calls, looked up by name in the library.
struct HarfBuzz {
    decltype(&hb_blob_create) blob_create;
    decltype(&hb_blob_destroy) blob_destroy;
    decltype(&hb_face_create) face_create;
    decltype(&hb_face_destroy) face_destroy;
    decltype(&hb_font_create) font_create;
    decltype(&hb_font_destroy) font_destroy;
    decltype(&hb_font_set_scale) font_set_scale;
    decltype(&hb_buffer_create) buffer_create;
    decltype(&hb_buffer_destroy) buffer_destroy;
    decltype(&hb_buffer_pre_allocate) buffer_pre_allocate;
    decltype(&hb_buffer_add_utf8) buffer_add_utf8;
    decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties;
    decltype(&hb_buffer_allocation_successful) buffer_allocation_successful;
    decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos;
    decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions;
    decltype(&hb_feature_from_string) feature_from_string;
    decltype(&hb_shape) shape;
};

template <typename F>
bool find(void* library, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr) error = std::string("libharfbuzz.so.0 has no ") + name;
    return function != nullptr;
}

const HarfBuzz* load(std::string& error) {
    static HarfBuzz hb;
    static bool loaded = false;
    if (loaded) return &hb;
    void* library = dlopen("libharfbuzz.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "libharfbuzz.so.0 cannot be loaded";
        return nullptr;
    }
    const bool all = find(library, "hb_blob_create", hb.blob_create, error) &&
                     find(library, "hb_blob_destroy", hb.blob_destroy, error) &&
                     find(library, "hb_face_create", hb.face_create, error) &&
                     find(library, "hb_face_destroy", hb.face_destroy, error) &&
                     find(library, "hb_font_create", hb.font_create, error) &&
                     find(library, "hb_font_destroy", hb.font_destroy, error) &&
                     find(library, "hb_font_set_scale", hb.font_set_scale, error) &&
                     find(library, "hb_buffer_create", hb.buffer_create, error) &&
                     find(library, "hb_buffer_destroy", hb.buffer_destroy, error) &&
                     find(library, "hb_buffer_pre_allocate", hb.buffer_pre_allocate, error) &&
                     find(library, "hb_buffer_add_utf8", hb.buffer_add_utf8, error) &&
                     find(library, "hb_buffer_guess_segment_properties", hb.buffer_guess_segment_properties, error) &&
                     find(library, "hb_buffer_allocation_successful", hb.buffer_allocation_successful, error) &&
                     find(library, "hb_buffer_get_glyph_infos", hb.buffer_get_glyph_infos, error) &&
                     find(library, "hb_buffer_get_glyph_positions", hb.buffer_get_glyph_positions, error) &&
                     find(library, "hb_feature_from_string", hb.feature_from_string, error) &&
                     find(library, "hb_shape", hb.shape, error);
    if (!all) return nullptr;
    loaded = true;
    return &hb;
}

// "-kern,-liga": settings separated by commas, spaces around them allowed.
bool parse_features(const HarfBuzz& hb, const std::string& list, std::vector<hb_feature_t>& features,
                    std::string& error) {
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
                error = "an empty feature setting in '" + list + "'";
                return false;
            }
        } else {
            hb_feature_t feature;
            const std::string setting = list.substr(first, last - first);
            if (!hb.feature_from_string(setting.data(), static_cast<int>(setting.size()), &feature)) {
                error = "'" + setting + "' is not a HarfBuzz feature setting";
                return false;
            }
            features.push_back(feature);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

struct ShapedTextAccess {
    static void take(ShapedText& shaped, hb_blob_t* blob, hb_face_t* face, hb_font_t* font, hb_buffer_t* buffer,
                     const HarfBuzz& hb) {
        shaped.blob_ = blob;
        shaped.face_ = face;
        shaped.font_ = font;
        shaped.buffer_ = buffer;
        unsigned length = 0;
        static_assert(sizeof(ShapedText::Info) == sizeof(hb_glyph_info_t), "hb_glyph_info_t's layout");
        static_assert(offsetof(hb_glyph_info_t, cluster) == offsetof(ShapedText::Info, cluster), "cluster");
        static_assert(sizeof(ShapedText::Position) == sizeof(hb_glyph_position_t), "hb_glyph_position_t's layout");
        static_assert(offsetof(hb_glyph_position_t, x_offset) == offsetof(ShapedText::Position, x_offset), "x_offset");
        static_assert(offsetof(hb_glyph_position_t, y_offset) == offsetof(ShapedText::Position, y_offset), "y_offset");
        shaped.infos_ = reinterpret_cast<const ShapedText::Info*>(hb.buffer_get_glyph_infos(buffer, &length));
        shaped.positions_ = reinterpret_cast<const ShapedText::Position*>(hb.buffer_get_glyph_positions(buffer, &length));
        shaped.length_ = length;
    }
};

ShapedText::~ShapedText() {
    std::string error;
    const HarfBuzz* hb = buffer_ != nullptr ? load(error) : nullptr;
    if (hb == nullptr) return;
    hb->buffer_destroy(buffer_);
    hb->font_destroy(font_);
    hb->face_destroy(face_);
    hb->blob_destroy(blob_);
}

ShapeResult shape_text(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm,
                       const std::string& text, const std::string& features, ShapedText& glyphs,
                       std::string& error) {
    const HarfBuzz* hb = load(error);
    if (hb == nullptr) return ShapeResult::kNoHarfBuzz;
    std::vector<hb_feature_t> settings;
    if (!parse_features(*hb, features, settings, error)) return ShapeResult::kBadFeatures;

    hb_blob_t* blob = hb->blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                      HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb->face_create(blob, index);
    hb_font_t* font = hb->font_create(face);
    hb->font_set_scale(font, unitsPerEm, unitsPerEm);
    hb_buffer_t* buffer = hb->buffer_create();
    // Room for every character at once: grown as it is filled, the buffer
    // would be copied again and again on a long text. (A failure here
    // leaves the growing to add_utf8, and is seen below as any other.)
    hb->buffer_pre_allocate(buffer, static_cast<unsigned>(count_code_points(text)));
    hb->buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb->buffer_guess_segment_properties(buffer);
    hb->shape(font, buffer, settings.data(), static_cast<unsigned>(settings.size()));

    ShapedTextAccess::take(glyphs, blob, face, font, buffer, *hb);
    return hb->buffer_allocation_successful(buffer) ? ShapeResult::kShaped : ShapeResult::kOutOfMemory;
}
