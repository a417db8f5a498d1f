// A paragraph wrapped by the line shaper (text/shaping/line_shaper.h): the
// runs of its lines, cut from the paragraph shaped whole where HarfBuzz
// marks the cut safe, are glyph for glyph the runs shaped anew, in both
// directions, with kerning, ligatures and joining across the cuts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/faces/text_face.h"
#include "text/shaping/line_shaper.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Glyph {
    uint32_t glyph, cluster;
    int32_t x_advance, y_advance, x_offset, y_offset;
    bool operator==(const Glyph& o) const {
        return glyph == o.glyph && cluster == o.cluster && x_advance == o.x_advance && y_advance == o.y_advance &&
               x_offset == o.x_offset && y_offset == o.y_offset;
    }
};

std::vector<Glyph> copy_of(const ShapedGlyphs& glyphs) {
    std::vector<Glyph> copy;
    for (std::size_t g = 0; g < glyphs.length; ++g) {
        const ShapedGlyph s = glyphs[g];
        copy.push_back({s.glyph, s.cluster, s.x_advance, s.y_advance, s.x_offset, s.y_offset});
    }
    return copy;
}

TEST(LineShaper, WrappedRunsAreTheRunsShapedAnew) {
    FaceChoice choice;
    choice.path = kSans;
    std::unique_ptr<TextFace> face;
    ASSERT_FALSE(TextFace::open(choice, face).has_value());
    std::vector<hb_feature_t> features;
    RunProperties given;
    given.features = &features;
    FaceSet faces(*face, FallbackRequest{});
    // Texts of one script and direction, so that every run of them is
    // shaped so.
    const struct {
        std::string text;
        hb_direction_t direction;
        hb_script_t script;
    } texts[] = {
        // Kerning pairs on both sides of the breaks, and ligatures.
        {"AVAWAY To. Ta. Te. Yo. LT LV AV office affluent waffle fjord AVA TAT VAV WAW", HB_DIRECTION_LTR,
         HB_SCRIPT_LATIN},
        // Arabic joins across its breaks (the paragraph is every run's
        // context), right to left.
        {"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85 "
         "\xd9\x87\xd8\xb0\xd9\x87 \xd9\x81\xd9\x82\xd8\xb1\xd8\xa9 \xd8\xa8\xd8\xa7\xd9\x84\xd9\x84\xd8\xba\xd8\xa9 "
         "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9 \xd9\x88\xd8\xaa\xd9\x86\xd9\x83\xd8\xb3\xd8\xb1",
         HB_DIRECTION_RTL, HB_SCRIPT_ARABIC},
        // Hebrew with points.
        {"\xd7\xa9\xd6\xb8\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d \xd7\xa2\xd7\x95\xd6\xb9\xd7\x9c\xd6\xb8\xd7\x9d "
         "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d \xd7\x96\xd7\x94\xd7\x95 \xd7\x9e\xd7\xa9\xd7\xa4\xd7\x98",
         HB_DIRECTION_RTL, HB_SCRIPT_HEBREW},
    };
    const struct {
        double width;
        ParagraphSettings::Wrap wrap;
    } boxes[] = {{2, ParagraphSettings::Wrap::kWord},
                 {3.5, ParagraphSettings::Wrap::kCharacter},
                 {6, ParagraphSettings::Wrap::kWord}};
    ShapedText anew;
    for (const auto& t : texts) {
        const std::string& text = t.text;
        RunProperties properties = given;
        properties.direction = t.direction;
        properties.script = t.script;
        for (const auto& box : boxes) {
            ParagraphSettings settings;
            settings.width = box.width;
            settings.wrap = box.wrap;
            LineShaper shaper(faces, given, paragraph_of(settings, face->scale(), 0.0f));
            std::size_t lines = 0;
            std::size_t compared = 0;
            const LineResult result = shaper.shape(
                text, [&](const LineMetrics&) { ++lines; },
                [&](std::size_t start, std::size_t end, const ShapedGlyphs& glyphs, unsigned, int32_t) {
                    // A word broken inside ends in a hyphen, always shaped
                    // anew with it.
                    if (end < text.size() && text[end - 1] != ' ' && text[end] != ' ') return;
                    ++compared;
                    ASSERT_EQ(anew.shape(faces.face(0).harfbuzz(), text.data(), text.size(), start, end - start,
                                         properties),
                              ShapedText::Result::kShaped);
                    EXPECT_EQ(copy_of(glyphs), copy_of(anew.glyphs()))
                        << "bytes " << start << "-" << end << " at " << box.width << " em: " << text;
                });
            EXPECT_EQ(result, LineResult::kSet);
            EXPECT_GT(lines, 2u) << text << " at " << box.width << " em";
            EXPECT_GT(compared, 0u) << text << " at " << box.width << " em";
        }
    }
}

}  // namespace
