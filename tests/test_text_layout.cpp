// Text mode's layout on its own (text/layout/text_layout.h): lines stacked
// past what a place in font units holds are refused, and so is every line
// after, however far apart the line spacing and the fonts' metrics set
// them; never a place that wraps around to stand above the first line.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/standard_output.h"
#include "output/scene.h"
#include "text/faces/face_set.h"
#include "text/faces/text_face.h"
#include "text/layout/text_layout.h"

namespace {

TEST(TextLayout, ALineWhosePlaceCannotBeHeldIsRefused) {
    FaceChoice choice;
    choice.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::unique_ptr<TextFace> face;
    ASSERT_FALSE(TextFace::open(choice, face).has_value());
    FaceSet faces(*face, FallbackRequest{});
    // The tallest line metrics hold, of a line with a fallback font on it,
    // at the widest line spacing.
    LineMetrics tall;
    tall.ascender = INT32_MAX;
    tall.descender = INT32_MIN;
    tall.line_gap = INT32_MAX;
    tall.other_faces = true;
    for (const bool vertical : {false, true}) {
        // A vertical line steps by the first face's advance between lines
        // (here the farthest an advance holds).
        const double step = vertical ? static_cast<double>(INT32_MAX) * 1000
                                     : (static_cast<double>(INT32_MAX) * 2 + 1 + INT32_MAX) * 1000;
        const auto lines_held = static_cast<uint64_t>(kFarthestUnits / step);
        uint64_t begun = 0;
        bool refused = false;
        bool one_more = true;
        // The scene goes to standard output, which the test holds.
        testing::internal::CaptureStdout();
        {
            Scene scene(choice.path.c_str(), true);
            ParagraphSettings settings;
            settings.line_spacing = 1000;
            TextLayout layout(scene, faces, vertical, false, 0.0f, INT32_MAX,
                              paragraph_of(settings, face->scale(), 0.0f));
            while (begun <= lines_held + 1 && layout.begin_line(tall)) ++begun;
            refused = layout.line_refused();
            one_more = layout.begin_line(LineMetrics{});
            scene.finish();
        }
        standard_output::flush();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(begun, lines_held + 1) << vertical;  // the first line stands at 0
        EXPECT_TRUE(refused) << vertical;
        EXPECT_FALSE(one_more) << vertical << ": a line after a refused one was placed";
    }
}

}  // namespace
