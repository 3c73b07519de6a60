// The redaction stage on small documents: grouping, the black fill, the
// annotations over a region, and the failure texts.
#include "pdf_edit/redaction/redaction.hpp"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// The undrawn-upon content of a hello page; untouched streams are compared with it byte for byte.
const std::string hello_content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n";

// A page showing "Hello" at 72 700 in 12-point /F1.
QPDFObjectHandle hello_page(Fixture& f, const std::string& extra = "") {
    QPDFObjectHandle page = f.page("Hello", extra);
    // Null filter and decode parameters store the text unfiltered, so data_of returns it exactly.
    page.getKey("/Contents")
        .replaceStreamData(hello_content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return page;
}

std::string data_of(QPDFObjectHandle stream) {
    std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The page's content streams after the first, as text.
std::vector<std::string> appended_streams(QPDFObjectHandle page) {
    std::vector<std::string> out;
    QPDFObjectHandle contents = page.getKey("/Contents");
    // A single stream rather than an array means nothing was appended.
    if (!contents.isArray()) return out;
    // Item 0 is the page's own drawing; the items after it are what redaction appended.
    for (int i = 1; i < contents.getArrayNItems(); ++i) out.push_back(data_of(contents.getArrayItem(i)));
    return out;
}

// A region given in user space of a page whose box is [0 0 width height].
RegionEdit region_at(std::uint32_t page, double x0, double y0, double x1, double y1, double width = 612,
                     double height = 792) {
    // Turns user space into fractions with the origin at the top left. For example region_at(1,
    // 72, 500, 172.5, 520) gives {1, 72/612, 272/792, 100.5/612, 20/792}, since 792 − 520 = 272.
    return {page, x0 / width, (height - y1) / height, (x1 - x0) / width, (y1 - y0) / height};
}

TEST(ApplyRedactions, FillsTheRegionBlackAfterScrubbing) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    f.set_pages({page});

    // The region spans y 500 to 520, below the text at y 700, so no glyph is taken; the stream is
    // only rewritten.
    ASSERT_TRUE(apply_redactions(f.qpdf(), {region_at(1, 72, 500, 172.5, 520)}));
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 2);
    // The rewritten stream has one operator per line and no newline at the end.
    EXPECT_EQ(data_of(contents.getArrayItem(0)), "BT\n/F1 12 Tf\n72 700 Td\n(Hello) Tj\nET");  // re-encoded
    // The fill is wrapped in q and Q so the black colour doesn't reach anything drawn later; the
    // fractions come back as 72 500 100.5 20 in user space.
    EXPECT_EQ(appended_streams(page), (std::vector<std::string>{"\nq\n0 0 0 rg\n72 500 100.5 20 re\nf\nQ"}));
}

TEST(ApplyRedactions, GroupsRegionsByPageInListOrder) {
    Fixture f;
    QPDFObjectHandle first = hello_page(f);
    QPDFObjectHandle second = f.page("World");
    f.set_pages({first, second});

    // The two regions of page 1 come first and third; regions on page 0 and page 3 name no page of
    // this two-page document.
    ASSERT_TRUE(apply_redactions(f.qpdf(), {
                                               region_at(1, 82, 699, 86, 710),  // over "e"
                                               region_at(2, 10, 20, 30, 40),
                                               region_at(1, 300, 300, 300, 300),  // no width, no height
                                               region_at(0, 0, 0, 612, 792),      // no such page
                                               region_at(3, 0, 0, 612, 792),
                                           }));
    EXPECT_EQ(data_of(first.getKey("/Contents").getArrayItem(0)),
              "BT\n/F1 12 Tf\n72 700 Td\n[(H) -556(llo)] TJ\nET");
    EXPECT_EQ(appended_streams(first),
              (std::vector<std::string>{"\nq\n0 0 0 rg\n82 699 4 11 re\nf\n300 300 0.5 0.5 re\nf\nQ"}));
    EXPECT_EQ(appended_streams(second), (std::vector<std::string>{"\nq\n0 0 0 rg\n10 20 20 20 re\nf\nQ"}));
}

