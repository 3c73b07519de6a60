// The order in which the runs of a line are drawn.
#include "pdf_edit/fonts/bidi_runs.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// The runs as "L:text" or "R:text" in the order they are drawn, with
// Hebrew letters written as capitals of the Latin ones (so "ABC" stands for
// three right-to-left letters in the line) and other characters beyond
// ASCII as "*".
std::string drawn(const std::u32string& line) {
    std::string out;
    for (const BidiRun& run : visual_runs(line)) {
        out += out.empty() ? "" : " ";
        out += run.right_to_left ? "R:" : "L:";
        for (char32_t c : line.substr(run.start, run.length)) {
            out += c >= 0x05D0 && c <= 0x05EA ? static_cast<char>('A' + (c - 0x05D0)) : c < 0x80 ? static_cast<char>(c) : '*';
        }
    }
    return out;
}

TEST(BidiRuns, RightToLeftRunsAreDrawnFromTheRightWithTheirDigitsLeftToRight) {
    struct Case {
        const char32_t* line;
        const char* runs;
    } cases[] = {
        {U"abc def", "L:abc def"},
        {U"\u05D0\u05D1 \u05D2", "R:AB C"},
        // In a left-to-right line the right-to-left words and the space and
        // digits between them make one run, whose digits stay in order.
        {U"abc \u05D0\u05D1 12 \u05D2 x", "L:abc  R: C L:12 R:AB  L: x"},
        // A line that starts with a right-to-left letter is drawn from the
        // right: its left-to-right words come first from the left.
        {U"\u05D0 abc \u05D1", "R: B L:abc R:A "},
        // A separator between digits, and a percent sign, go with them.
        {U"\u05D0 12.5%", "L:12.5% R:A "},
        // Marks go with their letter.
        {U"e\u0301\u05D0", "L:e* R:A"},
        {U"", ""},
        {U"  ", "L:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        EXPECT_EQ(drawn(c.line), c.runs);
    }
}

}  // namespace
}  // namespace sheafmill
