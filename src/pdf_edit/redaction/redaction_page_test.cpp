// A region over a whole page of the sample files: that page yields no text,
// every image it draws is one colour (no pixel of the original is left), and
// the other pages are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A corpus file, found under the SHEAFMILL_CORPUS directory, and the one-based page that one
// region covers whole.
struct WholePage {
    const char* file;
    int page;
};

// The object numbers of the images that poppler finds drawn on the page, one
// for each image and soft mask it lists (0 for an inline image).
std::vector<int> drawn_image_objects(const fs::path& pdf, int page) {
    // With -f and -l set to the same number, pdfimages lists only that page's images, one table
    // row for each image or mask it draws.
    const std::string list = testing::run_command("pdfimages -list -f " + std::to_string(page) + " -l " +
                                                  std::to_string(page) + " " + testing::quoted(pdf))
                                 .output;
    std::vector<int> objects;
    // Fits only data rows: the header and the rule under it don't start with digit columns. The
    // capture is the eleventh column, the object number.
    std::regex row(R"(^\s*\d+\s+\d+\s+\w+\s+\d+\s+\d+\s+\S+\s+\d+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\d+)");
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Rows are kept in listing order, duplicates included, so comparing sizes counts every
        // draw of an image and not just every distinct object.
        if (std::regex_search(line, m, row)) objects.push_back(std::stoi(m[1]));
    }
    return objects;
}

// Whether every pixel of the decoded image is the same, within what JPEG
// coding leaves of a flat colour.
bool one_colour(QPDFObjectHandle image) {
    // qpdf_dl_all decodes every filter, lossy DCT included, so the bytes are decoded samples and
    // not the coded stream.
    std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_all);
    const int width = image.getDict().getKey("/Width").getIntValueAsInt();
    const std::size_t pixels = static_cast<std::size_t>(width) * image.getDict().getKey("/Height").getIntValueAsInt();
    // A byte count that doesn't split evenly over the pixels can't be read as whole pixels, so
    // such an image, like an empty one, is judged not flat.
    if (pixels == 0 || data->getSize() % pixels != 0) return false;
    // For example, a 100 × 50 image of 15000 decoded bytes has 3 bytes per pixel.
    const std::size_t bytes_per_pixel = data->getSize() / pixels;
    const unsigned char* bytes = data->getBuffer();
    for (std::size_t i = 0; i < data->getSize(); ++i) {
        // i % bytes_per_pixel picks the same component of the first pixel, so every byte is
        // compared with its counterpart there; a difference of up to 2 is allowed for JPEG
        // ringing.
        if (std::abs(bytes[i] - bytes[i % bytes_per_pixel]) > 2) return false;
    }
    return true;
}

// What tells of a page besides its content: its thumbnail, its authoring
// program's private data, and the replacement texts of the structure
// elements of its marked content.
struct PageTellings {
    bool thumbnail = false;
    bool private_data = false;
    int replacement_texts = 0;
    // Defaulted equality lets one EXPECT_EQ compare all three fields; a value-initialised
    // PageTellings is what a page with nothing left should show.
    bool operator==(const PageTellings&) const = default;
};

PageTellings tellings(QPDF& qpdf, QPDFObjectHandle page) {
    // The thumbnail and private data only need to be present; replacement texts are counted below.
    PageTellings t{page.hasKey("/Thumb"), page.hasKey("/PieceInfo"), 0};
    // A missing key yields null, so a file without a structure tree gives a tree that is no
    // dictionary and returns early below.
    QPDFObjectHandle tree = qpdf.getRoot().getKey("/StructTreeRoot").getKey("/ParentTree");
    QPDFObjectHandle key = page.getKey("/StructParents");
    QPDFObjectHandle elements;
    // No parent tree, no integer /StructParents, no number-tree entry for it, or an entry that
    // isn't an array: each leaves the count at zero.
    if (!tree.isDictionary() || !key.isInteger() ||
        !QPDFNumberTreeObjectHelper(tree, qpdf, false).findObject(key.getIntValue(), elements) ||
        !elements.isArray()) {
        return t;
    }
    for (QPDFObjectHandle element : elements.getArrayAsVector()) {
        if (!element.isDictionary()) continue;
        // Each of the four keys adds one when present, so an element with both /Alt and
        // /ActualText adds 2.
        for (const char* text : {"/Alt", "/ActualText", "/E", "/AF"}) t.replacement_texts += element.hasKey(text);
    }
    return t;
}

class RedactWholePage : public ::testing::TestWithParam<WholePage> {};

