/*
 * Tests each path check on real files in a scratch folder, along with the allowlist and the
 * helpers the checks lean on. The tests for validate_pdf_path also show the order of its steps:
 * the extension of the name as received, then the file kind, the size, the extension of the
 * canonical path, and last the header. Each refusal is matched by its exact message. The tests pin
 * down which messages name the path as received and which name the canonical path. Tests that need
 * permission bits to bite skip themselves when they cannot give up the root user id.
 */
#include "commands/path_guard.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "commands/system_error.hpp"
#include "commands/testing/test_files.hpp"

namespace sheafmill {
namespace {

// Tests use the folder's write, make_dir, make_link, write_sparse and path helpers and its dir_
// member. Relative names resolve inside that folder, as the expected canonical paths show: write
// answers the canonical path of the file it made.
class PathGuard : public testing_files::ScratchFolder {};
using testing_files::Unprivileged;

// Only the first four bytes matter to check_pdf_header. The rest makes the fixture look like the
// start of a real document.
const std::string kPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n";

TEST(PathExtension, FollowsTheFinalName) {
    // Trace for "dir/x.pdf//./": final_name drops the trailing slash and then passes over the "."
    // component. It drops the "//" and stops on "x.pdf", so the extension is "pdf". For "...", the
    // last dot is at index 2, not 0, so the text after it is the empty extension.
    const struct {
        const char* path;
        std::optional<std::string_view> extension;
    } cases[] = {
        {"report.pdf", "pdf"},
        {"Report.PDF", "PDF"},
        {"/a/b/report.pdf.txt", "txt"},
        {"archive.tar.gz", "gz"},
        {"report.", ""},
        {"...", ""},
        {"dir.pdf/report", std::nullopt},
        {".pdf", std::nullopt},
        {"dir/.pdf", std::nullopt},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {".", std::nullopt},
        {"a/.", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"plain", std::nullopt},
        {"dir/x.pdf/", "pdf"},
        {"dir/x.pdf/.", "pdf"},
        {"dir/x.pdf//./", "pdf"},
    };
    // Each case compares two optionals, so a missing extension and an empty one are told apart.
    for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
}

// Only the letter case may differ. "pdfx" and "pd" fail because the lengths must match first.
TEST(PathExtension, ComparesIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(has_extension("a.PdF", "pdf"));
    EXPECT_FALSE(has_extension("a.pdfx", "pdf"));
    EXPECT_FALSE(has_extension("a.pd", "pdf"));
}

// The number after "os error" is the Linux errno value. The text before it is the system's message
// for that value.
TEST(SystemErrorText, IsTheMessageAndTheNumber) {
    EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

// Whole-file reads around the sizes where the reader's loop turns: the size
// the metadata announces, one read more, and a file whose metadata announces
// nothing although it has bytes.
TEST_F(PathGuard, ReadWholeFileGivesEveryByte) {
    for (std::size_t size : {0, 1, 4095, 65535, 65536, 65537, 300001}) {
        std::string content(size, '\0');
        // Every byte comes from its index. The i*7 part alone repeats every 256 bytes, and adding
        // i/251 shifts it, so a chunk copied to the wrong offset compares unequal.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
        Result<std::string> read = read_whole_file(write("f" + std::to_string(size), content));
        ASSERT_TRUE(read) << size << ": " << read.error();
        EXPECT_EQ(*read, content) << size;
    }
    Result<std::string> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status) << status.error();
    // Only the presence of a known field is checked, since the file's content changes from run to
    // run.
    EXPECT_NE(status->find("Name:"), std::string::npos);
    // The reader's error carries no path. Callers such as read_pdf_file add the path themselves.
    EXPECT_EQ(read_whole_file(path("absent")).error(), "No such file or directory (os error 2)");
}

TEST_F(PathGuard, AcceptsPdfNamesInAnyLetterCase) {
    for (const char* name : {"Report.PDF", "report.Pdf", "plain.pdf"}) {
        const std::string p = write(name, kPdf);
        auto canonical = validate_pdf_path(p);
        ASSERT_TRUE(canonical.has_value()) << name << ": " << canonical.error();
        // The canonical path equals the one write returned, so no spelling of case or link changes
        // it.
        EXPECT_EQ(*canonical, p);
    }
}

// The extension is checked before the file is looked at. So "" and "missing.txt" get the extension
// message, not "Not a file". ".pdf" counts as a name without an extension because its only dot is
// its first character.
TEST_F(PathGuard, RefusesOtherExtensionsBeforeLookingAtTheFile) {
    write("report.pdf.txt", kPdf);
    write(".pdf", kPdf);
    write("report.", kPdf);
    write("report", kPdf);
    for (const char* p : {"report.pdf.txt", ".pdf", "report.", "report", "", "missing.txt"}) {
        auto result = validate_pdf_path(p);
        ASSERT_FALSE(result.has_value()) << p;
        EXPECT_EQ(result.error(), "Only .pdf files can be opened") << p;
    }
}

// stat follows links, so a dangling link fails like a missing file. "./x.pdf/" still has the
// extension pdf because the trailing slash is not a name, and it fails as a directory. The message
// repeats each path exactly as passed.
TEST_F(PathGuard, NamesWhatIsNotARegularFileAsReceived) {
    make_dir("x.pdf");
    make_link(path("nowhere.pdf"), "dangling.pdf");
    for (std::string p : {std::string("missing.pdf"), path("missing.pdf"), std::string("x.pdf"),
                          std::string("./x.pdf/"), std::string("dangling.pdf"), path("no/dir/a.pdf")}) {
        auto result = validate_pdf_path(p);
        ASSERT_FALSE(result.has_value()) << p;
        EXPECT_EQ(result.error(), "Not a file: " + p);
    }
}

// The size limit is inclusive. The check is "greater than MAX_PDF_BYTES", so exactly 536870912
// bytes passes and 536870913 is refused.
TEST_F(PathGuard, AcceptsTheLargestSizeAndRefusesOneByteMore) {
    auto largest = validate_pdf_path(write_sparse("largest.pdf", kPdf, 536870912));
    EXPECT_TRUE(largest.has_value()) << largest.error();

    const std::string over = write_sparse("over.pdf", kPdf, 536870913);
    auto result = validate_pdf_path(over);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "PDF too large (536870913 bytes; max 536870912 bytes)");
}

// The header is compared byte for byte at offset 0. A lower-case magic, a leading space, other
// leading bytes or a leading NUL all fail, and so does a file of only three bytes.
TEST_F(PathGuard, LooksOnlyAtTheFirstFourBytes) {
    const struct {
        std::string content;
        bool accepted;
    } cases[] = {
        {"%PDF", true},
        {"%PDF-", true},
        {"%PDFx garbage", true},
        {kPdf, true},
        {"%PD", false},
        {"", false},
        {"%pdf-1.4\n", false},
        {" %PDF-1.4\n", false},
        {"\xEF\xBB\xBF%PDF-1.4\n", false},
        {std::string("\0%PDF-1.4", 9), false},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string p = write("case" + std::to_string(i++) + ".pdf", c.content);
        auto result = validate_pdf_path(p);
        EXPECT_EQ(result.has_value(), c.accepted) << c.content;
        // The message is checked only where the refusal was expected, so an unexpected acceptance
        // is reported once, by the line above.
        if (!c.accepted && !result) {
            EXPECT_EQ(result.error(), "File does not look like a PDF");
        }
    }
}

// realpath turns every spelling into the same canonical path. This covers "..", a doubled slash, a
// link to the file, and a link to its directory.
TEST_F(PathGuard, ResolvesLinksAndRelativePathsToOneCanonicalPath) {
    const std::string real = write("real.pdf", kPdf);
    make_dir("sub");
    make_link(real, "sub/link.pdf");
    make_link(path("sub"), "sublink");
    for (std::string p : {std::string("real.pdf"), std::string("./sub/../real.pdf"), path("sub/link.pdf"),
                          std::string("sublink/link.pdf"), std::string("sub//link.pdf")}) {
        auto canonical = validate_pdf_path(p);
        ASSERT_TRUE(canonical.has_value()) << p << ": " << canonical.error();
        EXPECT_EQ(*canonical, real) << p;
    }
}

// "a.pdf" passes the first extension check, and is_regular_file follows the link to a regular
// file. Its canonical path ends in ".txt", so the second extension check refuses it.
TEST_F(PathGuard, RefusesALinkWithAPdfNameToAnotherKindOfFile) {
    make_link(write("b.txt", kPdf), "a.pdf");
    auto result = validate_pdf_path("a.pdf");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Only .pdf files can be opened");
}

TEST_F(PathGuard, HeaderMessagesNameTheCanonicalPath) {
    // Through a link, so that the path received and the canonical one differ.
    const std::string real = write("real.pdf", "GIF89a");
    make_link(real, "link.pdf");
    auto result = validate_pdf_path("link.pdf");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "File does not look like a PDF");

