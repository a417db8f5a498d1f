// Pango's markup read through Pango (text/markup/markup.h): the text
// without its tags, each attribute over its bytes in Pango's values, and
// Pango's own word, where it is, for markup that is wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/markup/markup.h"

namespace {

using Kind = MarkupAttribute::Kind;

class Markup : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_markup_parser(error)) << error;
    }
};

// Each tag and attribute as Pango means it: convenience tags, a colour by
// name and by number, a font description taken apart, entities read.
TEST_F(Markup, GivesTheTextAndEachAttributeOverItsBytes) {
    MarkedText marked;
    std::string error;
    ASSERT_TRUE(parse_markup("<b>Ada</b> &amp; <span foreground='#cc0000' underline='double'>Bo</span>"
                             "<sup>2</sup><span font='Serif Italic 12'>x</span>",
                             marked, error))
        << error;
    EXPECT_EQ(marked.text, "Ada & Bo2x");
    const auto find = [&](Kind kind, uint32_t start) -> const MarkupAttribute* {
        for (const MarkupAttribute& a : marked.attributes) {
            if (a.kind == kind && a.start == start) return &a;
        }
        return nullptr;
    };
    const MarkupAttribute* bold = find(Kind::kWeight, 0);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->end, 3u);
    EXPECT_EQ(bold->integer, 700);
    const MarkupAttribute* red = find(Kind::kForeground, 6);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->end, 8u);
    EXPECT_EQ(red->red, 0xCCCC);
    EXPECT_EQ(red->green, 0);
    const MarkupAttribute* underline = find(Kind::kUnderline, 6);
    ASSERT_NE(underline, nullptr);
    EXPECT_EQ(underline->integer, 2);
    const MarkupAttribute* superscript = find(Kind::kFontScale, 8);
    ASSERT_NE(superscript, nullptr);  // <sup>: font_scale superscript
    EXPECT_EQ(superscript->integer, 1);
    const MarkupAttribute* family = find(Kind::kFamily, 9);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->text, "Serif");
    const MarkupAttribute* style = find(Kind::kStyle, 9);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->integer, 2);  // italic
    const MarkupAttribute* size = find(Kind::kSize, 9);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->integer, 12 * 1024);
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
    };
    for (const auto& c : cases) {
        MarkedText marked;
        std::string error;
        EXPECT_FALSE(parse_markup(c.markup, marked, error)) << c.markup;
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
    for (int i = 0; i < 1000000; ++i) many += "<u>y</u>";
    for (const std::string* markup : {&deep, &many}) {
        const auto start = std::chrono::steady_clock::now();
        MarkedText marked;
        std::string error;
        ASSERT_TRUE(parse_markup(*markup, marked, error)) << error;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_FALSE(marked.attributes.empty());
    }
}

// Markup longer than a piece Pango is given at once reads as one: each
// attribute over the bytes of the whole text, and a mistake told at its
// line and character in the whole.
TEST_F(Markup, ReadsALongMarkupAsOne) {
    std::string markup;
    for (int i = 0; i < 10000; ++i) markup += "<i>x</i>";
    markup += "<b>yz</b>";
    MarkedText marked;
    std::string error;
    ASSERT_TRUE(parse_markup(markup, marked, error)) << error;
    ASSERT_EQ(marked.text.size(), 10002u);
    ASSERT_FALSE(marked.attributes.empty());
    const MarkupAttribute& bold = marked.attributes.back();
    EXPECT_EQ(bold.kind, Kind::kWeight);
    EXPECT_EQ(bold.start, 10000u);
    EXPECT_EQ(bold.end, 10002u);
    EXPECT_FALSE(parse_markup(markup + "\n <q>", marked, error));
    EXPECT_NE(error.find("Unknown tag 'q' on line 2 char 5"), std::string::npos) << error;
    EXPECT_FALSE(parse_markup(markup + " <q>", marked, error));
    EXPECT_NE(error.find("line 1 char 80014"), std::string::npos) << error;
}

}  // namespace