TEST_P(RedactWholePage, LeavesNothingOfThePageAndTheOthersAlone) {
    const WholePage c = GetParam();
    const fs::path source = fs::path(SHEAFMILL_CORPUS) / c.file;
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus file " << source;
    const std::string original = testing::read_file(source);
    const int pages = testing::qpdf_page_count(original);
    // A page with neither text nor images would pass every check below without proving anything.
    ASSERT_FALSE(testing::without_blanks(testing::page_text(source, c.page)).empty() &&
                 drawn_image_objects(source, c.page).empty())
        << "nothing to redact on the page";

    TempDir dir;
    const fs::path baseline = dir.path() / "baseline.pdf";
    const fs::path output = dir.path() / "redacted.pdf";
    PdfEdits edits;
    // The region is in page fractions, origin 0 0 with width and height 1, so it covers the whole
    // page.
    edits.redactions.push_back({static_cast<std::uint32_t>(c.page), 0, 0, 1, 1});
    // Other pages are compared against the baseline export and not the source, since every export
    // changes some things on its own.
    ASSERT_EQ(testing::export_twice(original, edits, baseline, output), "");
    const std::string written = testing::read_file(output);
    EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;

    // Blanks are stripped so stray spaces left on the page don't count as text.
    EXPECT_EQ(testing::without_blanks(testing::page_text(output, c.page)), "");
    const testing::TracedPaths drawn = testing::traced_paths(output, c.page);
    // No point of any path still drawn may lie inside the page's own area.
    EXPECT_EQ(testing::points_inside(drawn.points, {drawn.page}).size(), 0u) << "of " << drawn.points.size();
    testing::Reparsed reparsed = testing::reparse(written);
    const std::vector<int> images = drawn_image_objects(output, c.page);
    // The images stay drawn as often as before; what must be gone is their content, checked next.
    EXPECT_EQ(images.size(), drawn_image_objects(source, c.page).size());
    // The set visits an image drawn more than once only once.
    for (int object : std::set<int>(images.begin(), images.end())) {
        QPDFObjectHandle image = reparsed->getObjectByID(object, 0);
        ASSERT_TRUE(image.isStream()) << object;
        EXPECT_TRUE(one_colour(image)) << "image " << object;
        // A mask could still carry the shape of the original, so it must be flat too.
        for (const char* mask : {"/SMask", "/Mask"}) {
            QPDFObjectHandle m = image.getDict().getKey(mask);
            if (m.isStream()) {
                EXPECT_TRUE(one_colour(m)) << mask << " of image " << object;
            }
        }
    }

    // Text of every other page is compared with the baseline, page by page.
    for (int page = 1; page <= pages; ++page) {
        if (page == c.page) continue;
        EXPECT_EQ(testing::page_text(output, page), testing::page_text(baseline, page)) << "page " << page;
    }
    testing::Reparsed before = testing::reparse(testing::read_file(baseline));
    for (int page = 1; page <= pages; ++page) {
        const PageTellings was = tellings(*before.qpdf, before.pages()[page - 1]);
        const PageTellings is = tellings(*reparsed.qpdf, reparsed.pages()[page - 1]);
        // The redacted page must lose its thumbnail, private data and every replacement text; each
        // other page keeps exactly what the baseline had.
        EXPECT_EQ(is, page == c.page ? PageTellings{} : was) << "page " << page;
    }
    // Only the neighbours are rendered and compared pixel for pixel; a neighbour past either end
    // of the document is skipped.
    for (int page : {c.page - 1, c.page + 1}) {
        if (page < 1 || page > pages) continue;
        const testing::GrayImage before = testing::render(dir, baseline, page, "before");
        const testing::GrayImage after = testing::render(dir, output, page, "after");
        EXPECT_EQ(before.pixels, after.pixels) << "page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RedactWholePage,
                         ::testing::Values(WholePage{"tracemonkey.pdf", 2}, WholePage{"tracemonkey.pdf", 11},
                                           WholePage{"tracemonkey.pdf", 13}, WholePage{"alphatrans.pdf", 1},
                                           WholePage{"boxes.pdf", 1}, WholePage{"issue1002.pdf", 1},
                                           WholePage{"cid_cff.pdf", 1}, WholePage{"ArabicCIDTrueType.pdf", 1},
                                           WholePage{"hello_world_rotated.pdf", 2}, WholePage{"11-pages.pdf", 3},
                                           WholePage{"annotation-highlight.pdf", 1}),
                         [](const ::testing::TestParamInfo<WholePage>& info) {
                             // Names each instance from its file and page.
                             return testing::file_page_name(info.param.file, info.param.page);
                         });

// A real file whose every page carries a thumbnail and private data: the
// page under the region loses both, the others keep theirs.
TEST(RedactWholePageOfAFileWithThumbnails, OnlyThatPageLosesThem) {
    const fs::path source = fs::path(SHEAFMILL_CORPUS) / "11-pages.pdf";
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus file " << source;
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    const std::string original = testing::read_file(source);
    qpdf.processMemoryFile("11-pages.pdf", original.data(), original.size());
    // Adds to every page a thumbnail stream and private data, each holding a marker with the page
    // number.
    std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The closing "#" keeps the marker of page 1 from being found inside that of page 11:
        // "THUMBOFPAGE1#" isn't part of "THUMBOFPAGE11#".
        const std::string mark = "THUMBOFPAGE" + std::to_string(i + 1) + "#";
        QPDFObjectHandle thumb = qpdf.newStream(mark);
        // A width equal to the marker's length, one row and 8-bit gray make the marker's bytes
        // exactly one image row.
        thumb.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(static_cast<long long>(mark.size())));
        thumb.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(1));
        thumb.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        thumb.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        pages[i].replaceKey("/Thumb", thumb);
        pages[i].replaceKey("/PieceInfo", QPDFObjectHandle::parse("<< /App << /Private (PRIVATEOFPAGE" +
                                                                  std::to_string(i + 1) + "#) >> >>"));
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // The file with thumbnails, as written to memory, is the input to both exports.
    const std::string with_thumbnails(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

    TempDir dir;
    PdfEdits edits;
    edits.redactions.push_back({3, 0, 0, 1, 1});
    ASSERT_EQ(testing::export_twice(with_thumbnails, edits, dir.path() / "baseline.pdf", dir.path() / "redacted.pdf"),
              "");
    // The markers are searched for in the expanded form of the output.
    const std::string expanded = testing::expanded(dir.path() / "redacted.pdf");
    for (std::size_t page = 1; page <= pages.size(); ++page) {
        for (const std::string mark : {"THUMBOFPAGE", "PRIVATEOFPAGE"}) {
            // Each marker must occur once on every other page and not at all on page 3.
            EXPECT_EQ(testing::occurrences(expanded, mark + std::to_string(page) + "#"), page == 3 ? 0u : 1u)
                << mark << page;
        }
    }
}

}  // namespace
}  // namespace sheafmill