// Pages that draw one content stream: a redacted page gets a stream of its
// own while another page still draws the shared one; the last page left
// drawing it has it rewritten in place.
TEST(ApplyRedactions, PagesSharingAContentStreamKeepTheirOwnDrawing) {
    // What the first stream of each redacted page must hold after the "e" is taken.
    const std::string scrubbed = "BT\n/F1 12 Tf\n72 700 Td\n[(H) -556(llo)] TJ\nET";
    struct Case {
        const char* name;
        int pages;                            // all drawing one stream
        std::vector<std::uint32_t> redacted;  // page numbers
        std::vector<bool> keeps_shared;       // per page: still draws the shared stream
    };
    // For example, in "all three" pages 1 and 2 get copies, and page 3, the last drawing the
    // shared stream, has it rewritten in place.
    const Case cases[] = {
        {"one of two", 2, {1}, {false, true}},
        {"both of two", 2, {1, 2}, {false, true}},
        {"two of three", 3, {1, 3}, {false, true, false}},
        {"all three", 3, {1, 2, 3}, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QPDFObjectHandle first = hello_page(f);
        std::vector<QPDFObjectHandle> pages{first};
        // Every extra page points /Contents at the first page's stream, so all draw one object.
        for (int i = 1; i < c.pages; ++i) {
            QPDFObjectHandle page = f.page("other");
            page.replaceKey("/Contents", first.getKey("/Contents"));
            pages.push_back(page);
        }
        f.set_pages(pages);
        // The shared stream's identity, to tell which pages still draw that object.
        const QPDFObjGen shared = first.getKey("/Contents").getObjGen();
        std::vector<RegionEdit> regions;
        for (std::uint32_t number : c.redacted) regions.push_back(region_at(number, 82, 699, 86, 710));

        ASSERT_TRUE(apply_redactions(f.qpdf(), regions));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            QPDFObjectHandle contents = pages[i].getKey("/Contents");
            const bool redacted = std::ranges::find(c.redacted, i + 1) != c.redacted.end();
            // A redacted page's drawing is the first item of its new array; an untouched page
            // still has its single stream.
            QPDFObjectHandle drawn = redacted ? contents.getArrayItem(0) : contents;
            EXPECT_EQ(drawn.getObjGen() == shared, c.keeps_shared[i]);
            // Untouched pages must still see the original text even though other pages' drawing
            // changed.
            EXPECT_EQ(data_of(drawn), redacted ? scrubbed : hello_content);
        }
    }
}

TEST(ApplyRedactions, RegionsOnMissingPagesOnlyLeaveTheDocumentAlone) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    f.set_pages({page});
    const QPDFObjGen contents = page.getKey("/Contents").getObjGen();

    // An empty list succeeds and changes nothing.
    ASSERT_TRUE(apply_redactions(f.qpdf(), {}));
    // Pages 0 and 2 don't exist in this one-page document; the call still succeeds.
    ASSERT_TRUE(apply_redactions(f.qpdf(), {region_at(0, 0, 0, 10, 10), region_at(2, 0, 0, 10, 10)}));
    ASSERT_TRUE(page.getKey("/Contents").isStream());
    // The page keeps the very same stream object, not a rewritten copy.
    EXPECT_EQ(page.getKey("/Contents").getObjGen(), contents);
    EXPECT_EQ(data_of(page.getKey("/Contents")), hello_content);
}

struct AnnotationCase {
    const char* what;
    const char* dictionary;  // entries besides /Type and /Subtype
    // Whether the annotation is expected to be emptied and hidden.
    bool hidden;
};

