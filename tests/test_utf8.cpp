// Text mode's UTF-8 check: the offset of the first byte that does not begin
// a well-formed sequence, wherever it stands among runs of ASCII (which are
// passed over eight bytes at a time).
#include <gtest/gtest.h>

#include <string>

#include "text/input/utf8.h"

namespace {

TEST(Utf8, TheFirstBadByteIsFoundWhereverItStands) {
    const std::string ascii7 = "abcdefg";
    const std::string ascii8 = "abcdefgh";
    const std::string ascii16 = ascii8 + ascii8;
    struct Case {
        std::string text;
        std::size_t first_invalid;
    } cases[] = {
        {"", std::string::npos},
        {ascii16 + "xyz", std::string::npos},
        {ascii8 + "\xc3\xa9" + ascii16, std::string::npos},                 // é between ASCII runs
        {"\xe2\x82\xac" + ascii16 + "\xf0\x9f\x98\x80", std::string::npos},  // euro sign, an emoji
        {"\xff" + ascii16, 0},
        {ascii7 + "\xff" + ascii8, 7},  // the last byte of the first eight
        {ascii8 + "\xff", 8},           // the first byte after them
        {ascii16 + "ab\x80", 18},       // a continuation byte alone
        {ascii16 + "\xc3", 16},         // cut at the end
        {ascii8 + "\xe2\x82" + ascii8, 8},
        {ascii8 + "\xc0\xaf" + ascii8, 8},          // overlong
        {ascii8 + "\xed\xa0\x80" + ascii8, 8},      // a surrogate
        {ascii8 + "\xf4\x90\x80\x80" + ascii8, 8},  // above U+10FFFF
        {ascii8 + "\xc3\xa9" + ascii7 + "\xfe" + ascii8, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_invalid_utf8(c.text), c.first_invalid) << c.text;
    }
}

}  // namespace
