// Decoding simple glyphs and splitting them into contours.
#include <cmath>

#include "font/messages.h"
#include "reader_fixture.h"

namespace {

// Lets a test own what decode_glyph_outline returns, so a failed ASSERT that leaves the test early
// still releases the glyph.
struct GlyphDeleter {
    void operator()(GlyphEntry* glyph) const {
        if (glyph != nullptr) release_glyph_entry(glyph);
    }
};
using GlyphPtr = std::unique_ptr<GlyphEntry, GlyphDeleter>;

struct DecodedPoint {
    float x;
    float y;
    unsigned flags;
    // Floats are compared exactly. The tests pick coordinates and unitsPerEm whose quotients a
    // float holds without rounding, such as 1024 / 2048 = 0.5 or, with an em of 1, the plain
    // integers.
    bool operator==(const DecodedPoint& o) const { return x == o.x && y == o.y && flags == o.flags; }
};
std::ostream& operator<<(std::ostream& os, const DecodedPoint& p) {
    // Flags print in hex, as the tests write them; std::dec puts the stream back so that the next
    // point's numbers are not affected.
    return os << "(" << p.x << ", " << p.y << ", 0x" << std::hex << p.flags << std::dec << ")";
}
using Contours = std::vector<std::vector<DecodedPoint>>;

// Copies the outline into plain vectors that compare with one ==. It reads through `glyph`
// unchecked, so callers first ASSERT that there is one.
Contours contours_of(const GlyphEntry* glyph) {
    Contours out;
    for (int c = 0; c < glyph->numberOfContours; ++c) {
        const Contour& contour = glyph->contours[c];
        EXPECT_EQ(contour.mark, 0);
        out.emplace_back();
        for (unsigned j = 0; j < contour.point_count; ++j) {
            out.back().push_back({contour.x[j], contour.y[j], contour.flags[j]});
        }
    }
    return out;
}

class GlyfTest : public ReaderTest {
protected:
    // Decodes glyph `index` of a font holding `glyphs`, keeping the messages
    // the decoder noted.
    GlyphPtr decode(const std::vector<Bytes>& glyphs, uint16_t index = 0, unsigned unitsPerEm = 2048) {
        SimpleFont font;
        font.unitsPerEm = unitsPerEm;
        font.glyphs = glyphs;
        return decode_file(font.build(), index);
    }
    GlyphPtr decode_file(const Bytes& bytes, uint16_t index) {
        files.emplace_back(std::make_unique<TempFile>(bytes));
        FontEntry* font = load_font(files.back()->c_str());
        // The glyph is decoded before the messages are taken, so `printed` holds what this decode
        // noted. 'g' is only a marker that the first test finds again in glyph->character.
        GlyphPtr glyph(decode_glyph_outline(font, index, 'g'));
        printed = take_reader_messages(font);
        return glyph;
    }
    // Holds every file until the test ends, since the reader fetches a font's bytes on demand and
    // one test may decode several fonts.
    std::vector<std::unique_ptr<TempFile>> files;
    // Replaced by each decode, so a check on it speaks for the latest call only.
    std::string printed;
};

TEST_F(GlyfTest, ASquareInEmUnitsWithItsHeaderInFontUnits) {
    GlyphPtr glyph = decode({simple_glyph({{{0, 0}, {1024, 0}, {1024, 1024, false}, {0, 1024}}})});
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->numberOfContours, 1);
    // The bounds stay in font units (1024) while the points are divided by the em: 1024 / 2048 =
    // 0.5.
    EXPECT_EQ(glyph->xMin, 0);
    EXPECT_EQ(glyph->xMax, 1024);
    EXPECT_EQ(glyph->yMax, 1024);
    EXPECT_EQ(glyph->character, 'g');
    EXPECT_EQ(glyph->glyph_index, 0);
    EXPECT_EQ(contours_of(glyph.get()),
              (Contours{{{0, 0, 1}, {0.5f, 0, 1}, {0.5f, 0.5f, 0}, {0, 0.5f, 1}}}));
    EXPECT_EQ(printed, "");
}

