// The order, runs and break places of lines, as ICU's Unicode algorithms
// give them.
#include "pdf_edit/fonts/unicode_layout.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// The runs as "L:text" or "R:text" in the order they are drawn, each
// followed by its script, with Hebrew letters written as capitals of the
// Latin ones (so "ABC" stands for three right-to-left letters), Arabic
// letters as "a" and other characters beyond ASCII as "*".
std::string drawn(const std::u32string& line) {
    std::string out;
    for (const TextRun& run : visual_runs(line)) {
        out += out.empty() ? "" : " ";
        out += run.right_to_left ? "R:" : "L:";
        for (char32_t c : line.substr(run.start, run.length)) {
            out += c >= 0x05D0 && c <= 0x05EA ? static_cast<char>('A' + (c - 0x05D0))
                   : c >= 0x0621 && c <= 0x064A ? 'a'
                   : c < 0x80                   ? static_cast<char>(c)
                                                : '*';
        }
        out += "/" + run.script;
    }
    return out;
}

TEST(VisualRuns, RunsAreDrawnInTheBidiOrderEachInItsScript) {
    struct Case {
        const char32_t* line;
        const char* runs;
    } cases[] = {
        {U"abc def", "L:abc def/Latn"},
        {U"\u05D0\u05D1 \u05D2", "R:AB C/Hebr"},
        // Digits with the separators and terminators between and beside
        // them stay one number inside Hebrew text.
        {U"\u05D8\u05DC\u05E4\u05D5\u05DF 03-1234567", "L:03-1234567/Zyyy R:IMUFP /Hebr"},
        {U"\u05DE\u05E1\u05E4\u05E8 12.5% \u05D5-3", "L:3/Zyyy R: F-/Hebr L:12.5%/Zyyy R:ORUY /Hebr"},
        // After Arabic letters digits are Arabic numbers, which a hyphen
        // does not join, and a plus sign stays with the neutrals.
        {U"\u0647\u0627\u062A\u0641 03-1234567 +972", "L:972/Zyyy R: +/Arab L:1234567/Zyyy R:-/Arab L:03/Zyyy R:aaaa /Arab"},
        // Persian digits are numbers of their own, drawn left to right.
        {U"\u062A\u0644\u0641\u0646 \u06F0\u06F2\u06F1", "L:***/Zyyy R:aaaa /Arab"},
        // Left-to-right words inside a right-to-left line, and the other
        // way round.
        {U"\u05D0 abc \u05D1", "R:B/Hebr R: /Latn L:abc/Latn R:A /Hebr"},
        {U"abc \u05D0\u05D1 12 \u05D2 x", "L:abc /Latn R: C/Hebr L:12/Zyyy R:AB /Hebr L: /Zyyy L:x/Latn"},
        // Han, kana and Latin in one line are runs of their own; marks and
        // punctuation go with the script before them.
        {U"\u65E5\u672C\u306E\u30C6\u30FC\u30DE\u3002abc", "L:**/Hani L:*/Hira L:****/Kana L:abc/Latn"},
        {U"e\u0301\u05D0", "L:e*/Latn R:A/Hebr"},
        {U"", ""},
        {U"  ", "L:  /Zyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        EXPECT_EQ(drawn(c.line), c.runs);
    }
}

TEST(LineBreakPlaces, WordsOfScriptsWithoutSpacesAndClustersAreKeptWhole) {
    struct Case {
        const char32_t* text;
        const char* language;
        std::vector<std::size_t> places;
    } cases[] = {
        {U"one two  three", "en", {4, 9, 14}},
        // Thai words by the dictionary: ภาษา ไทย ไม่มี ช่อง ว่าง.
        {U"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E44\u0E21\u0E48\u0E21\u0E35\u0E0A\u0E48\u0E2D\u0E07\u0E27\u0E48\u0E32\u0E07",
         "th", {4, 7, 12, 16, 20}},
        // Between any two ideographs, but not before the full stop.
        {U"\u4E2D\u6587\u3002\u5B57", "zh", {1, 3, 4}},
        // A line break ends a line.
        {U"a\nb", "", {2, 3}},
        {U"", "", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.places));
        EXPECT_EQ(line_break_places(c.text, c.language), c.places);
    }
}

TEST(ClusterEnds, AVowelSignStaysWithItsConsonant) {
    EXPECT_EQ(cluster_ends(U"\u092E\u091C\u0915\u0942\u0930"), (std::vector<std::size_t>{1, 2, 4, 5}));
    EXPECT_EQ(cluster_ends(U"e\u0301\U0001F600"), (std::vector<std::size_t>{2, 3}));
}

}  // namespace
}  // namespace sheafmill
