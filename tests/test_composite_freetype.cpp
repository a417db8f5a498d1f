// Every composite glyph of real fonts, compared with FreeType's unscaled
// outline of it (FT_LOAD_NO_SCALE), point for point, to the unit.
//
// FreeType moves an unscaled outline in x by the glyph's header xMin minus
// its left side bearing from hmtx; that move is undone before comparing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "font/font_data.h"
#include "font/glyf.h"
#include "reader_fixture.h"
#include "font/composite.h"

namespace {

class FreeTypeFace {
public:
    explicit FreeTypeFace(const std::string& path) {
        ok_ = FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) == 0;
        if (!ok_) return;
        FT_ULong length = 0;
        FT_Load_Sfnt_Table(face_, TTAG_hmtx, 0, nullptr, &length);
        hmtx_.resize(length);
        ok_ = FT_Load_Sfnt_Table(face_, TTAG_hmtx, 0, hmtx_.data(), &length) == 0;
        const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
        ok_ = ok_ && hhea != nullptr;
        if (ok_) numberOfHMetrics_ = hhea->number_Of_HMetrics;
    }
    ~FreeTypeFace() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    bool ok() const { return ok_; }

    int left_side_bearing(unsigned glyph) const {
        const std::size_t at = glyph < numberOfHMetrics_ ? glyph * 4u + 2 : numberOfHMetrics_ * 4u + (glyph - numberOfHMetrics_) * 2u;
        return at + 2 <= hmtx_.size() ? static_cast<int16_t>(be16(hmtx_.data() + at)) : 0;
    }

