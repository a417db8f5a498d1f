// Text mode's outlines in font units: composite glyphs assembled from their
// components, hostile ones cheaply refused.
#include <chrono>

#include "reader_fixture.h"
#include "font/composite.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outline {
    std::vector<std::vector<std::pair<int, int>>> contours;
    bool operator==(const Outline& o) const { return contours == o.contours; }
};
std::ostream& operator<<(std::ostream& os, const Outline& o) {
    for (const auto& c : o.contours) {
        os << "[";
        for (const auto& p : c) os << "(" << p.first << "," << p.second << ")";
        os << "]";
    }
    return os;
}

Outline outline_of(const GlyphPoints& points) {
    Outline out;
    std::size_t start = 0;
    for (uint16_t end : points.contour_ends) {
        out.contours.emplace_back();
        for (std::size_t i = start; i <= end; ++i) out.contours.back().emplace_back(points.x[i], points.y[i]);
        start = end + 1u;
    }
    return out;
}

class CompositeTest : public ReaderTest {
protected:
    // A font holding `glyphs` (long loca, so that big fonts fit).
    FontEntry* load(const std::vector<Bytes>& glyphs) {
        SimpleFont recipe;
        recipe.long_loca = true;
        recipe.glyphs = glyphs;
        files.emplace_back(std::make_unique<TempFile>(recipe.build()));
        return load_font(files.back()->c_str());
    }
    bool decode(const std::vector<Bytes>& glyphs, uint16_t index, GlyphPoints& points) {
        return decode_glyph_points(load(glyphs), index, points);
    }
    std::vector<std::unique_ptr<TempFile>> files;
};

const Bytes kTriangle = simple_glyph({{{0, 0}, {100, 0}, {0, 50, false}}});
const Bytes kDot = simple_glyph({{{3, -3}}});

TEST_F(CompositeTest, ComponentsAreMovedScaledAndAppendedInOrder) {
    struct Case {
        const char* what;
        std::vector<ComponentRecord> components;
        Outline expected;
    } cases[] = {
        {"offsets", {{1, 10, 20}, {2, -5, 7}}, {{{{10, 20}, {110, 20}, {10, 70}}, {{-2, 4}}}}},
        // F2Dot14 0.5: products rounded half away from zero, as FT_MulFix does.
        {"uniform scale", {{2, 0, 0, true, {0x2000}}}, {{{{2, -2}}}}},
        {"x and y scale", {{1, 1, 1, true, {0x4000, -0x4000}}}, {{{{1, 1}, {101, 1}, {1, -49}}}}},
        // A 2x2 matrix: x' = a x + c y, y' = b x + d y (a, b, c, d as stored).
        {"2x2: a quarter turn", {{1, 0, 0, true, {0, 0x4000, -0x4000, 0}}}, {{{{0, 0}, {0, 100}, {-50, 0}}}}},
        // Anchors: point 1 of the outline so far meets point 0 of the dot.
        {"anchor points", {{1, 0, 0}, {2, 1, 0, false}}, {{{{0, 0}, {100, 0}, {0, 50}}, {{100, 0}}}}},
        // Offsets are not scaled by default; SCALED_COMPONENT_OFFSET does.
        {"offset kept unscaled", {{2, 10, 10, true, {0x2000}}}, {{{{12, 8}}}}},
        {"offset scaled", {{2, 10, 10, true, {0x2000}, 0x0800}}, {{{{7, 3}}}}},
    };
    for (const Case& c : cases) {
        GlyphPoints points;
        ASSERT_TRUE(decode({{}, kTriangle, kDot, composite_glyph(c.components)}, 3, points)) << c.what;
        EXPECT_EQ(outline_of(points), c.expected) << c.what;
    }

    // Nested: glyph 4 places glyph 3 (itself a composite) 1000 units right.
    GlyphPoints points;
    ASSERT_TRUE(decode({{}, kTriangle, kDot, composite_glyph({{1, 0, 0}, {2, 0, 10}}), composite_glyph({{3, 1000, 0}})},
                       4, points));
    EXPECT_EQ(outline_of(points), (Outline{{{{1000, 0}, {1100, 0}, {1000, 50}}, {{1003, 7}}}}));
    EXPECT_EQ(points.flags[2] & 1, 0) << "flags travel with their points";
}

