// Every composite glyph of real fonts, compared with FreeType's unscaled
// outline of it (FT_LOAD_NO_SCALE), point for point, to the unit.
//
// FreeType moves an unscaled outline in x by the glyph's header xMin minus
// its left side bearing from hmtx; that move is undone before comparing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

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

class CompositeOracle : public ReaderTest, public testing::WithParamInterface<const char*> {};

TEST_P(CompositeOracle, EveryCompositeGlyphMatchesFreeType) {
    const std::string path = GetParam();
    FreeTypeFace freetype(path);
    ASSERT_TRUE(freetype.ok()) << path;
    FontEntry* font = load_font(path.c_str());

    int composites = 0;
    for (unsigned g = 0; g < font->numGlyphs; ++g) {
        GlyphHeader header;
        SimpleGlyph simple;
        uint32_t start;
        if (read_glyph(font, static_cast<uint16_t>(g), header, simple, start) != GlyphKind::kComposite) continue;
        ++composites;
        GlyphPoints ours;
        ASSERT_TRUE(decode_glyph_points(font, static_cast<uint16_t>(g), ours)) << "glyph " << g;
        GlyphPoints theirs;
        ASSERT_TRUE(freetype.load(g, header.xMin - freetype.left_side_bearing(g), theirs)) << "glyph " << g;
        ASSERT_EQ(ours.contour_ends, theirs.contour_ends) << "glyph " << g;
        ASSERT_EQ(ours.x, theirs.x) << "glyph " << g;
        ASSERT_EQ(ours.y, theirs.y) << "glyph " << g;
        for (std::size_t i = 0; i < ours.flags.size(); ++i) {
            ASSERT_EQ(ours.flags[i] & 1, theirs.flags[i]) << "glyph " << g << " point " << i;
        }
    }
    EXPECT_GT(composites, 100) << path;
}

INSTANTIATE_TEST_SUITE_P(RealFonts, CompositeOracle,
                         testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
                                         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"));

}  // namespace
