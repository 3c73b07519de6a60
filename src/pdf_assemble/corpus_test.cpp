// Real-world files from the sample folder, when this checkout has one.
#include <gtest/gtest.h>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

// The folder path is fixed at build time through SHEAFMILL_CORPUS and may not exist in a given
// checkout.
const std::filesystem::path kCorpus = SHEAFMILL_CORPUS;

std::vector<std::filesystem::path> openable_corpus_files() {
    std::vector<std::filesystem::path> files;
    // Passed so that a missing or unreadable folder gives an empty list instead of throwing.
    std::error_code ignored;
    for (auto& entry : std::filesystem::directory_iterator(kCorpus, ignored)) {
        if (entry.path().extension() != ".pdf") continue;
        std::string name = entry.path().filename();
        // Both cannot be opened, so they are left out here; the parser-failure test reads them by
        // name.
        if (name == "bad1.pdf" || name == "20-pages.pdf") continue;
        files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps traces and failures in the same order from run
    // to run.
    std::sort(files.begin(), files.end());
    return files;
}

class Corpus : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp skips the test body too, so every test of this fixture needs the
        // folder.
        if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no sample folder at " << kCorpus;
    }
};

TEST_F(Corpus, EveryOpenableFileIsWrittenCleanly) {
    auto files = openable_corpus_files();
    // Without this, a folder with no eligible PDFs would let the loop pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string original = read_file(file);
        auto document = parse_pdf(share(original));
        ASSERT_TRUE(document) << document.error();
        // Read before anything is stripped or written, so the output can be held to the source's
        // xref kind.
        XrefKind kind = document->xref_kind;
        strip_xref_stream_keys(*document->qpdf);
        auto bytes = write_pdf(*document);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_TRUE(qpdf_check_clean(*bytes)) << qpdf_check(*bytes).output;
        EXPECT_EQ(qpdf_page_count(*bytes), qpdf_page_count(original));
        EXPECT_EQ(xref_kind_of(*bytes), kind);
        // The header is '%PDF-', the version and a newline: for version 1.7 the first 5 + 3 + 1 =
        // 9 bytes must be '%PDF-1.7' and a newline.
        EXPECT_EQ(bytes->substr(0, 5 + document->qpdf->getPDFVersion().size() + 1),
                  "%PDF-" + document->qpdf->getPDFVersion() + "\n");
        EXPECT_EQ(pdftotext(*bytes), pdftotext(original));
    }
}

TEST_F(Corpus, EveryOpenableFileIsAssembledReversedAndTurned) {
    for (const auto& file : openable_corpus_files()) {
        SCOPED_TRACE(file.filename().string());
        std::string original = read_file(file);
        std::uint32_t pages = count_pdf_pages(original).value();
        std::vector<int> rotations = pdfinfo_rotations(original);
        // rotations is indexed by page number below, so it must hold exactly one entry per page.
        ASSERT_EQ(rotations.size(), pages);
        AssembleInput input{{{"src", share(original)}}, {}};
        std::vector<int> expected;
        // Pages go last to first, each turned 90 more degrees: a page at 270 is expected at (270 +
        // 90) % 360 = 0. The unsigned counter stops once it drops from 1 to 0.
        for (std::uint32_t page = pages; page >= 1; --page) {
            input.pages.push_back({"src", page, 90});
            expected.push_back((rotations[page - 1] + 90) % 360);
        }
        auto bytes = assemble_pdf(input);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_TRUE(qpdf_check_clean(*bytes)) << qpdf_check(*bytes).output;
        EXPECT_EQ(qpdf_page_count(*bytes), static_cast<int>(pages));
        EXPECT_EQ(pdfinfo_rotations(*bytes), expected);
    }
}

