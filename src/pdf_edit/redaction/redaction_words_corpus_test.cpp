// Redaction of single words on real pages, with regions drawn tightly over
// each word's box as poppler gives it, whether or not the box reaches into
// the lines around it: exactly those words go, every other word stays where
// it was, and nothing outside the regions looks different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::ShownRect;
using testing::same_place;
using testing::TempDir;
using testing::Word;

// Three words of at least three bytes, a quarter, half and three quarters
// through the page.
std::vector<Word> three_words(const std::vector<Word>& words) {
    std::vector<Word> candidates;
    std::ranges::copy_if(words, std::back_inserter(candidates), [](const Word& w) { return w.text.size() >= 3; });
    std::vector<Word> chosen;
    if (candidates.size() < 3) return candidates;
    for (std::size_t at : {candidates.size() / 4, candidates.size() / 2, candidates.size() * 3 / 4})
        chosen.push_back(candidates[at]);
    return chosen;
}

class RedactCorpusWords : public ::testing::TestWithParam<const char*> {};

TEST_P(RedactCorpusWords, TakesExactlyTheWordsUnderTheRegions) {
    const fs::path file = fs::path(SHEAFMILL_CORPUS) / GetParam();
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
    const std::string original = testing::read_file(file);
    double width = 0, height = 0;
    const std::vector<std::string> sizes = testing::pdfinfo_sizes(original);
    ASSERT_FALSE(sizes.empty());
    ASSERT_EQ(std::sscanf(sizes[0].c_str(), "%lf x %lf", &width, &height), 2);
    ASSERT_EQ(testing::pdfinfo_rotations(original).at(0) % 360, 0);

    // Every export takes some kinds of annotation off, so the words and the
    // picture to compare with are those of the file exported without regions.
    TempDir dir;
    const fs::path baseline = dir.path() / "baseline.pdf";
    const fs::path output = dir.path() / "redacted.pdf";
    ASSERT_EQ(testing::export_twice(original, {}, baseline, output), "");
    const std::vector<Word> before = testing::words_on_page(baseline, 1);
    const std::vector<Word> chosen = three_words(before);
    ASSERT_EQ(chosen.size(), 3u);
    PdfEdits edits;
    for (const Word& word : chosen) {
        const ShownRect& b = word.box;
        edits.redactions.push_back({1, b.x0 / width, b.y0 / height, (b.x1 - b.x0) / width, (b.y1 - b.y0) / height});
    }
    ASSERT_EQ(testing::export_twice(original, edits, baseline, output), "");
    EXPECT_TRUE(testing::qpdf_check_clean(testing::read_file(output)));

    const std::vector<Word> after = testing::words_on_page(output, 1);
    for (const Word& word : chosen) {
        EXPECT_TRUE(std::ranges::none_of(after, [&](const Word& w) { return same_place(w, word); })) << word.text;
    }
    for (const Word& word : before) {
        if (std::ranges::any_of(chosen, [&](const Word& c) { return same_place(c, word); })) continue;
        EXPECT_TRUE(std::ranges::any_of(after, [&](const Word& w) { return same_place(w, word); }))
            << "lost " << word.text;
    }
    EXPECT_EQ(after.size() + chosen.size(), before.size());

    // The same picture outside the regions (their borders may differ by
    // anti-aliasing), black inside.
    const testing::GrayImage before_image = testing::render(dir, baseline, 1, "before");
    const testing::GrayImage after_image = testing::render(dir, output, 1, "after");
    ASSERT_GT(before_image.width, 0);
    ASSERT_EQ(before_image.width, after_image.width);
    ASSERT_EQ(before_image.height, after_image.height);
    std::vector<ShownRect> areas;
    for (const Word& word : chosen) areas.push_back(word.box);
    const testing::RenderChange change = testing::render_change(before_image, after_image, areas);
    EXPECT_EQ(change.changed_outside, 0u);
    EXPECT_EQ(change.not_black_inside, 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RedactCorpusWords,
                         ::testing::Values("tracemonkey.pdf", "ArabicCIDTrueType.pdf", "arial_unicode_en_cidfont.pdf",
                                           "alphatrans.pdf", "issue1002.pdf", "ZapfDingbats.pdf", "cid_cff.pdf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return testing::file_page_name(info.param, 1);
                         });

}  // namespace
}  // namespace sheafmill
