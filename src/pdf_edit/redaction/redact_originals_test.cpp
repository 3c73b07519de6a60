// The image or form that a region replaced by a scrubbed copy leaves the
// file, however the pages share the resources that name it, unless a page
// that is not redacted draws it: judged on the decoded file and on poppler's
// rendering, on each road an export takes.
#include "pdf_edit/redaction/redact_originals.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::stream_object;

// Repeats `row` `count` times; a 12-byte row taken 4 times gives the 48 bytes that a 12 × 4 image
// at 8 bits per gray sample needs.
std::string rows(const std::string& row, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += row;
    return out;
}

// Twelve gray columns by four rows; drawn over 120 × 40 points at (72, 680),
// a region over (70, 670)-(132, 730) covers the first six columns.
std::string gray_image(const std::string& row) {
    // The row text is the raw sample data, so it stays findable in the expanded file for as long
    // as the image is written.
    return stream_object("/Type /XObject /Subtype /Image /Width 12 /Height 4 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         rows(row, 4));
}

// Scales the unit square to 120 × 40 at (72, 680), which puts Im0 under the redaction region;
// draw_kept puts Im1 at (300, 300), well outside it.
const std::string draw_image = "q 120 0 0 40 72 680 cm /Im0 Do Q";
const std::string draw_kept = "q 120 0 0 40 300 300 cm /Im1 Do Q";
// Set at y 600, below the region's 670, so page 1's extracted text must still hold it after the
// redaction.
const std::string kept_text = " BT /F1 12 Tf 72 600 Td (Keptline) Tj ET";

// Two pages (objects 3 and 4, contents 6 and 7) under the page-tree root 2.
// The resources entries go where the case puts them; object 5 is free for
// shared resources, 8 is Helvetica, 9 the covered image (SECRETPIXELS rows),
// 10 a kept one (KEPTIMAGEROW rows), 11 on are extra.
struct TwoPages {
    // Text spliced into the root and page dictionaries, either a /Resources entry or nothing.
    std::string root_entries, first_entries, second_entries;
    std::string first_content, second_content;
    // Body of object 5; cases whose resources live elsewhere still need some object here, such as
    // "<< >>".
    std::string shared = "<< /Font << /F1 8 0 R >> /XObject << /Im0 9 0 R /Im1 10 0 R >> >>";
    // Appended after object 10, so they become objects 11, 12 and so on, in order.
    std::vector<std::string> extra{};
};

std::string two_page_pdf(const TwoPages& p) {
    // Listed in object-number order, so each body's position must match the numbers that the
    // references in the other bodies use.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] " + p.root_entries + " >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + p.first_entries + " >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R " + p.second_entries + " >>",
        p.shared,
        stream_object("", p.first_content),
        stream_object("", p.second_content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        gray_image("SECRETPIXELS"),
        gray_image("KEPTIMAGEROW"),
    };
    bodies.insert(bodies.end(), p.extra.begin(), p.extra.end());
    return testing::raw_pdf(bodies);
}

// qpdf_alone exports the parsed file directly, whole_source passes it through
// whole_source_on_fast_road first, and assembled builds the document from source "s" with
// assemble_document.
enum class ExportRoad { qpdf_alone, whole_source, assembled };

// Exports the document on the road, as the export command would.
std::string export_on(ExportRoad road, const std::string& pdf, const PdfEdits& edits, const fs::path& path) {
    // Starts as an error, so a road that no case sets reaches the error return below.
    Result<PdfDocument> document = std::unexpected(std::string("no road"));
    switch (road) {
        case ExportRoad::qpdf_alone:
            document = parse_pdf(testing::share(pdf));
            break;
        case ExportRoad::whole_source: {
            Result<PdfDocument> parsed = parse_pdf(testing::share(pdf));
            // A parse failure comes back as error text, which the caller's ASSERT_EQ against ""
            // then shows.
            if (!parsed) return parsed.error();
            document = whole_source_on_fast_road(std::move(*parsed), model_scope(edits));
            break;
        }
        case ExportRoad::assembled:
            document = assemble_document({{{"s", testing::share(pdf)}}, {{"s", 1, 0}, {"s", 2, 0}}},
                                         model_scope(edits));
            break;
    }
    if (!document) return document.error();
    Status exported = apply_edits(std::move(*document), edits, path.string());
    // An empty string means the export succeeded, so each call site compares the result with "".
    return exported ? "" : exported.error();
}

struct SharedCase {
    const char* what;
    TwoPages pages;
    // When true, the expanded output must still contain SECRETPIXELS; when false, it must not.
    bool second_draws_original;  // the covered original must then stay, for page 2
};

std::vector<SharedCase> shared_cases() {
    // Points a page, or the root, at the shared object 5.
    const std::string own = "/Resources 5 0 R";
    // The cases cover a dictionary shared directly, inherited, written into the root, or shared
    // one level down; page 2 drawing Im0 itself or through a form without resources; a form that
    // takes Im0 from the page's resources or from its own; and a soft-mask group reached through
    // "gs".
    return {
        {"one resources dictionary for both pages", {"", own, own, draw_image + kept_text, draw_kept}, false},
        {"resources inherited from the page tree", {own, "", "", draw_image + kept_text, draw_kept}, false},
        {"resources written into the page-tree root",
         {"/Resources << /Font << /F1 8 0 R >> /XObject << /Im0 9 0 R /Im1 10 0 R >> >>", "", "",
          draw_image + kept_text, draw_kept},
         false},
        {"an XObject dictionary shared by two resources dictionaries",
         {"", "/Resources << /Font << /F1 8 0 R >> /XObject 11 0 R >>", "/Resources << /XObject 11 0 R >>",
          draw_image + kept_text, draw_kept, "<< >>", {"<< /Im0 9 0 R /Im1 10 0 R >>"}},
         false},
        {"the other page draws the original too",
         {"", own, own, draw_image + kept_text, draw_kept + " q 120 0 0 40 300 500 cm /Im0 Do Q"},
         true},
        {"the other page draws the original through a form without resources",
         {"", own, own, draw_image + kept_text, draw_kept + " /Fm0 Do",
          "<< /Font << /F1 8 0 R >> /XObject << /Im0 9 0 R /Im1 10 0 R /Fm0 11 0 R >> >>",
          {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "q 120 0 0 40 300 500 cm /Im0 Do Q")}},
         true},
        {"a form without resources draws the image from the page's",
         {"", own, own, "/Fm0 Do" + kept_text, draw_kept,
          "<< /Font << /F1 8 0 R >> /XObject << /Im0 9 0 R /Im1 10 0 R /Fm0 11 0 R >> >>",
          {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", draw_image)}},
         false},
        {"a form with resources of its own, named by the shared dictionary",
         {"", own, own, "/Fm0 Do" + kept_text, draw_kept,
          "<< /Font << /F1 8 0 R >> /XObject << /Im1 10 0 R /Fm0 11 0 R >> >>",
          {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im0 9 0 R "
                         ">> >>",
                         draw_image)}},
         false},
        {"a soft mask's group set by a shared graphics state",
         {"", own, own, "q /GS0 gs 0 0 1 rg 60 660 200 80 re f Q" + kept_text, draw_kept,
          "<< /Font << /F1 8 0 R >> /XObject << /Im1 10 0 R >> /ExtGState << /GS0 11 0 R >> >>",
          {"<< /Type /ExtGState /SMask << /S /Luminosity /G 12 0 R >> >>",
           stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS "
                         "/DeviceGray >> /Resources << /Font << /F1 8 0 R >> >>",
                         "1 g BT /F1 12 Tf 72 700 Td (SECRETPIXELS) Tj ET")}},
         false},
    };
}