TEST(ApplyRedactions, EmptiesAndHidesOverlappingAnnotationsOnly) {
    // The region covers 100..200 in x and y of an 800 × 800 page; these numbers are exact.
    const AnnotationCase cases[] = {
        {"overlapping, with flags, appearance and value",
         "/Rect [150 150 250 250] /F 4 /Contents (secret) /AP << /N << >> >> /V (typed) /T (name)", true},
        {"overlapping, without a value", "/Rect [190 190 300 300] /Contents (note)", true},
        {"corners given the other way round", "/Rect [250 250 150 150] /Contents (note)", true},
        {"a real Rect with more than four numbers", "/Rect [199.5 199.5 300 300 7] /Contents (note)", true},
        {"sharing the right edge", "/Rect [200 150 250 180] /Contents (note) /F 4", false},
        {"sharing the top edge", "/Rect [120 200 180 260] /Contents (note)", false},
        {"touching a corner", "/Rect [200 200 260 260] /Contents (note)", false},
        {"far away", "/Rect [500 500 600 600] /Contents (note)", false},
        {"a Rect holding a name", "/Rect [150 150 /x 250] /Contents (note)", false},
        {"a Rect too short", "/Rect [150 150 250] /Contents (note)", false},
        {"no Rect", "/Contents (note)", false},
    };
    Fixture f;
    // An 800 × 800 box, so the region below is built with that size.
    QPDFObjectHandle page = f.page("x", "/MediaBox [0 0 800 800]");
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    std::vector<QPDFObjectHandle> annotations;
    for (const AnnotationCase& c : cases) {
        // Each annotation is made indirect so the test holds the same object /Annots refers to.
        annotations.push_back(f.qpdf().makeIndirectObject(
            f.parse(std::string("<< /Type /Annot /Subtype /Widget ") + c.dictionary + " >>")));
        annots.appendItem(annotations.back());
    }
    // A Rect behind a reference is not followed; an inline annotation is not examined.
    QPDFObjectHandle rect = f.qpdf().makeIndirectObject(f.parse("[150 150 250 250]"));
    QPDFObjectHandle by_reference =
        f.qpdf().makeIndirectObject(f.parse("<< /Subtype /Text /Contents (note) >>"));
    by_reference.replaceKey("/Rect", rect);
    annots.appendItem(by_reference);
    annots.appendItem(f.parse("<< /Subtype /Text /Rect [150 150 250 250] /Contents (inline) >>"));
    // An indirect integer in /Annots, no annotation at all, must be passed over without failing.
    annots.appendItem(f.qpdf().makeIndirectObject(QPDFObjectHandle::newInteger(5)));
    page.replaceKey("/Annots", annots);
    f.set_pages({page});

    // Covers x and y from 100 to 200; touching an edge or corner doesn't count as overlap, as the
    // cases show.
    ASSERT_TRUE(apply_redactions(f.qpdf(), {region_at(1, 100, 100, 200, 200, 800, 800)}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QPDFObjectHandle a = annotations[i];
        const AnnotationCase& c = cases[i];
        // A hidden annotation has /Contents emptied, /F replaced by 2 (the Hidden flag alone, not
        // added to the old 4), and /AP removed.
        if (c.hidden) {
            EXPECT_EQ(a.getKey("/Contents").getStringValue(), "") << c.what;
            EXPECT_EQ(a.getKey("/F").getIntValue(), 2) << c.what;
            EXPECT_FALSE(a.hasKey("/AP")) << c.what;
        } else {
            EXPECT_EQ(a.getKey("/Contents").getUTF8Value(), "note") << c.what;
            // An annotation left alone keeps its text and isn't marked hidden.
            EXPECT_FALSE(a.getKey("/F").isInteger() && a.getKey("/F").getIntValue() == 2) << c.what;
        }
        // Every annotation keeps its subtype, hidden or not.
        EXPECT_TRUE(a.getKey("/Subtype").isNameAndEquals("/Widget")) << c.what;
    }
    QPDFObjectHandle first = annotations[0];
    // The field value is emptied while its name, /T, and its /Rect stay.
    EXPECT_EQ(first.getKey("/V").getStringValue(), "");
    EXPECT_EQ(first.getKey("/T").getStringValue(), "name");
    EXPECT_TRUE(first.getKey("/Rect").isArray());
    // An annotation without /V doesn't gain one.
    EXPECT_FALSE(annotations[1].hasKey("/V"));
    // Sharing only the right edge leaves /F 4 as it was.
    EXPECT_EQ(annotations[4].getKey("/F").getIntValue(), 4);
    EXPECT_EQ(by_reference.getKey("/Contents").getStringValue(), "note");
    // The inline annotation sits after the one by reference, at index cases + 1, and keeps its
    // text.
    EXPECT_EQ(page.getKey("/Annots")
                  .getArrayItem(static_cast<int>(std::size(cases)) + 1)
                  .getKey("/Contents")
                  .getStringValue(),
              "inline");
    // Nothing is removed from /Annots: the cases plus the three extras.
    EXPECT_EQ(page.getKey("/Annots").getArrayNItems(), static_cast<int>(std::size(cases)) + 3);
}

TEST(ApplyRedactions, ReportsFailuresWithThePage) {
    {
        Fixture f;
        // The third argument false gives a page without a box, so the region can't be placed.
        QPDFObjectHandle page = f.page("x", "", false);  // no box of its own, none inherited
        f.set_pages({page});
        Status s = apply_redactions(f.qpdf(), {region_at(1, 0, 0, 10, 10)});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), "page missing MediaBox");
    }
    {
        Fixture f;
        QPDFObjectHandle good = f.page("fine");
        QPDFObjectHandle broken = f.page("x");
        // An unterminated string makes the content undecodable, so the scrub fails.
        broken.getKey("/Contents")
            .replaceStreamData("BT (unterminated Tj ET", QPDFObjectHandle::newNull(),
                               QPDFObjectHandle::newNull());
        f.set_pages({good, broken});
        Status s = apply_redactions(f.qpdf(), {region_at(2, 0, 0, 10, 10)});
        ASSERT_FALSE(s);
        // The error names the one-based page number before the decoder's message.
        EXPECT_TRUE(s.error().starts_with("redaction text scrub failed on page 2: decode page content: "))
            << s.error();
    }
}

