// Both roads of the export over every sample file and over documents whose
// redacted pages share what they draw: through qpdf's object model alone,
// and the fast road that writes untouched objects from the sources' bytes.
// They must give the same pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::vector<fs::path> openable_samples() {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(fs::path(SHEAFMILL_CORPUS), ignored)) {
        std::string name = entry.path().filename();
        if (entry.path().extension() != ".pdf" || name == "bad1.pdf" || name == "20-pages.pdf") continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every page drawn small, in grey, one image after the other.
std::string renders(const std::string& bytes) {
    TempDir dir;
    fs::path file = dir.write("in.pdf", bytes);
    CommandResult result = run_command("pdftoppm -r 18 -gray '" + file.string() + "' '" +
                                       (dir.path() / "page").string() + "' 2>&1");
    std::vector<fs::path> images;
    for (auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".pgm") images.push_back(entry.path());
    }
    std::sort(images.begin(), images.end());
    std::string out = result.output;
    for (const fs::path& image : images) out += read_file(image);
    return out;
}

std::string saved(Result<PdfDocument> document, const PdfEdits& edits) {
    if (!document) return "failed: " + document.error();
    TempDir dir;
    fs::path out = dir.path() / "out.pdf";
    Status written = apply_edits(std::move(*document), edits, out.string());
    if (!written) return "failed: " + written.error();
    return read_file(out);
}

// A text box and a highlight on page 1, a black-out on the last page.
PdfEdits some_edits(std::uint32_t pages) {
    PdfEdits edits;
    edits.textBoxes.push_back({1, 0.1, 0.1, 0.4, 0.05, "Fast road", 12, "#111827", "white"});
    edits.highlights.push_back({1, 0.1, 0.3, 0.5, 0.05, "yellow", {{0.1, 0.3, 0.5, 0.05}}});
    edits.redactions.push_back({pages, 0.0, 0.0, 1.0, 0.2});
    return edits;
}

struct Road {
    std::string name;
    std::vector<AssemblePageRef> pages;  // empty: the file exported whole
    PdfEdits edits;
};

// The one source exported on the road through qpdf alone and on the fast
// road, whole as the export command does it or assembled from the road's
// pages.
std::pair<std::string, std::string> saved_on_both_roads(const SourceBytes& bytes, const Road& road) {
    if (road.pages.empty()) {
        auto parsed = parse_pdf(bytes);
        if (!parsed) return {"failed: " + parsed.error(), "failed: no document for the fast road"};
        return {saved(parse_pdf(bytes), road.edits),
                saved(whole_source_on_fast_road(std::move(*parsed), model_scope(road.edits)), road.edits)};
    }
    AssembleInput input{{{"s", bytes}}, road.pages};
    return {saved(assemble_document(input, ModelScope::all()), road.edits),
            saved(assemble_document(input, model_scope(road.edits)), road.edits)};
}

void expect_same_pages(const std::string& qpdf_road, const std::string& fast_road) {
    ASSERT_EQ(qpdf_road.rfind("failed: ", 0) == 0, fast_road.rfind("failed: ", 0) == 0) << fast_road.substr(0, 200);
    if (qpdf_road.rfind("failed: ", 0) == 0) {
        EXPECT_EQ(fast_road, qpdf_road);
        return;
    }
    EXPECT_TRUE(qpdf_check_clean(fast_road)) << qpdf_check(fast_road).output;
    EXPECT_EQ(qpdf_page_count(fast_road), qpdf_page_count(qpdf_road));
    EXPECT_EQ(pdftotext(fast_road), pdftotext(qpdf_road));
    EXPECT_EQ(pdfinfo_rotations(fast_road), pdfinfo_rotations(qpdf_road));
    EXPECT_TRUE(renders(fast_road) == renders(qpdf_road)) << "the pages are drawn differently";
    EXPECT_EQ(fast_road.substr(0, 9), qpdf_road.substr(0, 9)) << "the version line";
    EXPECT_EQ(xref_kind_of(fast_road), xref_kind_of(qpdf_road));
}

TEST(FastRoad, GivesTheSamePagesAsTheRoadThroughQpdfForEverySample) {
    auto files = openable_samples();
    if (files.empty()) GTEST_SKIP() << "no sample files";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto bytes = share(read_file(file));
        auto count = count_pdf_pages(*bytes);
        ASSERT_TRUE(count) << count.error();
        std::vector<AssemblePageRef> reversed;
        for (std::uint32_t p = *count; p >= 1; --p) reversed.push_back({"s", p, p % 2 == 0 ? 90u : 0u});
        std::vector<AssemblePageRef> in_order;
        for (std::uint32_t p = 1; p <= *count; ++p) in_order.push_back({"s", p, 0});
        const Road roads[] = {
            {"whole", {}, {}},
            {"whole with edits", {}, some_edits(*count)},
            {"reversed and turned", reversed, {}},
            {"reassembled with edits", in_order, some_edits(*count)},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            auto [qpdf_road, fast_road] = saved_on_both_roads(bytes, road);
            expect_same_pages(qpdf_road, fast_road);
        }
    }
}

