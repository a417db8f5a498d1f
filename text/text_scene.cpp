/*
 * Turns one string into a finished scene: it sets up the HarfBuzz font, picks an outline source,
 * shapes the text, then lays out the glyphs, with each failure returned before the Scene is
 * constructed.
 */
#include "text/text_scene.h"

#include "font/font.h"
#include "output/scene.h"
#include "text/harfbuzz.h"
#include "text/outlines.h"
#include "text/text_layout.h"
#include "text/utf8.h"

TextSceneEnd write_text_scene(FontEntry* font, const TextSceneRequest& request, std::string& error) {
    // HarfBuzz's face shares the bytes the reader holds: it goes before the
    // font does.
    HarfBuzzFont harfbuzz(request.file.data, request.file.size, request.index);
    // Comes before the outline lookup and shaping, which both use this same HarfBuzz font; null
    // skips it.
    if (request.variations != nullptr && !harfbuzz.set_variations(*request.variations, error)) {
        return TextSceneEnd::kBadVariations;
    }
    OutlineSource source;
    if (!find_outline_source(font, harfbuzz, source)) return TextSceneEnd::kNoOutlines;

    ShapedText glyphs;
    switch (glyphs.shape(harfbuzz, request.text, request.features, error)) {
        case ShapeResult::kShaped: break;
        case ShapeResult::kBadFeatures: return TextSceneEnd::kBadFeatures;
        case ShapeResult::kOutOfMemory: return TextSceneEnd::kOutOfMemory;
    }

    TextOutlines outlines(font, harfbuzz, source);
    // Counts code points, not glyphs: "e" plus a combining accent gives 2, so true, even if shaped
    // to one glyph; empty text gives false.
    Scene scene(font->path, count_code_points(request.text) > 1);
    layout_shaped_text(scene, font, outlines, request.text, glyphs, request.char_offset);
    scene.finish();
    return TextSceneEnd::kWritten;
}
