// In-process reader tests: every test starts and ends with an empty registry.
#ifndef ZELK_TESTS_READER_FIXTURE_H
#define ZELK_TESTS_READER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "font/composite.h"
#include "font/font.h"
#include "font_builder.h"

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { release_fonts(); }
    void TearDown() override { release_fonts(); }
};

// A font file written to disk and loaded.
struct LoadedFont {
    explicit LoadedFont(const Bytes& bytes) : file(bytes), font(load_font(file.c_str())) {}
    TempFile file;
    FontEntry* font;
};

// The outline of glyph `glyph_index` alone, as an assembler of its own
// gives it: false when it is malformed; a glyph without an outline gives
// true and no points.
inline bool decode_glyph_points(const FontEntry* font, uint16_t glyph_index, GlyphPoints& out) {
    GlyphAssembler assembler(font);
    const GlyphPoints* points = assembler.outline(glyph_index);
    out = points != nullptr ? *points : GlyphPoints{};
    return points != nullptr;
}

#endif