TEST_F(Corpus, TwoFilesAssembleTogether) {
    std::string paper = read_file(kCorpus / "tracemonkey.pdf");
    std::string form = read_file(kCorpus / "form_two_pages.pdf");
    // Each page entry is a source name, a 1-based page number and a rotation, so the output
    // interleaves both files in a new order.
    auto bytes = assemble_pdf({{{"paper", share(paper)}, {"form", share(form)}},
                               {{"form", 2, 0}, {"paper", 1, 180}, {"form", 1, 0}, {"paper", 14, 0}}});
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(qpdf_check_clean(*bytes)) << qpdf_check(*bytes).output;
    EXPECT_EQ(qpdf_page_count(*bytes), 4);
    std::string text = pdftotext(*bytes);
    // The phrase comes from the paper's text, so finding it shows that source's pages came through
    // with their text.
    EXPECT_TRUE(contains(text, "Trace-based Just-in-Time")) << text.substr(0, 400);
}

TEST_F(Corpus, AnEncryptedFileIsWrittenDecrypted) {
    std::string original = read_file(kCorpus / "V4-aes.pdf");
    auto document = parse_pdf(share(original));
    ASSERT_TRUE(document) << document.error();
    ASSERT_TRUE(document->qpdf->isEncrypted());
    auto bytes = write_pdf(*document);
    ASSERT_TRUE(bytes) << bytes.error();
    // Writing drops the encryption: no Encrypt key remains, and qpdf reports the file as not
    // encrypted.
    EXPECT_FALSE(contains(*bytes, "/Encrypt"));
    CommandResult check = qpdf_check(*bytes);
    EXPECT_TRUE(qpdf_check_clean(*bytes)) << check.output;
    EXPECT_TRUE(contains(check.output, "File is not encrypted")) << check.output;
    EXPECT_EQ(qpdf_page_count(*bytes), 30);
    std::string text = pdftotext(*bytes);
    EXPECT_EQ(text, pdftotext(original));
    EXPECT_GT(text.size(), 100u);

    auto assembled = assemble_pdf({{{"aes", share(original)}}, {{"aes", 2, 0}, {"aes", 1, 0}}});
    ASSERT_TRUE(assembled) << assembled.error();
    EXPECT_FALSE(contains(*assembled, "/Encrypt"));
    EXPECT_TRUE(qpdf_check_clean(*assembled)) << qpdf_check(*assembled).output;
    // Pages 1 and 2 in order should extract to the start of the whole document's text, as text is
    // extracted page by page in order.
    auto first_two = assemble_pdf({{{"aes", share(original)}}, {{"aes", 1, 0}, {"aes", 2, 0}}});
    ASSERT_TRUE(first_two) << first_two.error();
    std::string text_of_two = pdftotext(*first_two);
    EXPECT_GT(text_of_two.size(), 20u);
    EXPECT_TRUE(text.starts_with(text_of_two)) << text_of_two;
}

TEST_F(Corpus, FilesThatCannotBeOpenedFailWithTheParserMessage) {
    std::string locked = read_file(kCorpus / "20-pages.pdf");
    // The file needs a password; the page count names no source, while assembly names the failing
    // source by its given name.
    EXPECT_EQ(count_pdf_pages(locked).error(), "Failed to parse PDF: invalid password");
    EXPECT_EQ(assemble_pdf({{{"locked", share(locked)}}, {{"locked", 1, 0}}}).error(),
              "Failed to parse source 'locked': invalid password");

    std::string junk = read_file(kCorpus / "bad1.pdf");
    auto result = count_pdf_pages(junk);
    ASSERT_FALSE(result);
    // Only the prefix is fixed; the rest is the parser's own message for the junk file.
    EXPECT_TRUE(result.error().starts_with("Failed to parse PDF: ")) << result.error();
}

TEST_F(Corpus, ABrokenTableIsRecovered) {
    std::string original = read_file(kCorpus / "bad-xref.pdf");
    EXPECT_EQ(count_pdf_pages(original).value(), 1u);
    auto document = parse_pdf(share(original));
    ASSERT_TRUE(document);
    // The damaged table is recovered on reading, and the document still reports a classic table as
    // its kind.
    EXPECT_EQ(document->xref_kind, XrefKind::table);
    auto bytes = write_pdf(*document);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(qpdf_check_clean(*bytes)) << qpdf_check(*bytes).output;
    EXPECT_TRUE(contains(pdftotext(*bytes), "Potato"));
}

}  // namespace
}  // namespace sheafmill
