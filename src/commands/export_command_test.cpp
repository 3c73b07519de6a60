// A source file that another program changes while the export reads it, at
// chosen points of the export: every answer is a clear error naming the
// file, or a file that qpdf's check passes and that shows the source's
// pages, and no temporary file is left beside the output.
#include "commands/export_command.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pdf_assemble/export_hook.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The change the hook makes, once, at its point.
ExportPoint change_point = ExportPoint::sources_opened;
// The hook runs this once. Moving it out and setting it to null before it is called leaves it
// empty, which the test later checks as proof that the point was reached.
std::function<void()> pending_change;

void change_at_point(ExportPoint point) {
    if (point != change_point || !pending_change) return;
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly on
    // the next line.
    auto change = std::move(pending_change);
    pending_change = nullptr;
    change();
}

// Pages of text, each drawn from a content stream made long with comments,
// so that the file spans many memory pages.
std::string long_source(int pages) {
    // The bodies refer to one another by index plus one: catalog 1, pages 2, font 3. Slot 1 is
    // filled once the kids are known.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        // Each page takes two numbers after the three fixed bodies: for i = 0 the page is 4 and
        // its content is 5, and for i = 1 they are 6 and 7.
        const int page = 4 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R "
                         ">> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        // The content is padded with comment lines up to at least 100000 bytes, so eight pages
        // give well over 800000 bytes.
        std::string content = "BT /F1 20 Tf 20 200 Td (Page " + std::to_string(i + 1) + " stays) Tj ET\n";
        while (content.size() < 100000) content += "% a comment that every reader passes over\n";
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return raw_pdf(bodies);
}

std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(ExportCommand, ASourceChangedWhileItIsReadGivesAnErrorOrACorrectFile) {
    TempDir dir;
    // Canonical, so the source path matches the canonical path the export checks against the
    // allowlist and puts into its "Failed to read" errors.
    const fs::path folder = fs::canonical(dir.path());
    const std::string source = (folder / "source.pdf").string();
    const std::string original = long_source(8);
    // The same length, other bytes: the text of every page, and one page's type.
    std::string rewritten = original;
    // "GONE!" has the same five bytes as "stays", and "/Type /Fake " the same twelve as "/Type
    // /Page ". The first match skips "/Type /Pages" and lands on the first page object.
    for (std::size_t at = 0; (at = rewritten.find("stays", at)) != std::string::npos;) rewritten.replace(at, 5, "GONE!");
    rewritten.replace(rewritten.find("/Type /Page "), 12, "/Type /Fake ");
    ASSERT_EQ(rewritten.size(), original.size());

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"truncated", [&] { fs::resize_file(source, original.size() / 3); }},
        {"truncated to nothing", [&] { fs::resize_file(source, 0); }},
        {"written over by a shorter file", [&] { dir.write("source.pdf", simple_pdf("Other", 2)); }},
        {"rewritten in place, same length",
         [&] {
             // Mode "r+b" writes over the existing bytes without truncating, so the size stays the
             // same while the content differs.
             FILE* file = std::fopen(source.c_str(), "r+b");
             std::fwrite(rewritten.data(), 1, rewritten.size(), file);
             std::fclose(file);
         }},
        {"replaced by another file", [&] {
             // The rename swaps in a new directory entry. The file the export already opened keeps
             // its old bytes.
             dir.write("new.pdf", simple_pdf("Other", 2));
             fs::rename(folder / "new.pdf", source);
         }},
    };
    struct Road {
        const char* name;
        std::vector<AssemblePageRef> pages;
        PdfEdits edits;
    };
    std::vector<Road> roads = {{"whole", {}, {}}, {"reversed", {}, {}}, {"redacted", {}, {}}};
    for (std::uint32_t n = 1; n <= 8; ++n) {
        roads[0].pages.push_back({"s", n, 0});
        roads[1].pages.insert(roads[1].pages.begin(), AssemblePageRef{"s", n, 0});
        roads[2].pages.push_back({"s", n, 0});
    }
    // A single redaction gives this road edits to apply, while its page list is the same as the
    // whole road's.
    roads[2].edits.redactions.push_back({3, 0.0, 0.0, 0.2, 0.2});

    set_export_hook(change_at_point);
    int failures = 0;
    int files = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        dir.write("source.pdf", original);
        PdfAllowlist allowlist;
        allow_path(allowlist, source);
        const ExportRequest request{{{"s", source}}, road.pages, road.edits, (folder / "out.pdf").string()};
        // A clean run first, with the hook installed but nothing pending. Its text is what every
        // later successful export must match.
        ASSERT_TRUE(export_document(allowlist, request));
        const std::string expected_text = pdftotext(read_file(folder / "out.pdf"));
        fs::remove(folder / "out.pdf");

        for (ExportPoint point : {ExportPoint::sources_opened, ExportPoint::sources_indexed, ExportPoint::writing,
                                  ExportPoint::before_replacing}) {
            for (const Change& change : changes) {
                SCOPED_TRACE(change.name);
                SCOPED_TRACE(static_cast<int>(point));
                // Each case starts from the unchanged source, since the previous change damaged or
                // replaced it.
                dir.write("source.pdf", original);
                change_point = point;
                pending_change = change.apply;
                Result<std::string> answer = export_document(allowlist, request);
                // A change still pending means the export never reached this point, so that case
                // tested nothing.
                EXPECT_FALSE(pending_change) << "the export passed the point";
                std::set<std::string> expected_entries = {"source.pdf"};
                if (answer) {
                    ++files;
                    const std::string written = read_file(folder / "out.pdf");
                    EXPECT_TRUE(qpdf_check_clean(written)) << qpdf_check(written).output;
                    EXPECT_EQ(pdftotext(written), expected_text);
                    expected_entries.insert("out.pdf");
                } else {
                    ++failures;
                    // Every failure must name the source with the read error that trouble_or
                    // prefers over any later parse or write error.
                    EXPECT_TRUE(answer.error().starts_with("Failed to read " + source + ": ")) << answer.error();
                }
                // Only the source and, on success, the output may be in the folder, so any
                // temporary file left behind fails here.
                EXPECT_EQ(entries_of(folder), expected_entries) << "no temporary file is left";
                fs::remove(folder / "out.pdf");
            }
        }
    }
    set_export_hook(nullptr);
    // Only a replaced file leaves the export reading the file it opened.
    EXPECT_EQ(files, 3 * 4);
    // 3 roads by 4 points by 5 changes make 60 runs. 12 of them succeed, one change per road and
    // point, and the other 48 must fail.
    EXPECT_EQ(failures, 3 * 4 * 4);
}

}  // namespace
}  // namespace sheafmill