TEST_F(GlyfTest, ContoursSplitAtTheirEndPoints) {
    // End points are inclusive indices into one run of points: 3, 6 and 7 here, giving contours of
    // 4, 3 and 1 points. With an em of 16, coordinate 2 becomes 0.125 and 6 becomes 0.375.
    GlyphPtr glyph = decode({simple_glyph({
        {{0, 0}, {8, 0}, {8, 8}, {0, 8}},
        {{2, 2}, {4, 2}, {2, 4, false}},
        {{6, 6}},
    })}, 0, 16);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(contours_of(glyph.get()),
              (Contours{{{0, 0, 1}, {0.5f, 0, 1}, {0.5f, 0.5f, 1}, {0, 0.5f, 1}},
                        {{0.125f, 0.125f, 1}, {0.25f, 0.125f, 1}, {0.125f, 0.25f, 0}},
                        {{0.375f, 0.375f, 1}}}));
}

TEST_F(GlyfTest, RepeatedFlagsAreCopiedWhole) {
    // 0x09 repeated 3 times: four on-curve points that each keep REPEAT_FLAG;
    // the byte after the count is the first x delta. 0xC1 keeps bits 6 and 7.
    RawGlyph raw{1};
    raw.endPtsOfContours = {4};
    raw.flags = {0x09, 0x03, 0xC1 | 0x30};
    // Four x deltas, then four y deltas: x runs 1, 3, 6, 10 and y runs -1, -3, -6, -10. The fifth
    // point has no bytes here, because bits 0x10 and 0x20 without the short bits mean "same as
    // before", so it repeats 10, -10.
    raw.coordinates = ByteWriter().i16(1).i16(2).i16(3).i16(4).i16(-1).i16(-2).i16(-3).i16(-4).data();
    GlyphPtr glyph = decode({raw_glyph(raw)}, 0, 1);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(contours_of(glyph.get()),
              (Contours{{{1, -1, 0x09}, {3, -3, 0x09}, {6, -6, 0x09}, {10, -10, 0x09}, {10, -10, 0xF1}}}));

    // A repeat count of 0 gives the one flag only.
    raw.endPtsOfContours = {1};
    raw.flags = {0x09, 0x00, 0x01};
    raw.coordinates = ByteWriter().i16(5).i16(6).i16(7).i16(8).data();
    glyph = decode({raw_glyph(raw)}, 0, 1);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(contours_of(glyph.get()), (Contours{{{5, 7, 0x09}, {11, 15, 0x01}}}));
}

TEST_F(GlyfTest, CoordinateDeltasFollowTheFlagBits) {
    RawGlyph raw{1};
    raw.endPtsOfContours = {4};
    // Bit 0x10 has two meanings for x, as 0x20 has for y. With the short bit (0x02 or 0x04) it is
    // the sign of a one-byte delta; without it, it says the coordinate is unchanged and takes no
    // bytes. So x runs 0, -5, 0, -200, -200 and y runs 0, -7, 2, -198, -199.
    raw.flags = {
        0x01 | 0x10 | 0x20,  // first point, both "same": stays at 0, 0
        0x01 | 0x02 | 0x04,  // short vectors, negative
        0x01 | 0x12 | 0x24,  // short vectors, positive
        0x01,                // two-byte deltas
        0x01 | 0x10 | 0x04,  // x same as before; y short negative
    };
    raw.coordinates = ByteWriter()
                          .u8(5).u8(5).i16(-200)              // x: -5, +5, -200
                          .u8(7).u8(9).u8(0xFF).u8(0x38).u8(1)  // y: -7, +9, -200, -1
                          .data();
    GlyphPtr glyph = decode({raw_glyph(raw)}, 0, 1);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(contours_of(glyph.get()),
              (Contours{{{0, 0, 0x31}, {-5, -7, 0x07}, {0, 2, 0x37}, {-200, -198, 0x01}, {-200, -199, 0x15}}}));
}

