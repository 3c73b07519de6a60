// The "ToUnicode" maps written for embedded fonts, and those of a form's
// fonts read back.
#include "pdf_edit/fonts/to_unicode.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// The round trip covers a single character, two characters, a character beyond U+FFFF, and an
// empty text on a code above 255. The second CMap checks a counting range, an array range whose
// second destination is two characters, a one-byte bfchar code, a reversed range that is dropped,
// and a pair inside a comment.
TEST(ToUnicode, WhatIsWrittenReadsBackAndRangesGiveEachCodeItsText) {
    const std::map<std::uint16_t, std::u32string> texts = {
        {1, U"a"}, {2, U"\u0646\u0627"}, {3, U"\U0001F600"}, {300, U""}};
    std::map<std::string, std::u32string> read = read_to_unicode(to_unicode_cmap(texts));
    EXPECT_EQ(read.size(), 4u);
    EXPECT_EQ(read[std::string("\0\x01", 2)], U"a");
    EXPECT_EQ(read[std::string("\0\x02", 2)], U"\u0646\u0627");
    EXPECT_EQ(read[std::string("\0\x03", 2)], U"\U0001F600");  // a surrogate pair
    EXPECT_EQ(read[std::string("\x01\x2C", 2)], U"");

    read = read_to_unicode(
        "% a comment <0005> <0041>\n"
        "2 beginbfrange\n<0010> <0012> <0061>\n<0020> <0021> [<0078> <00790301>]\nendbfrange\n"
        "1 beginbfchar\n<41> <0042>\nendbfchar\n"
        "1 beginbfrange\n<0030> <0020> <0061>\nendbfrange\n");
    // Three codes from the counting range, two from the array and one bfchar; the reversed range
    // adds none.
    EXPECT_EQ(read.size(), 6u);
    EXPECT_EQ(read[std::string("\0\x10", 2)], U"a");
    EXPECT_EQ(read[std::string("\0\x12", 2)], U"c");
    EXPECT_EQ(read[std::string("\0\x20", 2)], U"x");
    EXPECT_EQ(read[std::string("\0\x21", 2)], U"y\u0301");
    EXPECT_EQ(read["A"], U"B");  // a one-byte code
    EXPECT_FALSE(read.contains(std::string("\0\x05", 2))) << "inside a comment";
}

}  // namespace
}  // namespace sheafmill