    // The outline with FreeType's move in x undone.
    bool load(unsigned glyph, int x_shift, GlyphPoints& out) const {
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
        const FT_Outline& o = face_->glyph->outline;
        out = GlyphPoints{};
        for (int c = 0; c < o.n_contours; ++c) out.contour_ends.push_back(static_cast<uint16_t>(o.contours[c]));
        for (int i = 0; i < o.n_points; ++i) {
            out.x.push_back(static_cast<int32_t>(o.points[i].x + x_shift));
            out.y.push_back(static_cast<int32_t>(o.points[i].y));
            out.flags.push_back(static_cast<uint8_t>(o.tags[i] & 1));
        }
        return true;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::vector<uint8_t> hmtx_;
    unsigned numberOfHMetrics_ = 0;
    bool ok_ = false;
};

// What kinds of component a composite glyph starting at `start` holds.
struct ComponentKinds {
    int composites = 0;
    int scaled = 0;    // a scale, an x and y scale or a 2x2 matrix
    int anchored = 0;  // placed by matching points, not by an offset
};

void count_components(FontEntry* font, uint32_t start, ComponentKinds& kinds) {
    ByteReader in(font_bytes(font->data, start + kGlyphHeaderSize, 4096));
    for (uint16_t flags = MORE_COMPONENTS; (flags & MORE_COMPONENTS) != 0;) {
        uint16_t glyphIndex;
        if (!in.u16(flags) || !in.u16(glyphIndex)) return;
        const std::size_t transform = (flags & WE_HAVE_A_SCALE) != 0 ? 2
                                      : (flags & WE_HAVE_AN_X_AND_Y_SCALE) != 0 ? 4
                                      : (flags & WE_HAVE_A_TWO_BY_TWO) != 0 ? 8 : 0;
        if (!in.skip((flags & ARG_1_AND_2_ARE_WORDS) != 0 ? 4 : 2) || !in.skip(transform)) return;
        if (transform != 0) ++kinds.scaled;
        if ((flags & ARGS_ARE_XY_VALUES) == 0) ++kinds.anchored;
    }
}

// Compares every composite glyph of the font at `path` with FreeType's.
ComponentKinds expect_composites_as_freetype(const std::string& path) {
    ComponentKinds kinds;
    FreeTypeFace freetype(path);
    EXPECT_TRUE(freetype.ok()) << path;
    if (!freetype.ok()) return kinds;
    FontEntry* font = load_font(path.c_str());
    for (unsigned g = 0; g < font->numGlyphs; ++g) {
        GlyphHeader header;
        SimpleGlyph simple;
        uint32_t start;
        if (read_glyph(font, static_cast<uint16_t>(g), header, simple, start) != GlyphKind::kComposite) continue;
        ++kinds.composites;
        count_components(font, start, kinds);
        GlyphPoints ours;
        GlyphPoints theirs;
        const bool decoded = decode_glyph_points(font, static_cast<uint16_t>(g), ours);
        const bool loaded = freetype.load(g, header.xMin - freetype.left_side_bearing(g), theirs);
        EXPECT_TRUE(decoded && loaded) << path << " glyph " << g;
        EXPECT_EQ(ours.contour_ends, theirs.contour_ends) << "glyph " << g;
        EXPECT_EQ(ours.x, theirs.x) << "glyph " << g;
        EXPECT_EQ(ours.y, theirs.y) << "glyph " << g;
        EXPECT_EQ(ours.flags.size(), theirs.flags.size()) << "glyph " << g;
        for (std::size_t i = 0; i < std::min(ours.flags.size(), theirs.flags.size()); ++i) {
            EXPECT_EQ(ours.flags[i] & 1, theirs.flags[i]) << "glyph " << g << " point " << i;
        }
        if (testing::Test::HasFailure()) break;  // one glyph's differences say enough
    }
    return kinds;
}

class CompositeOracle : public ReaderTest, public testing::WithParamInterface<const char*> {};

TEST_P(CompositeOracle, EveryCompositeGlyphMatchesFreeType) {
    EXPECT_GT(expect_composites_as_freetype(GetParam()).composites, 100) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(RealFonts, CompositeOracle,
                         testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                                         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"));

using CompositeBuilt = ReaderTest;

// The real fonts above place their components by offsets, and scale one
// at most: scaled and anchored components come from a font built here.
// Glyph 1 is an irregular outline; the composites scale it (one scale, x
// and y scales, a 2x2 matrix; offsets scaled or not), anchor a second copy
// to a point of the first, and nest an anchored glyph in a scaled one.
TEST_F(CompositeBuilt, ScaledAndAnchoredComponentsMatchFreeType) {
    const Bytes shape = simple_glyph({{{0, 0}, {410, 30, false}, {700, -20}, {650, 500}, {90, 610, false}},
                                      {{200, 200}, {300, 260}, {240, 330}}});
    const unsigned half = 8192;      // 0.5 in F2Dot14
    const int turn = 11585;          // 0.7071 in F2Dot14
    const std::vector<Bytes> glyphs = {
        {},
        shape,
        composite_glyph({{1, 30, -40, true, {static_cast<int>(half)}}}),
        composite_glyph({{1, 15, 27, true, {19661, 6554}}}),
        composite_glyph({{1, 100, 50, true, {turn, turn, -turn, turn}}}),
        composite_glyph({{1, 100, 50, true, {turn, -turn, turn, turn}, 0x0800}}),  // SCALED_COMPONENT_OFFSET
        composite_glyph({{1, 100, 50, true, {turn, -turn, turn, turn}, 0x1000}}),  // UNSCALED_COMPONENT_OFFSET
        composite_glyph({{1, 0, 0}, {1, 3, 5, false}}),                          // point 5 of the copy on point 3
        composite_glyph({{1, 0, 0}, {1, 7, 1, false, {static_cast<int>(half)}}}),
        composite_glyph({{7, -60, 20, true, {19661, 6554}}}),
    };
    const auto n = static_cast<unsigned>(glyphs.size());
    GlyfAndLoca gl = glyf_and_loca(glyphs);
    ByteWriter hhea;
    hhea.u32(0x00010000).i16(800).i16(-200).i16(0).u16(1000).i16(0).i16(0).i16(1000).i16(1).i16(0).i16(0);
    hhea.zeros(8).i16(0).u16(static_cast<uint16_t>(n));
    ByteWriter hmtx;
    for (unsigned g = 0; g < n; ++g) hmtx.u16(1000).i16(0);
    TempFile file(FontBuilder()
                      .table("cmap", cmap_table({{1, 0, cmap_format0({{'A', 1}})}}))
                      .table("glyf", gl.glyf)
                      .table("head", head_table(1000, 1))
                      .table("hhea", hhea.data())
                      .table("hmtx", hmtx.data())
                      .table("loca", loca_table(gl.offsets, true))
                      .table("maxp", maxp_table(n))
                      .build());
    const ComponentKinds kinds = expect_composites_as_freetype(file.path());
    EXPECT_EQ(kinds.composites, 8);
    EXPECT_EQ(kinds.scaled, 7);
    EXPECT_EQ(kinds.anchored, 2);
}

}  // namespace