    write("locked.pdf", kPdf);
    make_link(path("locked.pdf"), "locked-link.pdf");
    // With mode 0, only a non-root user is refused the open. The folder keeps search permission so
    // that stat and realpath can still reach the file.
    ASSERT_EQ(::chmod(path("locked.pdf").c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    // Permission bits do not stop the root user, so the rest of the test needs a different user
    // id.
    Unprivileged unprivileged;
    if (unprivileged.failed()) GTEST_SKIP() << "cannot leave the root user id";
    result = validate_pdf_path("locked-link.pdf");
    ASSERT_FALSE(result.has_value());
    // The message names the canonical file, not "locked-link.pdf", because check_pdf_header
    // receives the canonical path.
    EXPECT_EQ(result.error(), "Failed to open " + path("locked.pdf") + ": Permission denied (os error 13)");
}

TEST_F(PathGuard, CheckPdfHeaderReportsOpenAndReadFailures) {
    auto missing = check_pdf_header(path("missing.pdf"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              "Failed to open " + path("missing.pdf") + ": No such file or directory (os error 2)");

    // A directory opens for reading on Linux but cannot be read.
    const std::string folder = make_dir("folder.pdf");
    auto unreadable = check_pdf_header(folder);
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error(), "Failed to read " + folder + ": Is a directory (os error 21)");

    // Exactly four bytes is enough. The five-byte read returns four, which is not fewer than
    // PDF_MAGIC's size.
    EXPECT_TRUE(check_pdf_header(write("ok.pdf", "%PDF")).has_value());
}

// The error text repeats the path as received. Trace for "missing//./out.pdf": parent_path drops
// the "/." and both slashes, leaving "missing", which stat cannot find. "out.pdf" has an empty
// parent, so no directory is checked. "/sheafmill-export.pdf" has the parent "/". "taken.pdf/"
// keeps the extension pdf because its trailing slash is not a name.
TEST_F(PathGuard, ExportPathChecks) {
    make_dir("out");
    make_dir("taken.pdf");
    write("out/existing.pdf", kPdf);
    write("file.txt", "x");
    const struct {
        std::string path;
        std::string error;  // empty: the path comes back unchanged
    } cases[] = {
        {"out.pdf", ""},
        {"OUT.PDF", ""},
        {path("out/OUT.PDF"), ""},
        {"out/existing.pdf", ""},
        {"./out/../out/new.Pdf", ""},
        {"/sheafmill-export.pdf", ""},
        // A parent that exists passes whatever its kind; the write will tell.
        {"file.txt/new.pdf", ""},
        {"", "Export path must end with .pdf"},
        {"out.txt", "Export path must end with .pdf"},
        {"out", "Export path must end with .pdf"},
        {".pdf", "Export path must end with .pdf"},
        {"out/report.pdf.bak", "Export path must end with .pdf"},
        {"taken.pdf", "Export path is a directory: taken.pdf"},
        {path("taken.pdf") + "/", "Export path is a directory: " + path("taken.pdf") + "/"},
        {"missing/out.pdf", "Directory does not exist: missing"},
        {path("missing/deeper/out.pdf"), "Directory does not exist: " + path("missing/deeper")},
        {"missing//./out.pdf", "Directory does not exist: missing"},
    };
    for (const auto& c : cases) {
        auto result = validate_export_path(c.path);
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error();
            EXPECT_EQ(*result, c.path);
        } else {
            ASSERT_FALSE(result.has_value()) << c.path;
            EXPECT_EQ(result.error(), c.error) << c.path;
        }
    }
}

// Membership is plain string equality. Adding a path twice keeps one member, and no spelling other
// than the exact text matches.
TEST(PdfAllowlist, HoldsExactPathsOnce) {
    PdfAllowlist allowlist;
    EXPECT_EQ(allowlist.size(), 0u);
    EXPECT_FALSE(is_path_allowed(allowlist, "/docs/a.pdf"));

    allow_path(allowlist, "/docs/a.pdf");
    allow_path(allowlist, "/docs/a.pdf");
    allow_path(allowlist, "/docs/b.pdf");
    EXPECT_EQ(allowlist.size(), 2u);
    EXPECT_TRUE(is_path_allowed(allowlist, "/docs/a.pdf"));
    EXPECT_TRUE(is_path_allowed(allowlist, "/docs/b.pdf"));
    for (const char* other :
         {"/docs/A.pdf", "/docs/a.PDF", "/docs/a.pdf/", "/docs//a.pdf", "docs/a.pdf", ""}) {
        EXPECT_FALSE(is_path_allowed(allowlist, other)) << other;
    }
}

}  // namespace
}  // namespace sheafmill
