// Redaction on real pages, judged by poppler and qpdf: no text is left in a
// region, every word outside the regions is still extracted where it was,
// the page renders as before outside the regions and black inside them, and
// the removed words are in no object of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::expanded;
using testing::GrayImage;
using testing::intersects;
using testing::occurrences;
using testing::render;
using testing::run_command;
using testing::same_place;
using testing::ShownRect;
using testing::TempDir;
using testing::text_in_area;
using testing::Word;
using testing::words_on_page;

// The pages' content streams in the expanded file, which qpdf marks.
std::string page_contents(const std::string& expanded_file) {
    const std::string marker = "%% Contents for page ";
    std::string contents;
    for (std::size_t at = expanded_file.find(marker); at != std::string::npos;
         at = expanded_file.find(marker, at + 1)) {
        contents += expanded_file.substr(at, expanded_file.find("endobj", at) - at);
    }
    return contents;
}

struct PageGeometry {
    double width = 0, height = 0;  // of the crop box, unrotated
    int rotate = 0;
};

PageGeometry geometry_of(const std::string& bytes, int page) {
    PageGeometry g;
    std::vector<std::string> sizes = testing::pdfinfo_sizes(bytes);
    std::vector<int> rotations = testing::pdfinfo_rotations(bytes);
    if (static_cast<int>(sizes.size()) < page || static_cast<int>(rotations.size()) < page) return g;
    std::sscanf(sizes[page - 1].c_str(), "%lf x %lf", &g.width, &g.height);
    g.rotate = ((rotations[page - 1] % 360) + 360) % 360;
    return g;
}

// The displayed rectangle as a region in fractions of the page as shown.
RegionEdit region_for(const ShownRect& r, const PageGeometry& g, std::uint32_t page) {
    const bool sideways = g.rotate == 90 || g.rotate == 270;
    const double W = sideways ? g.height : g.width, H = sideways ? g.width : g.height;
    return {page, r.x0 / W, r.y0 / H, (r.x1 - r.x0) / W, (r.y1 - r.y0) / H};
}

struct Chosen {
    Word word;
    bool unique_on_page;
    bool unique_in_file;  // its bytes stand exactly once in the expanded file, in page content
};

// Words of at least four bytes whose box touches no other word: named ones,
// else up to three spread over the page (those whose bytes can be found in
// the file first).
std::vector<Chosen> choose_words(const std::vector<Word>& words, const std::string& original_expanded,
                                 const std::vector<std::string>& named) {
    const std::string contents = page_contents(original_expanded);
    std::vector<Chosen> candidates;
    for (const Word& word : words) {
        if (word.text.size() < 4) continue;
        if (!named.empty() && std::ranges::find(named, word.text) == named.end()) continue;
        bool alone = std::ranges::none_of(
            words, [&](const Word& other) { return &other != &word && intersects(other.box, word.box); });
        if (!alone) continue;
        const auto same = std::ranges::count_if(words, [&](const Word& w) { return w.text == word.text; });
        const bool unique_in_file = same == 1 && word.text.size() >= 5 &&
                                    occurrences(original_expanded, word.text) == 1 &&
                                    occurrences(contents, word.text) == 1;
        candidates.push_back({word, same == 1, unique_in_file});
    }
    if (!named.empty()) return candidates;
    std::vector<Chosen> unique;
    std::ranges::copy_if(candidates, std::back_inserter(unique),
                         [](const Chosen& c) { return c.unique_in_file; });
    std::vector<Chosen>& pool = unique.size() >= 3 ? unique : candidates;
    std::vector<Chosen> chosen;
    if (pool.empty()) return chosen;
    std::vector<std::size_t> picks = {pool.size() / 4, pool.size() / 2, pool.size() * 3 / 4};
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    for (std::size_t i : picks) chosen.push_back(pool[i]);
    return chosen;
}

bool inside(const ShownRect& r, double x, double y, double margin) {
    return r.x0 - margin <= x && x <= r.x1 + margin && r.y0 - margin <= y && y <= r.y1 + margin;
}

struct CorpusPage {
    const char* file;
    int page;
    std::vector<std::string> words;  // to redact; empty: chosen on the page
    bool every_page = false;         // the same regions on every page of the file
    bool plain_text = true;          // the content holds the words' bytes (not glyph numbers)
};

class RedactCorpusPage : public ::testing::TestWithParam<CorpusPage> {};