TEST(ApplyRedactions, ScrubsTheTextOfTextBoxesUnderARegion) {
    testing::TempDir dir;
    Fixture source;
    source.set_pages({hello_page(source)});
    PdfEdits edits;
    TextBoxEdit box;
    box.pageNumber = 1;
    // The text box and the region below share the same fractions, so the region covers the box
    // exactly.
    box.x = 0.1, box.y = 0.5, box.w = 0.6, box.h = 0.05;
    box.text = "Classified plans";
    box.fontSize = 12;
    edits.textBoxes = {box};
    edits.redactions = {{1, 0.1, 0.5, 0.6, 0.05}};
    Result<PdfDocument> document = parse_pdf(testing::share(source.bytes()));
    ASSERT_TRUE(document);
    const std::filesystem::path out = dir.path() / "out.pdf";
    ASSERT_TRUE(apply_edits(std::move(*document), edits, out.string()));

    const std::string text = testing::pdftotext(testing::read_file(out));
    // "Hello" at y 700 lies outside the region, which spans y 356.4 to 396 in user space (792 ×
    // 0.5 = 396 from the top, height 792 × 0.05 = 39.6), so it must stay.
    EXPECT_TRUE(testing::contains(text, "Hello")) << text;
    EXPECT_FALSE(testing::contains(text, "Classified")) << text;
    EXPECT_FALSE(testing::contains(text, "plans")) << text;
    // QDF mode with object streams disabled leaves every stream uncompressed, so the words would
    // be found if any object still held them.
    const std::string expanded =
        testing::run_command("qpdf --qdf --object-streams=disable '" + out.string() + "' -").output;
    EXPECT_FALSE(testing::contains(expanded, "Classified"));
    EXPECT_FALSE(testing::contains(expanded, "plans"));
}

TEST(ApplyRedactions, RunsAsAStageOfTheExport) {
    testing::TempDir dir;
    const std::filesystem::path out = dir.path() / "out.pdf";
    PdfEdits edits;
    edits.redactions = {region_at(1, 82, 699, 86, 710)};  // over the "e" of "Hello"

    Fixture source;
    source.set_pages({hello_page(source)});
    Result<PdfDocument> document = parse_pdf(testing::share(source.bytes()));
    ASSERT_TRUE(document);
    ASSERT_TRUE(apply_edits(std::move(*document), edits, out.string()));
    const std::string written = testing::read_file(out);
    EXPECT_TRUE(testing::qpdf_check_clean(written));
    // The "H" stays while "Hello" as a whole no longer reads.
    EXPECT_TRUE(testing::contains(testing::pdftotext(written), "H")) << testing::pdftotext(written);
    EXPECT_FALSE(testing::contains(testing::pdftotext(written), "Hello"));

    // A page that fails leaves no file behind.
    Fixture f;
    QPDFObjectHandle broken = f.page("x");
    broken.getKey("/Contents")
        .replaceStreamData("BT (unterminated Tj ET", QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
    f.set_pages({broken});
    const std::filesystem::path failed = dir.path() / "failed.pdf";
    Result<PdfDocument> bad = parse_pdf(testing::share(f.bytes()));
    ASSERT_TRUE(bad);
    edits.redactions = {region_at(1, 0, 0, 10, 10)};
    Status s = apply_edits(std::move(*bad), edits, failed.string());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().starts_with("redaction text scrub failed on page 1: ")) << s.error();
    // A failed export leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(failed));
}

}  // namespace
}  // namespace sheafmill