TEST_F(CompositeTest, MalformedCompositesYieldNoOutline) {
    const Bytes cut = [] {
        Bytes g = composite_glyph({{1, 0, 0}});
        g.resize(g.size() - 1);
        return g;
    }();
    struct Case {
        const char* what;
        std::vector<Bytes> glyphs;
    } cases[] = {
        {"a glyph that names itself", {{}, composite_glyph({{1, 0, 0}})}},
        {"a cycle through two glyphs", {{}, composite_glyph({{2, 0, 0}}), composite_glyph({{1, 0, 0}})}},
        {"an anchor of the outline so far that does not exist", {{}, composite_glyph({{2, 0, 0}, {2, 1, 0, false}}), kDot}},
        {"an anchor of the component that does not exist", {{}, composite_glyph({{2, 0, 0}, {2, 0, 1, false}}), kDot}},
        {"a component beyond numGlyphs", {{}, composite_glyph({{7, 0, 0}})}},
        {"a component record cut short", {{}, cut, kDot}},
    };
    for (const Case& c : cases) {
        GlyphPoints points;
        EXPECT_FALSE(decode(c.glyphs, 1, points)) << c.what;
    }
}

// Hostile composites stay cheap: each is refused or decoded quickly. The
// glyph of 10,000 x 10,000 components must be refused when its points
// pass a glyph's limit, not once all 100,000,000 are placed: that would
// take seconds and gigabytes, so the time bound is what checks it.
TEST_F(CompositeTest, HostileCompositesAreCheap) {
    // 65,535 glyphs, each naming the next; the last one a dot.
    std::vector<Bytes> chain(65535);
    for (unsigned g = 0; g + 1 < chain.size(); ++g) chain[g] = composite_glyph({{g + 1, 1, 0}});
    chain.back() = kDot;
    // 10,000 components of one dot: 10,000 points, within the limits.
    std::vector<ComponentRecord> many(10000, ComponentRecord{1, 0, 1});
    // 10,000 components of a glyph of 10,000 components: too many points.
    const std::vector<Bytes> many_dots = {{}, kDot, composite_glyph(many)};
    std::vector<ComponentRecord> many_many(10000, ComponentRecord{2, 0, 0});

    struct Case {
        const char* what;
        std::vector<Bytes> glyphs;
        uint16_t index;
        bool decodes;
        std::size_t points;
    } cases[] = {
        {"a chain deeper than the limit", chain, 0, false, 0},
        {"a chain within the limit", chain, static_cast<uint16_t>(65535 - kMaxComponentDepth), true, 1},
        {"10,000 components", many_dots, 2, true, 10000},
        {"10,000 x 10,000 components", {{}, kDot, composite_glyph(many), composite_glyph(many_many)}, 3, false, 0},
    };
    for (const Case& c : cases) {
        GlyphPoints points;
        FontEntry* font = load(c.glyphs);
        const auto start = Clock::now();
        EXPECT_EQ(decode_glyph_points(font, c.index, points), c.decodes) << c.what;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5) << c.what;
        if (c.decodes) {
            EXPECT_EQ(points.x.size(), c.points) << c.what;
        }
    }
}

// One assembler for the whole run answers every glyph as a fresh decoding
// of that glyph alone does, whatever it was asked before: a glyph too deep
// below one asked first is whole when asked for itself, a shared component
// is placed wherever each glyph puts it, a cycle fails every glyph on it.
TEST_F(CompositeTest, ARunsAssemblerAnswersAsAFreshDecoding) {
    // Glyphs 1-30 a chain, each naming the next, glyph 30 the dot; 31 a
    // cycle with 32; 33 and 34 the chain's glyph 20 moved two ways.
    std::vector<Bytes> glyphs(35);
    for (unsigned g = 1; g < 30; ++g) glyphs[g] = composite_glyph({{g + 1, 1, 0}});
    glyphs[30] = kDot;
    glyphs[31] = composite_glyph({{32}});
    glyphs[32] = composite_glyph({{31}});
    glyphs[33] = composite_glyph({{20, 5, 5}, {30}});
    glyphs[34] = composite_glyph({{20, -5, 0}});
    FontEntry* font = load(glyphs);

    std::vector<uint16_t> ascending;
    for (uint16_t g = 0; g < 35; ++g) ascending.push_back(g);
    std::vector<uint16_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<uint16_t> interleaved;
    for (uint16_t g = 0; g < 35; ++g) interleaved.push_back(static_cast<uint16_t>((g * 11) % 35));
    for (const auto& order : {ascending, descending, interleaved}) {
        GlyphAssembler assembler(font);
        for (uint16_t g : order) {
            GlyphPoints alone;
            const bool whole = decode_glyph_points(font, g, alone);
            const GlyphPoints* points = assembler.outline(g);
            ASSERT_EQ(points != nullptr, whole) << "glyph " << g;
            if (whole) {
                EXPECT_EQ(outline_of(*points), outline_of(alone)) << "glyph " << g;
            }
        }
    }
    GlyphPoints points;
    EXPECT_TRUE(decode_glyph_points(font, 30 - kMaxComponentDepth, points));
    EXPECT_FALSE(decode_glyph_points(font, 29 - kMaxComponentDepth, points));
}

}  // namespace