TEST(RedactSharedResources, TheReplacedOriginalLeavesUnlessAnotherPageDrawsIt) {
    PdfEdits edits;
    // The region (70, 670)-(132, 730) in page fractions: x 70/612 and width 62/612, with the top
    // edge flipped to (792 − 730)/792 because PDF y grows upward, and height 60/792.
    edits.redactions.push_back({1, 70.0 / 612, (792 - 730.0) / 792, 62.0 / 612, 60.0 / 792});
    for (const SharedCase& c : shared_cases()) {
        for (ExportRoad road : {ExportRoad::qpdf_alone, ExportRoad::whole_source, ExportRoad::assembled}) {
            SCOPED_TRACE(std::string(c.what) + ", road " + std::to_string(static_cast<int>(road)));
            // Built afresh for each road, so no export can change what a later road sees.
            const std::string pdf = two_page_pdf(c.pages);
            TempDir dir;
            const fs::path baseline = dir.path() / "baseline.pdf";
            const fs::path output = dir.path() / "redacted.pdf";
            // The unedited export serves as the reference, so any difference in the output comes
            // from the redaction alone.
            ASSERT_EQ(export_on(road, pdf, {}, baseline), "");
            ASSERT_EQ(export_on(road, pdf, edits, output), "");
            const std::string written = testing::read_file(output);
            EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;
            // Proves the plain export keeps the secret rows, so their absence below is due to the
            // redaction.
            ASSERT_GT(testing::occurrences(testing::expanded(baseline), "SECRETPIXELS"), 0u);

            const std::string expanded = testing::expanded(output);
            // Checks that the rows leave the file only when page 2 does not draw them, since a
            // shared dictionary would otherwise carry them into the output.
            EXPECT_EQ(testing::occurrences(expanded, "SECRETPIXELS") > 0, c.second_draws_original);
            // The kept image shares the same dictionary, so removing Im0 must not take Im1 with
            // it.
            EXPECT_GT(testing::occurrences(expanded, "KEPTIMAGEROW"), 0u);
            EXPECT_TRUE(testing::contains(testing::page_text(output, 1), "Keptline"));
            // Page 2 must render pixel for pixel the same, so a name it still draws was never
            // removed.
            const testing::GrayImage before = testing::render(dir, baseline, 2, "before");
            const testing::GrayImage after = testing::render(dir, output, 2, "after");
            EXPECT_EQ(before.pixels, after.pixels) << "page 2 is drawn differently";
        }
    }
}

}  // namespace
}  // namespace sheafmill