TEST_F(GlyfTest, TheRunningCoordinateWrapsAtSixteenBits) {
    RawGlyph raw{1};
    raw.endPtsOfContours = {1};
    raw.flags = {0x01, 0x01 | 0x12};
    // The second point adds a short +1 to 32767, which wraps to -32768 before the division by the
    // em: x goes from just under 16 to -16.
    raw.coordinates = ByteWriter().i16(32767).u8(1).i16(0).i16(0).data();
    GlyphPtr glyph = decode({raw_glyph(raw)}, 0, 2048);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->contours[0].x[0], 32767.0f / 2048.0f);
    EXPECT_EQ(glyph->contours[0].x[1], -32768.0f / 2048.0f);
}

TEST_F(GlyfTest, InstructionsAreSkippedWhateverTheirLength) {
    // 40000 does not fit in a signed 16-bit integer, where it would read as -25536, so the length
    // has to be taken as unsigned for the flags to be found behind the instructions.
    for (std::size_t length : {std::size_t{0}, std::size_t{40000}}) {
        RawGlyph raw{1};
        raw.endPtsOfContours = {0};
        raw.instructions = Bytes(length, 0xB0);
        raw.flags = {0x01};
        raw.coordinates = ByteWriter().i16(100).i16(300).data();
        GlyphPtr glyph = decode({raw_glyph(raw)}, 0, 100);
        ASSERT_TRUE(glyph) << length;
        EXPECT_EQ(contours_of(glyph.get()), (Contours{{{1, 3, 1}}})) << length;
    }
}

TEST_F(GlyfTest, AUnitsPerEmAboveInt16StaysPositive) {
    // Read as a signed 16-bit value, 50000 would be -15536 and turn the sign of x around;
    // unsigned, it gives -20000 / 50000 = -0.4.
    GlyphPtr glyph = decode({simple_glyph({{{-20000, 0}}})}, 0, 50000);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->contours[0].x[0], -0.4f);
}

TEST_F(GlyfTest, AZeroUnitsPerEmGivesInfinitiesAndNaN) {
    // The division is done in floating point, so an em of 0 does not trap: -3 / 0 is minus
    // infinity, 5 / 0 is infinity and 0 / 0 is NaN, which needs isnan because it equals nothing,
    // itself included.
    GlyphPtr glyph = decode({simple_glyph({{{-3, 0}, {3, 5}}})}, 0, 0);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->contours[0].x[0], -INFINITY);
    EXPECT_TRUE(std::isnan(glyph->contours[0].y[0]));
    EXPECT_EQ(glyph->contours[0].y[1], INFINITY);
}

TEST_F(GlyfTest, CompositeGlyphsAreReportedAndYieldNothing) {
    // A negative contour count marks a composite glyph. Unlike the malformed glyphs below, it
    // leaves a message.
    RawGlyph composite{-1};
    composite.flags = {0x00, 0x03, 0x00, 0x01};  // whatever follows is not read
    GlyphPtr glyph = decode({raw_glyph(composite)});
    EXPECT_FALSE(glyph);
    EXPECT_EQ(printed, "Can't handle multiple component glyphs\n");
}

TEST_F(GlyfTest, GlyphsWithoutAnOutlineYieldNothingSilently) {
    RawGlyph zero_contours{0};
    Bytes square = simple_glyph({{{0, 0}, {10, 10}}});
    EXPECT_FALSE(decode({raw_glyph(zero_contours)}));
    EXPECT_EQ(printed, "");
    // An empty glyph (the space) must not decode the glyph behind it.
    EXPECT_FALSE(decode({square, {}, square}, 1));
    EXPECT_EQ(printed, "");
    // The glyph behind the empty one decodes, so the failure at index 1 comes from its empty loca
    // range and not from the font.
    EXPECT_TRUE(decode({square, {}, square}, 2));
}