TEST_P(RedactCorpusPage, RemovesTheWordsUnderTheRegionsOnly) {
    const CorpusPage c = GetParam();
    const fs::path source = fs::path(SHEAFMILL_CORPUS) / c.file;
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus file " << source;
    const std::string original = testing::read_file(source);
    const std::vector<Word> words = words_on_page(source, c.page);
    const std::vector<Chosen> chosen = choose_words(words, expanded(source), c.words);
    ASSERT_FALSE(chosen.empty()) << "no word to redact on page " << c.page;
    if (c.plain_text) {
        EXPECT_TRUE(std::ranges::any_of(chosen, [](const Chosen& ch) { return ch.unique_in_file; }))
            << "no chosen word can be looked for in the file";
    }
    const PageGeometry geometry = geometry_of(original, c.page);
    ASSERT_GT(geometry.width, 0);

    // One region over each chosen word, drawn as the page is shown.
    PdfEdits edits;
    const int pages = c.every_page ? testing::qpdf_page_count(original) : c.page;
    for (const Chosen& choice : chosen) {
        ASSERT_FALSE(text_in_area(source, c.page, choice.word.box).empty()) << choice.word.text;
        for (int page = c.every_page ? 1 : c.page; page <= pages; ++page) {
            edits.redactions.push_back(
                region_for(choice.word.box, geometry, static_cast<std::uint32_t>(page)));
        }
    }
    // Every export takes some kinds of annotation off, so the picture to
    // compare with is the file exported without regions.
    TempDir dir;
    const fs::path baseline = dir.path() / "baseline.pdf";
    const fs::path output = dir.path() / "redacted.pdf";
    ASSERT_EQ(testing::export_twice(original, edits, baseline, output), "");
    const std::string written = testing::read_file(output);
    EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;

    // Nothing left to extract in the regions, and the words are gone from the file.
    const std::vector<Word> after = words_on_page(output, c.page);
    const std::string after_expanded = expanded(output);
    for (const Chosen& choice : chosen) {
        EXPECT_EQ(text_in_area(output, c.page, choice.word.box), "") << choice.word.text;
        EXPECT_TRUE(std::ranges::none_of(after, [&](const Word& w) {
            return intersects(w.box, choice.word.box);
        })) << choice.word.text;
        if (choice.unique_on_page) {
            EXPECT_TRUE(std::ranges::none_of(after, [&](const Word& w) {
                return w.text == choice.word.text;
            })) << choice.word.text;
        }
        if (choice.unique_in_file) {
            EXPECT_EQ(occurrences(after_expanded, choice.word.text), 0u) << choice.word.text;
        }
    }

    // Every other word is still extracted, in its place.
    std::size_t kept = 0;
    for (const Word& word : words) {
        if (std::ranges::any_of(chosen, [&](const Chosen& ch) { return same_place(ch.word, word); }))
            continue;
        ++kept;
        EXPECT_TRUE(std::ranges::any_of(after, [&](const Word& w) { return same_place(w, word); }))
            << "lost " << word.text;
    }
    EXPECT_EQ(after.size(), kept);

    // The same picture outside the regions (their borders may differ by
    // anti-aliasing), black inside.
    const GrayImage before_image = render(dir, baseline, c.page, "before");
    const GrayImage after_image = render(dir, output, c.page, "after");
    ASSERT_GT(before_image.width, 0);
    ASSERT_EQ(before_image.width, after_image.width);
    ASSERT_EQ(before_image.height, after_image.height);
    std::size_t changed = 0, not_black = 0;
    int cx0 = 1 << 30, cy0 = 1 << 30, cx1 = -1, cy1 = -1;
    for (int y = 0; y < before_image.height; ++y) {
        for (int x = 0; x < before_image.width; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            auto near = [&](double margin) {
                return std::ranges::any_of(
                    chosen, [&](const Chosen& ch) { return inside(ch.word.box, cx, cy, margin); });
            };
            if (near(-1)) {
                if (after_image.at(x, y) > 8) ++not_black;
            } else if (!near(2) && before_image.at(x, y) != after_image.at(x, y)) {
                ++changed;
                cx0 = std::min(cx0, x), cy0 = std::min(cy0, y), cx1 = std::max(cx1, x),
                cy1 = std::max(cy1, y);
            }
        }
    }
    EXPECT_EQ(changed, 0u) << "changed between (" << cx0 << ", " << cy0 << ") and (" << cx1 << ", " << cy1
                           << ")";
    EXPECT_EQ(not_black, 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RedactCorpusPage,
                         ::testing::Values(CorpusPage{"tracemonkey.pdf", 1, {}},
                                           CorpusPage{"tracemonkey.pdf", 5, {}},
                                           CorpusPage{"ArabicCIDTrueType.pdf", 1, {}, false, false},
                                           CorpusPage{"arial_unicode_en_cidfont.pdf", 1, {}, false, false},
                                           CorpusPage{"cid_cff.pdf", 1, {}, false, false},
                                           CorpusPage{"hello_world_rotated.pdf", 1, {"world"}, true},
                                           CorpusPage{"annotations-rotated-90.pdf", 1, {}}),
                         [](const ::testing::TestParamInfo<CorpusPage>& info) {
                             return testing::file_page_name(info.param.file, info.param.page);
                         });

}  // namespace
}  // namespace sheafmill
