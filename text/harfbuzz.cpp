#include "text/harfbuzz.h"

#include <vector>

#include "text/utf8.h"

namespace {

// "-kern,-liga": settings separated by commas, spaces around them allowed.
bool parse_features(const std::string& list, std::vector<hb_feature_t>& features, std::string& error) {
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
            if (!hb_feature_from_string(setting.data(), static_cast<int>(setting.size()), &feature)) {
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

ShapedText::~ShapedText() {
    // Each destroy takes null (HarfBuzz's empty objects) as well.
    hb_buffer_destroy(buffer_);
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

ShapeResult ShapedText::shape(const uint8_t* data, std::size_t size, unsigned index, uint16_t unitsPerEm,
                              const std::string& text, const std::string& features, std::string& error) {
    std::vector<hb_feature_t> settings;
    if (!parse_features(features, settings, error)) return ShapeResult::kBadFeatures;

    blob_ = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face_ = hb_face_create(blob_, index);
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, unitsPerEm, unitsPerEm);
    hb_buffer_t* buffer = buffer_ = hb_buffer_create();
    // Room for every character at once: grown as it is filled, the buffer
    // would be copied again and again on a long text. (A failure here
    // leaves the growing to add_utf8, and is seen below as any other.)
    hb_buffer_pre_allocate(buffer, static_cast<unsigned>(count_code_points(text)));
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font_, buffer, settings.data(), static_cast<unsigned>(settings.size()));

    unsigned length = 0;
    infos_ = hb_buffer_get_glyph_infos(buffer, &length);
    positions_ = hb_buffer_get_glyph_positions(buffer, &length);
    length_ = length;
    return hb_buffer_allocation_successful(buffer) ? ShapeResult::kShaped : ShapeResult::kOutOfMemory;
}