// Each of these is malformed in one way; all yield no glyph and print
// nothing.
TEST_F(GlyfTest, MalformedGlyphsYieldNothing) {
    auto base = [] {
        RawGlyph raw{2};
        raw.endPtsOfContours = {1, 2};
        raw.flags = {0x01, 0x01, 0x01};
        raw.coordinates = ByteWriter().i16(1).i16(2).i16(3).i16(4).i16(5).i16(6).data();
        return raw;
    };
    // The unchanged glyph must decode; otherwise the failures below would prove nothing about the
    // one field each case changes.
    ASSERT_TRUE(decode({raw_glyph(base())}));

    // The well-formed glyph with one field changed.
    auto with = [&](auto change) {
        RawGlyph raw = base();
        change(raw);
        return raw;
    };
    struct Case {
        const char* what;
        RawGlyph raw;
    };
    // The end points {1, 2} call for three points. The two repeat cases supply four and 257 flags,
    // running past the last point; equal end points would leave the second contour with no points.
    const Case cases[] = {
        {"equal end points", with([](RawGlyph& r) { r.endPtsOfContours = {1, 1}; })},
        {"decreasing end points", with([](RawGlyph& r) { r.endPtsOfContours = {2, 1}; })},
        // 65536 points, every flag there (256 flags, each repeated 255
        // times) and every coordinate the same as the one before: whole
        // but for a point count that does not fit in 16 bits.
        {"last end point 65535", with([](RawGlyph& r) {
             r.endPtsOfContours = {1, 65535};
             r.flags.clear();
             // 0x39 is on-curve, repeat and both "same" bits, so each pair stands for 256 points
             // and needs no coordinate bytes: 256 * 256 = 65536.
             for (int i = 0; i < 256; ++i) r.flags.insert(r.flags.end(), {0x39, 0xFF});
             r.coordinates.clear();
         })},
        {"repeat past the last point", with([](RawGlyph& r) { r.flags = {0x09, 0x03}; })},
        {"repeat of 255 near the end", with([](RawGlyph& r) { r.flags = {0x01, 0x09, 0xFF}; })},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decode({raw_glyph(c.raw)})) << c.what;
        EXPECT_EQ(printed, "") << c.what;
    }

    // Cut at every length short of the whole glyph, at the end of the file.
    Bytes whole = raw_glyph(base());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        GlyfAndLoca gl = glyf_and_loca({whole});  // loca claims the whole glyph
        Bytes bytes = FontBuilder()
                          .table("head", head_table(1000))
                          .table("maxp", maxp_table(1))
                          .table("loca", loca_table(gl.offsets, false))
                          .table("glyf", cut)
                          .build();
        // Takes off the padding that rounds the last table up to four bytes, so the file ends
        // exactly at the cut: a cut of 5 bytes loses 3, a cut of 8 loses none. Left in place, the
        // padding could stand in for the missing bytes. This relies on glyf being added last.
        bytes.resize(bytes.size() - (4 - cut.size() % 4) % 4);
        EXPECT_FALSE(decode_file(bytes, 0)) << "cut at " << length;
    }
}

TEST_F(GlyfTest, IndicesAndOffsetsOutsideTheTablesYieldNothing) {
    Bytes square = simple_glyph({{{0, 0}, {10, 10}}});
    EXPECT_FALSE(decode({square}, 1)) << "index equal to numGlyphs";

    // Offsets that go backwards.
    GlyfAndLoca gl = glyf_and_loca({square, square});
    // For squares of S bytes the offsets 0, S, 2S become 0, 2S, S. Glyph 0 gets a range longer
    // than its data, which is harmless, while glyph 1 would start at 2S and end at S.
    std::swap(gl.offsets[1], gl.offsets[2]);
    Bytes backwards = FontBuilder()
                          .table("head", head_table(1000))
                          .table("maxp", maxp_table(2))
                          .table("loca", loca_table(gl.offsets, false))
                          .table("glyf", gl.glyf)
                          .build();
    EXPECT_TRUE(decode_file(backwards, 0));
    EXPECT_FALSE(decode_file(backwards, 1));

    // A loca table that ends before the next offset of glyph 1.
    Bytes loca = loca_table(gl.offsets, false);
    // Short loca entries take two bytes each, so four bytes hold offsets 0 and 1. That is enough
    // for glyph 0, but the end of glyph 1 would be read from bytes 4 and 5, past the table.
    loca.resize(4);
    Bytes short_loca = FontBuilder()
                           .table("head", head_table(1000))
                           .table("maxp", maxp_table(2))
                           .table("glyf", gl.glyf)
                           .table("loca", loca)
                           .build();
    EXPECT_TRUE(decode_file(short_loca, 0));
    EXPECT_FALSE(decode_file(short_loca, 1));
    EXPECT_EQ(printed, "");
}

}  // namespace
