// The per-font glyph cache: keyed by character, filled on a miss, served
// from memory on a hit.
#include <unistd.h>

#include "font/messages.h"
#include "reader_fixture.h"

namespace {

class CacheTest : public ReaderTest {
protected:
    // Glyph 1 is a square, glyph 2 a dot; A and B share glyph 1.
    SimpleFont font_recipe() const {
        SimpleFont font;
        font.unitsPerEm = 1000;
        font.glyphs = {simple_glyph({{{0, 0}}}), simple_glyph({{{0, 0}, {500, 0}, {500, 500}, {0, 500}}}),
                       simple_glyph({{{10, 10}}})};
        font.code_to_glyph = {{'A', 1}, {'B', 1}, {'.', 2}, {200, 2}};
        return font;
    }
};

int cache_size(const FontEntry* font) {
    int n = 0;
    for (const GlyphEntry* g = font->glyphs; g != nullptr; g = g->next) ++n;
    return n;
}

// The character map of this font is of a format zelk does not read: every
// lookup notes a message and answers glyph 0, a square. A hit is the entry
// of the first request, and maps nothing, so notes nothing.
TEST_F(CacheTest, ARepeatedCharacterIsServedWithoutALookup) {
    GlyfAndLoca gl = glyf_and_loca({simple_glyph({{{0, 0}, {500, 0}, {500, 500}}})});
    const Bytes format2 = ByteWriter().u16(2).u16(6).u16(0).data();
    LoadedFont loaded(FontBuilder()
                          .table("head", head_table(1000))
                          .table("maxp", maxp_table(1))
                          .table("cmap", cmap_table({{3, 1, format2}}))
                          .table("loca", loca_table(gl.offsets, false))
                          .table("glyf", gl.glyf)
                          .build());
    FontEntry* font = loaded.font;
    for (uint8_t code : {uint8_t{'A'}, uint8_t{200}}) {
        GlyphEntry* first = get_char_glyph(font, code);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(take_reader_messages(font), "Unsupported index mapping format: 2\n");
        EXPECT_EQ(get_char_glyph(font, code), first) << int{code};
        EXPECT_EQ(take_reader_messages(font), "") << int{code};
    }
    EXPECT_EQ(cache_size(font), 2);
}

// Two characters of one glyph are two entries: each character is served
// its own, with its own code as the block's label needs it.
TEST_F(CacheTest, TheKeyIsTheCharacterNotTheGlyph) {
    TempFile file(font_recipe().build());
    FontEntry* font = load_font(file.c_str());
    GlyphEntry* a = get_char_glyph(font, 'A');
    GlyphEntry* b = get_char_glyph(font, 'B');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->glyph_index, b->glyph_index);
    EXPECT_EQ(a->character, 'A');
    EXPECT_EQ(b->character, 'B');
    EXPECT_EQ(get_char_glyph(font, 'A'), a);
    EXPECT_EQ(get_char_glyph(font, 'B'), b);
    EXPECT_EQ(cache_size(font), 2);
}

// The list keeps at most kGlyphCachePoints points: four glyphs of 65,535
// points fit, a fifth lets the one decoded longest ago go. Which glyphs
// were kept shows in the lookups: every lookup through this character map
// notes a message, a kept glyph is served without one.
TEST_F(CacheTest, TheGlyphsDecodedLongestAgoGoFirst) {
    static_assert(4 * 65535 <= kGlyphCachePoints && 5 * 65535 > kGlyphCachePoints, "four glyphs fit, five do not");
    GlyfAndLoca gl = glyf_and_loca({points_at_origin_glyph(65535)});
    LoadedFont loaded(FontBuilder()
                          .table("head", head_table(1000))
                          .table("maxp", maxp_table(1))
                          .table("cmap", cmap_table({{3, 1, ByteWriter().u16(2).u16(6).u16(0).data()}}))
                          .table("loca", loca_table(gl.offsets, false))
                          .table("glyf", gl.glyf)
                          .build());
    FontEntry* font = loaded.font;
    const auto looked_up = [font](char code) {
        EXPECT_NE(get_char_glyph(font, static_cast<uint8_t>(code)), nullptr) << code;
        return !take_reader_messages(font).empty();
    };
    for (char code : {'a', 'b', 'c', 'd', 'e'}) EXPECT_TRUE(looked_up(code)) << code;
    for (char code : {'e', 'd', 'c', 'b'}) EXPECT_FALSE(looked_up(code)) << code << " was kept";
    EXPECT_TRUE(looked_up('a')) << "a went first";
    EXPECT_TRUE(looked_up('b')) << "then b, to make room for a again";
    EXPECT_FALSE(looked_up('e'));
    EXPECT_EQ(cache_size(font), 4);
}

TEST_F(CacheTest, CharactersWithoutAGlyphAreNotRemembered) {
    SimpleFont recipe = font_recipe();
    recipe.glyphs[0] = {};  // the missing glyph has no outline, like a space
    TempFile file(recipe.build());
    FontEntry* font = load_font(file.c_str());
    EXPECT_EQ(get_char_glyph(font, ' '), nullptr);
    EXPECT_EQ(cache_size(font), 0);
    // Asked again, it is looked up again, from the bytes already read: the
    // file's name is no longer needed.
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(get_char_glyph(font, ' '), nullptr);
    EXPECT_NE(get_char_glyph(font, 'A'), nullptr);
    EXPECT_EQ(cache_size(font), 1);
}

// A font lacking a table, or without glyphs, yields no glyph and caches
// nothing.
TEST_F(CacheTest, AFontLackingATableYieldsNoGlyph) {
    Bytes no_glyf = FontBuilder()
                        .table("head", head_table(1000))
                        .table("maxp", maxp_table(3))
                        .table("cmap", cmap_table({{1, 0, cmap_format0({{'A', 1}})}}))
                        .table("loca", loca_table({0, 0, 0, 0}, false))
                        .build();
    Bytes no_glyphs = FontBuilder()
                          .table("head", head_table(1000))
                          .table("maxp", maxp_table(0))
                          .table("cmap", cmap_table({{1, 0, cmap_format0({{'A', 1}})}}))
                          .table("loca", loca_table({0, 0, 0, 0}, false))
                          .table("glyf", Bytes(4, 0))
                          .build();
    for (const Bytes& bytes : {no_glyf, no_glyphs}) {
        TempFile file(bytes);
        FontEntry* font = load_font(file.c_str());
        EXPECT_EQ(get_char_glyph(font, 'A'), nullptr);
        EXPECT_EQ(get_char_glyph(font, 'A'), nullptr);
        EXPECT_EQ(cache_size(font), 0);
    }
}

}  // namespace