// Two pages that inherit one resources dictionary from their page-tree node
// and draw the same text, font, form and half-transparent image: "TOPSECRET"
// across the top (its widths, 1000 per glyph, are an array of their own),
// the form's "FORMSECRET" and the image below it, "BOTTOMKEPT" at the foot.
std::string pages_sharing_what_they_draw() {
    const std::string content =
        "BT /F1 20 Tf 20 260 Td (TOPSECRET) Tj ET /Fm1 Do q 100 0 0 20 150 205 cm /Im1 Do Q "
        "BT /F1 12 Tf 20 40 Td (BOTTOMKEPT) Tj ET";
    const std::string form = "BT /F1 10 Tf 20 215 Td (FORMSECRET) Tj ET";
    const std::string pixels = "\x80\x80\x80\x80";
    const std::string mask = "\xc0\xc0\xc0\xc0";
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string widths = "[";
    for (int code = 32; code <= 126; ++code) widths += " 1000";
    widths += " ]";
    return testing::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] /Resources 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "<< /Font << /F1 8 0 R >> /XObject << /Fm1 9 0 R /Im1 10 0 R >> >>",
        stream("", content),
        stream("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths 11 0 R "
        "/FontDescriptor 12 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 8 0 R >> >>", form),
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 13 0 R /BitsPerComponent 8 "
               "/SMask 14 0 R",
               pixels),
        widths,
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
        "/DeviceGray",
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", mask),
    });
}

std::vector<std::string> page_texts(const std::string& pdf) {
    std::vector<std::string> texts;
    std::string text = pdftotext(pdf);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\f', start), text.size());
        texts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

TEST(FastRoad, RedactsPagesThatShareFontsFormsAndImagesAsTheRoadThroughQpdf) {
    auto bytes = share(pages_sharing_what_they_draw());
    // A band over the form's text and the image, and a box over the fourth
    // glyph of "TOPSECRET" alone (with the font's own widths).
    PdfEdits edits;
    edits.redactions.push_back({1, 0.0, 0.2, 1.0, 40.0 / 300});
    edits.redactions.push_back({1, 0.27, 20.0 / 300, 0.06, 30.0 / 300});
    const Road roads[] = {
        {"whole", {}, edits},
        {"listed twice, redacted once", {{"s", 1, 0}, {"s", 2, 0}, {"s", 1, 0}}, edits},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto [qpdf_road, fast_road] = saved_on_both_roads(bytes, road);
        expect_same_pages(qpdf_road, fast_road);

        std::vector<std::string> texts = page_texts(fast_road);
        ASSERT_GE(texts.size(), road.pages.empty() ? 2u : 3u);
        EXPECT_FALSE(contains(texts[0], "FORMSECRET")) << texts[0];
        EXPECT_FALSE(contains(texts[0], "TOPSECRET")) << texts[0];
        EXPECT_TRUE(contains(texts[0], "TOP")) << texts[0];
        EXPECT_TRUE(contains(texts[0], "BOTTOMKEPT")) << texts[0];
        for (std::size_t other = 1; other < texts.size(); ++other) {
            EXPECT_TRUE(contains(texts[other], "FORMSECRET")) << texts[other];
            EXPECT_TRUE(contains(texts[other], "TOPSECRET")) << texts[other];
        }
        // The image under the band is black where redacted, grey elsewhere.
        const double image[4] = {160.0 / 300, 75.0 / 300, 240.0 / 300, 90.0 / 300};
        testing::Rgb redacted = testing::render_page(fast_road, 1, 72).mean(image[0], image[1], image[2], image[3]);
        testing::Rgb kept = testing::render_page(fast_road, 2, 72).mean(image[0], image[1], image[2], image[3]);
        EXPECT_TRUE(testing::near(redacted, {0, 0, 0})) << testing::describe(redacted);
        EXPECT_FALSE(testing::near(kept, {0, 0, 0}, 40)) << testing::describe(kept);
    }
}

TEST(FastRoad, MixesSourcesOfBothRoadsInOneAssembly) {
    fs::path folder(SHEAFMILL_CORPUS);
    if (!fs::exists(folder / "tracemonkey.pdf")) GTEST_SKIP() << "no sample files";
    // An encrypted and a repaired file go through qpdf alone; the others
    // are copied as bytes.
    std::vector<LoadedSource> sources;
    std::vector<AssemblePageRef> pages;
    for (const char* name : {"V4-aes.pdf", "tracemonkey.pdf", "bad-xref.pdf", "form_two_pages.pdf"}) {
        sources.push_back({name, share(read_file(folder / name))});
        pages.push_back({name, 1, 90});
        pages.push_back({"tracemonkey.pdf", 3, 0});
    }
    PdfEdits edits = some_edits(static_cast<std::uint32_t>(pages.size()));
    edits.forms.push_back({"Text1", "filled"});
    AssembleInput input{sources, pages};
    std::string qpdf_road = saved(assemble_document(input, ModelScope::all()), edits);
    std::string fast_road = saved(assemble_document(input, model_scope(edits)), edits);
    expect_same_pages(qpdf_road, fast_road);
    EXPECT_LT(fast_road.size(), qpdf_road.size() * 2);
}

}  // namespace
}  // namespace sheafmill
