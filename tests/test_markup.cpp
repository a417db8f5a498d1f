// Pango's markup read through Pango (text/markup/markup.h): the text
// without its tags, the style of each stretch of it as Pango resolves it, and
// Pango's own word, where it is, for markup that is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/markup/markup.h"

namespace {

class Markup : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_markup_parser(error)) << error;
    }
};

// The style of each byte as Pango resolves it: convenience tags, a colour
// by name and by number, a font description over the fields it sets, a
// relative size times the size around it, points and pixels against the
// em's points, entities read.
TEST_F(Markup, GivesTheTextAndTheStyleOfEachStretch) {
    MarkedText marked;
    std::string error;
    ASSERT_TRUE(parse_markup("<b>Ada</b> &amp; <span foreground='#cc0000' underline='double'>Bo</span>"
                             "<sup>2</sup><span font='Serif Italic 24'>x<big>y</big></span>"
                             "<span size='x-large' rise='6pt' letter_spacing='3072'>z</span>"
                             "<span font='Mono 18px' fallback='false' lang='fa'>w</span>",
                             12, marked, error))
        << error;
    EXPECT_EQ(marked.text, "Ada & Bo2xyzw");
    const auto at = [&](uint32_t byte) -> const TextStyle& {
        std::size_t k = 0;
        while (k + 1 < marked.ranges.size() && marked.ranges[k + 1].start <= byte) ++k;
        return marked.styles.at(marked.ranges.at(k).style);
    };
    ASSERT_EQ(marked.ranges.front().start, 0u);
    EXPECT_EQ(at(0).weight, 700);
    EXPECT_TRUE(at(0).sets_face);
    EXPECT_EQ(at(3).weight, 400);
    EXPECT_EQ(marked.ranges[1].style, 0u);  // " & ": outside every tag
    EXPECT_TRUE(at(6).foreground.set);
    EXPECT_EQ(at(6).foreground.red, 0xCCCC);
    EXPECT_EQ(at(6).foreground.green, 0);
    EXPECT_EQ(at(6).underline, TextStyle::kDouble);
    EXPECT_FALSE(at(6).sets_face);
    EXPECT_EQ(at(8).font_scale, TextStyle::kSuperscript);
    EXPECT_EQ(at(8).relative_shift, TextStyle::kSuperscript);
    EXPECT_EQ(at(9).family, "Serif");
    EXPECT_EQ(at(9).style, 2);  // italic
    EXPECT_DOUBLE_EQ(at(9).size, 2.0);
    EXPECT_NEAR(at(10).size, 2.4, 1e-4);  // <big> in 24 points, in whole Pango units
    EXPECT_NEAR(at(11).size, 1.44, 1e-4);
    EXPECT_DOUBLE_EQ(at(11).rise, 0.5);
    EXPECT_DOUBLE_EQ(at(11).letter_spacing, 0.25);
    EXPECT_DOUBLE_EQ(at(12).size, 1.5);  // a pixel a point
    EXPECT_FALSE(at(12).fallback);
    EXPECT_EQ(at(12).language, "fa");
}

// Markup that is wrong: false, and Pango's line, its character counted
// from the start of the user's line.
TEST_F(Markup, RefusesWhatPangoRefusesSayingWhere) {
    const struct {
        const char* markup;
        const char* said;
    } cases[] = {
        {"<q>a</q>", "Unknown tag 'q' on line 1 char 4"},
        {"<span foo='1'>a</span>", "Attribute 'foo' is not allowed on the <span> tag"},
        {"<b>a</i>", "line 1 char 8"},
        {"a <span size='0'>b</span>", "Value of 'size' attribute"},
        {"<span size='1e30'>b</span>", "Value of 'size' attribute"},
        {"<span size='-3'>b</span>", "Value of 'size' attribute"},
        {"<span foreground='blurple'>x</span>", "Value of 'foreground' attribute"},
        {"a & b", "escape ampersand as &amp;"},
        {"one\ntwo <b>x", "line 2"},
        {"<b>x", "Error on line 1: Element \u201Cb\u201D is still open at the end"},
    };
    for (const auto& c : cases) {
        MarkedText marked;
        std::string error;
        EXPECT_FALSE(parse_markup(c.markup, 12, marked, error)) << c.markup;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.markup << ": " << error;
    }
}

// 100,000 spans nested, and a span for each of 1,000,000 characters: read
// in a time linear in the markup.
TEST_F(Markup, ReadsDeepAndManySpansInTime) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<span rise='1'>";
    deep += "x";
    for (int i = 0; i < 100000; ++i) deep += "</span>";
    std::string many;
    for (int i = 0; i < 1000000; ++i) many += "<u>y</u>z";
    for (const std::string* markup : {&deep, &many}) {
        const auto start = std::chrono::steady_clock::now();
        MarkedText marked;
        std::string error;
        ASSERT_TRUE(parse_markup(*markup, 12, marked, error)) << error;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0);
        ASSERT_FALSE(marked.ranges.empty());
        EXPECT_NE(marked.ranges[0].style, 0u);  // the rise, or the underline
        EXPECT_EQ(marked.ranges.size(), markup == &deep ? 1u : 2000000u);
    }
}

// Markup longer than a piece Pango is given at once reads as one: each
// attribute over the bytes of the whole text, and a mistake told at its
// line and character in the whole.
TEST_F(Markup, ReadsALongMarkupAsOne) {
    // Two pieces read one after the other, and a megabyte's sixteen read
    // by several readers at once.
    for (const int times : {10000, 130000}) {
        std::string markup;
        for (int i = 0; i < times; ++i) markup += i % 2 == 0 ? "<i>x</i>" : "<i>w</i>";
        markup += "<b>yz</b>";
        const auto letters = static_cast<uint32_t>(times);
        MarkedText marked;
        std::string error;
        ASSERT_TRUE(parse_markup(markup, 12, marked, error)) << error;
        ASSERT_EQ(marked.text.size(), letters + 2);
        EXPECT_EQ(marked.text.substr(letters - 2), "xwyz");
        ASSERT_EQ(marked.ranges.size(), 2u);  // the italics are one stretch, across the pieces
        EXPECT_EQ(marked.styles[marked.ranges[0].style].style, 2);
        const StyledRange& bold = marked.ranges.back();
        EXPECT_EQ(bold.start, letters);
        EXPECT_EQ(marked.styles[bold.style].weight, 700);
        EXPECT_EQ(marked.styles.size(), 3u);  // each style once: the text's own, italic, bold
        EXPECT_FALSE(parse_markup(markup + "\n <q>", 12, marked, error));
        EXPECT_NE(error.find("Unknown tag 'q' on line 2 char 5"), std::string::npos) << error;
        EXPECT_FALSE(parse_markup(markup + " <q>", 12, marked, error));
        EXPECT_NE(error.find("line 1 char " + std::to_string(8 * times + 14)), std::string::npos) << error;
        // A mistake in the middle: where it is in the whole.
        std::string wrong = markup;
        wrong.insert(wrong.size() / 2 / 8 * 8, "\n<q>");
        EXPECT_FALSE(parse_markup(wrong, 12, marked, error));
        EXPECT_NE(error.find("Unknown tag 'q' on line 2 char 4"), std::string::npos) << error;
    }
}

}  // namespace
