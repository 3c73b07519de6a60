/*
 * Tests page assembly through its two entry points, with each source PDF built by the test-support
 * Fixture or simple_pdf and each result checked by parsing it again with qpdf, pdftotext and
 * pdfinfo. The helpers turn ids and bytes into inputs (source, ref), get the bytes or throw
 * (assembled), and split the extracted text into pages (page_texts). The cases cover the order in
 * which failures are reported, the source chosen when two share an id, the quarter-turn rotation
 * rule, inherited page attributes, repeated pages, the output's version and trailer, catalog and
 * form merging, the dropping of unlisted objects, and object numbering. The last test checks that
 * the in-memory document from assemble_document writes the same bytes as a write-and-parse round
 * trip, both before and after the same edit.
 */
#include "pdf_assemble/assemble.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using namespace testing;

// The bytes are passed through share to fill the SourceBytes member.
LoadedSource source(const std::string& id, const std::string& bytes) { return {id, share(bytes)}; }

// The rotation defaults to 0, which leaves a page's own /Rotate as it is.
AssemblePageRef ref(const std::string& id, std::uint32_t page, std::uint32_t rotate = 0) {
    return {id, page, rotate};
}

// Throwing turns a failed assembly into a failed test that carries the assembler's message, since
// gtest reports uncaught exceptions as failures.
std::string assembled(const AssembleInput& input) {
    auto bytes = assemble_pdf(input);
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
}

// pdftotext ends each page with a form feed, so text after the last one is dropped, and trailing
// newlines and spaces are trimmed from each page. For example, "A\n\fB \n\f" gives {"A", "B"}.
std::vector<std::string> page_texts(const std::string& bytes) {
    std::string text = pdftotext(bytes);
    std::vector<std::string> pages;
    std::size_t start = 0;
    // Each pass takes the text between start and the next form feed, then moves start past that
    // form feed.
    for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
        std::string page = text.substr(start, end - start);
        while (!page.empty() && (page.back() == '\n' || page.back() == ' ')) page.pop_back();
        pages.push_back(page);
    }
    return pages;
}

// A damaged file gives the parser's own recovery message after the fixed prefix.
TEST(CountPdfPages, CountsPagesOrGivesTheParseMessage) {
    EXPECT_EQ(count_pdf_pages(simple_pdf("C", 4)).value(), 4u);
    EXPECT_EQ(count_pdf_pages(simple_pdf("C", 1, true)).value(), 1u);
    auto bad = count_pdf_pages("oops\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "Failed to parse PDF: unable to find trailer dictionary while recovering damaged file");
}

// Each case has exactly one failure that comes first in the assembler's order of checks. An empty
// page list is reported before missing sources. Every source is parsed, even one no page uses,
// before any id is looked up. All ids are resolved before any page number is checked. Page numbers
// start at 1 and are checked in list order.
TEST(AssemblePdf, FailsWithTheFirstFailureInOrder) {
    const std::string two = simple_pdf("Two", 2);
    const std::string bad = "oops\n";
    const std::string damaged =
        "Failed to parse source 'bad': unable to find trailer dictionary while recovering damaged file";
    // The page tree's second kid, object 4, is a string, so page 2 of this source is not a
    // dictionary.
    const std::string no_dictionary_page =
        raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>", "(no page)"});
    struct Case {
        const char* name;
        AssembleInput input;
        std::string error;
    };
    const Case cases[] = {
        {"nothing at all", {{}, {}}, "Cannot assemble a PDF with no pages"},
        {"no pages", {{source("a", two)}, {}}, "Cannot assemble a PDF with no pages"},
        {"no sources", {{}, {ref("a", 1)}}, "No source PDFs provided"},
        {"damaged source that no page uses",
         {{source("a", two), source("bad", bad)}, {ref("a", 1)}},
         damaged},
        {"parsing comes before ids", {{source("a", two), source("bad", bad)}, {ref("zz", 1)}}, damaged},
        {"unknown id, first use order",
         {{source("a", two)}, {ref("a", 1), ref("x", 1), ref("y", 1)}},
         "Unknown source id 'x'"},
        {"ids compare exactly", {{source("a", two)}, {ref("A", 1)}}, "Unknown source id 'A'"},
        {"ids come before page numbers",
         {{source("a", two)}, {ref("a", 9), ref("x", 1)}},
         "Unknown source id 'x'"},
        {"page 0", {{source("a", two)}, {ref("a", 0)}}, "Source 'a' has no page 0"},
        {"page past the end", {{source("a", two)}, {ref("a", 1), ref("a", 3)}}, "Source 'a' has no page 3"},
        {"pages in list order",
         {{source("a", two), source("b", two)}, {ref("b", 1), ref("a", 5), ref("b", 7)}},
         "Source 'a' has no page 5"},
        // A page object that the file's damage left unreadable is not written as null.
        {"a page that is no dictionary",
         {{source("a", two), source("b", no_dictionary_page)}, {ref("a", 1), ref("b", 1), ref("b", 2)}},
         "Failed to parse source 'b': page 2 is not a dictionary"},
    };
    // Every case must fail, and with its exact message.
    for (const Case& c : cases) {
        auto result = assemble_pdf(c.input);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

// "Early" has only one page, so page 3 can resolve only in "Late", the second source given the id
// a.
TEST(AssemblePdf, ALaterSourceWithTheSameIdReplacesTheEarlierOne) {
    std::string bytes =
        assembled({{source("a", simple_pdf("Early", 1)), source("a", simple_pdf("Late", 3))}, {ref("a", 3)}});
    EXPECT_EQ(page_texts(bytes), std::vector<std::string>{"Late page 3"});
}

TEST(AssemblePdf, TurnsPagesByTheRotationRule) {
    struct Case {
        const char* own;  // the page's own /Rotate, "" for none
        std::uint32_t rotate;
        const char* expected;  // the page's /Rotate afterwards, "" for none
    };
    // The request is taken modulo 360 and rounded to the nearest quarter, with ties rounding up:
    // 44 and 315 give 0, 45 gives 90, 135 gives 180, 225 gives 270, 405 gives 45 and so 90, and
    // 4294967295 leaves 255 and so 270. A zero quarter keeps the own value byte for byte ("450",
    // "-90", "90.0"). Otherwise the sum is brought into 0 to 359: 270+180 gives 90, 450+90 gives
    // 180, and 90 plus 4294967290 (which leaves 250, so 270) gives 0.
    const Case cases[] = {
        {"", 0, ""},
        {"", 44, ""},
        {"", 316, ""},
        {"", 315, ""},
        {"450", 44, "450"},
        {"-90", 316, "-90"},
        {"90.0", 0, "90.0"},
        {"", 45, "90"},
        {"", 134, "90"},
        {"", 135, "180"},
        {"", 224, "180"},
        {"", 225, "270"},
        {"", 314, "270"},
        {"", 405, "90"},
        {"270", 180, "90"},
        {"-90", 90, "0"},
        {"90.0", 90, "90"},
        {"450", 90, "180"},
        {"180", 540, "0"},
        {"", 4294967295u, "270"},
        {"90", 4294967290u, "0"},
    };
    // One source holds a page per case, with the case's own /Rotate entry when it has one, so page
    // i+1 goes with case i.
    Fixture fixture;
    std::vector<QPDFObjectHandle> pages;
    for (const Case& c : cases) {
        std::string extra = *c.own ? std::string("/Rotate ") + c.own : "";
        pages.push_back(fixture.page("Turn", extra));
    }
    fixture.set_pages(pages);
    AssembleInput input{{source("a", fixture.bytes())}, {}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        input.pages.push_back(ref("a", static_cast<std::uint32_t>(i + 1), cases[i].rotate));
    }

    std::string bytes = assembled(input);
    // The output is read back so that the written /Rotate values are checked, not the in-memory
    // ones.
    auto again = reparse(bytes);
    auto out = again.pages();
    ASSERT_EQ(out.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        QPDFObjectHandle rotate = out[i].getKey("/Rotate");
        // An absent key reads as null and is shown as "", matching the cases that expect no entry.
        std::string got = rotate.isNull() ? "" : rotate.unparse();
        EXPECT_EQ(got, c.expected) << "own '" << c.own << "' turned by " << c.rotate;
    }
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// Source A: a root with Rotate 90, a media box and the resources, over a node
// with Rotate 180 (pages a1, a2) and page a3; a2 has its own Rotate and box.
std::string inheriting_source(Fixture& fixture) {
    // Pdfinfo sees a1 at 180 from its node, a2 at its own 0, and a3 at 90 from the root.
    auto a1 = fixture.page("Inherits all", "", false);
    auto a2 = fixture.page("Has its own", "/Rotate 0 /MediaBox [0 0 612 792]", false);
    auto a3 = fixture.page("Inherits from root", "", false);
    auto node = fixture.node({a1, a2}, "/Rotate 180");
    fixture.set_pages({node, a3}, "/Rotate 90 /MediaBox [0 0 300 400] /Resources " +
                                      fixture.resources().getObjGen().unparse(' ') + " R");
    return fixture.bytes();
}

// Each page keeps the effective values it inherited. a1 goes from 180 to 270 and a2 from 0 to 90,
// a3 stays at 90, and b's page picks up nothing from a's root.
TEST(AssemblePdf, PagesTakeTheirInheritedAttributesAlong) {
    Fixture fixture;
    std::string a = inheriting_source(fixture);
    ASSERT_EQ(pdfinfo_rotations(a), (std::vector<int>{180, 0, 90}));

    std::string b = simple_pdf("Plain", 1);
    std::string bytes = assembled(
        {{source("a", a), source("b", b)}, {ref("a", 1, 90), ref("a", 2, 90), ref("a", 3), ref("b", 1)}});

    EXPECT_EQ(pdfinfo_rotations(bytes), (std::vector<int>{270, 90, 90, 0}))
        << "an inherited 180 turned by 90 shows 270; b's page inherits nothing from a's root";
    EXPECT_EQ(pdfinfo_sizes(bytes),
              (std::vector<std::string>{"300 x 400", "612 x 792", "300 x 400", "612 x 792"}));
    EXPECT_EQ(page_texts(bytes), (std::vector<std::string>{"Inherits all", "Has its own",
                                                           "Inherits from root", "Plain page 1"}));
    auto out = reparse(bytes);
    std::set<std::string> root_keys = out->getRoot().getKey("/Pages").getKeys();
    // The new root holds only Count, Kids and Type, so every inherited value has to be on the
    // pages themselves.
    EXPECT_EQ(root_keys, (std::set<std::string>{"/Count", "/Kids", "/Type"}));
    EXPECT_EQ(out.pages()[0].getKey("/Rotate").getIntValue(), 270);
    EXPECT_EQ(out.pages()[2].getKey("/Rotate").getIntValue(), 90)
        << "the inherited value becomes the page's own";
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// The inherited 90 is added to the request, giving an own /Rotate of 180 rather than the bare 90.
TEST(AssemblePdf, InheritedNinetyTurnedByNinetyGivesOneEighty) {
    Fixture fixture;
    auto page = fixture.page("Inherited ninety", "", true);
    auto node = fixture.node({page}, "/Rotate 90");
    fixture.set_pages({node});
    std::string bytes = assembled({{source("a", fixture.bytes())}, {ref("a", 1, 90)}});
    EXPECT_EQ(reparse(bytes).pages().at(0).getKey("/Rotate").getIntValue(), 180);
    EXPECT_EQ(pdfinfo_rotations(bytes), std::vector<int>{180});
}

// Page 1 has its own 90 and is listed three times, with turns of 90, 0 and 180.
TEST(AssemblePdf, GivesEachListingOfARepeatedPageItsOwnRotation) {
    Fixture fixture;
    auto first = fixture.page("Twice page 1", "/Rotate 90");
    auto second = fixture.page("Twice page 2");
    fixture.set_pages({first, second});
    std::string bytes = assembled({{source("a", fixture.bytes())},
                                   {ref("a", 1, 90), ref("a", 2), ref("a", 1), ref("a", 1, 180)}});
    auto out = reparse(bytes);
    QPDFObjectHandle root = out->getRoot().getKey("/Pages");
    EXPECT_EQ(root.getKey("/Count").getIntValue(), 4);
    QPDFObjectHandle kids = root.getKey("/Kids");
    ASSERT_EQ(kids.getArrayNItems(), 4);
    // Each listing needs its own page object, because the three listings carry different
    // rotations.
    EXPECT_NE(kids.getArrayItem(0).getObjGen(), kids.getArrayItem(2).getObjGen()) << "a page object per listing";
    EXPECT_NE(kids.getArrayItem(2).getObjGen(), kids.getArrayItem(3).getObjGen());
    // Its own 90, turned by each listing's request.
    EXPECT_EQ(pdfinfo_rotations(bytes), (std::vector<int>{180, 0, 90, 270}));
    EXPECT_EQ(page_texts(bytes),
              (std::vector<std::string>{"Twice page 1", "Twice page 2", "Twice page 1", "Twice page 1"}));
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// Both inputs must give a 1.5 file whose trailer keeps Root but drops Info and ID, even when the
// first used source is b, a 1.7 file without an ID.
TEST(AssemblePdf, WritesVersionOnePointFiveWithAnXrefStreamAndOnlyRoot) {
    Fixture fixture;
    fixture.set_pages({fixture.page("Versioned")});
    fixture.qpdf().getTrailer().replaceKey(
        "/Info", fixture.qpdf().makeIndirectObject(fixture.parse("<< /Title (Source information) >>")));
    std::string a = fixture.bytes();
    ASSERT_TRUE(contains(a, "/ID"));
    std::string b = raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                            "/Root 1 0 R", "1.7");

    for (const AssembleInput& input :
         {AssembleInput{{source("a", a)}, {ref("a", 1)}},
          AssembleInput{{source("b", b), source("a", a)}, {ref("b", 1), ref("a", 1)}}}) {
        std::string bytes = assembled(input);
        EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.5\n");
        // Object 1 follows the header directly, with no other line in between.
        EXPECT_EQ(bytes.substr(9, 8), "1 0 obj\n");
        // A cross-reference stream takes the place of a classic trailer keyword.
        EXPECT_FALSE(contains(bytes, "trailer"));
        EXPECT_FALSE(contains(bytes, "Source information"));
        auto out = reparse(bytes);
        EXPECT_EQ(out->getPDFVersion(), "1.5");
        std::set<std::string> keys = out->getTrailer().getKeys();
        for (const char* key : {"/Info", "/ID", "/Encrypt", "/Prev"}) EXPECT_FALSE(keys.count(key)) << key;
        EXPECT_TRUE(keys.count("/Root"));
        EXPECT_TRUE(out->getTrailer().getKey("/Type").isNameAndEquals("/XRef"));
        EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
    }
}

// A source whose catalog has an outline, a page mode, a language and a form
// with one field, and whose pages have annotations.
std::string catalog_source(const std::string& name, int pages) {
    // Each page has a Text annotation whose /P points back to it. The first page also has a Widget
    // field, which the direct AcroForm lists, and the single outline item points to the last page.
    Fixture fixture;
    std::vector<QPDFObjectHandle> kids;
    for (int i = 1; i <= pages; ++i) {
        auto page = fixture.page(name + " page " + std::to_string(i));
        auto note = fixture.qpdf().makeIndirectObject(
            fixture.parse("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (" + name + " note " +
                          std::to_string(i) + ") >>"));
        note.replaceKey("/P", page);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({note}));
        kids.push_back(page);
    }
    fixture.set_pages(kids);
    QPDF& qpdf = fixture.qpdf();
    QPDFObjectHandle field = qpdf.makeIndirectObject(fixture.parse(
        "<< /FT /Tx /T (" + name + " field) /Type /Annot /Subtype /Widget /Rect [50 50 150 70] >>"));
    field.replaceKey("/P", kids.front());
    kids.front().getKey("/Annots").appendItem(field);
    QPDFObjectHandle outlines = qpdf.makeIndirectObject(fixture.parse("<< /Type /Outlines /Count 1 >>"));
    QPDFObjectHandle item =
        qpdf.makeIndirectObject(fixture.parse("<< /Title (" + name + " outline entry) >>"));
    item.replaceKey("/Parent", outlines);
    item.replaceKey("/Dest", QPDFObjectHandle::newArray({kids.back(), QPDFObjectHandle::newName("/Fit")}));
    outlines.replaceKey("/First", item);
    outlines.replaceKey("/Last", item);
    QPDFObjectHandle catalog = fixture.catalog();
    catalog.replaceKey("/Outlines", outlines);
    catalog.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    catalog.replaceKey("/Lang", QPDFObjectHandle::newString(name + " language"));
    QPDFObjectHandle form = fixture.parse("<< /Fields [] >>");
    form.getKey("/Fields").appendItem(field);
    catalog.replaceKey("/AcroForm", form);
    return fixture.bytes();
}

// Catalog entries come from the last used source, so Lang is Beta's, while Outlines and PageMode
// are dropped. Form fields are merged in source order, with Alpha's field before Beta's.
TEST(AssemblePdf, KeepsTheLastCatalogWithoutOutlines) {
    std::string bytes =
        assembled({{source("a", catalog_source("Alpha", 2)), source("b", catalog_source("Beta", 1))},
                   {ref("a", 1), ref("b", 1)}});
    auto out = reparse(bytes);
    QPDFObjectHandle catalog = out->getRoot();
    EXPECT_EQ(catalog.getKey("/Lang").getStringValue(), "Beta language");
    // The form is made of both sources' forms.
    QPDFObjectHandle fields = catalog.getKey("/AcroForm").getKey("/Fields");
    ASSERT_EQ(fields.getArrayNItems(), 2);
    EXPECT_EQ(fields.getArrayItem(0).getKey("/T").getStringValue(), "Alpha field");
    EXPECT_EQ(fields.getArrayItem(1).getKey("/T").getStringValue(), "Beta field");
    EXPECT_FALSE(catalog.hasKey("/Outlines"));
    EXPECT_FALSE(catalog.hasKey("/PageMode"));
    EXPECT_FALSE(contains(bytes, "outline entry"));
    EXPECT_FALSE(contains(bytes, "Alpha language"));
    // Alpha page 1 carries its note and the form field, which makes two annotations.
    EXPECT_EQ(out.pages()[0].getKey("/Annots").getArrayNItems(), 2);
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// Readers take the trailer's Root for the catalog, typed or not, and so
// does the assembly on either road.
TEST(AssemblePdf, TakesTheTrailersRootForTheCatalogTypedOrNot) {
    const std::string untyped =
        raw_pdf({"<< /Pages 2 0 R /Lang (untyped) >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
                 "<< /Length 0 >>\nstream\n\nendstream"});
    // The default-constructed scope runs under the label "copying bytes", so each input is
    // assembled on both roads.
    ModelScope copying_bytes;
    for (const ModelScope& scope : {ModelScope::all(), copying_bytes}) {
        SCOPED_TRACE(scope.everything ? "through qpdf" : "copying bytes");
        for (const AssembleInput& input :
             {AssembleInput{{source("a", untyped)}, {ref("a", 1)}},
              AssembleInput{{source("b", simple_pdf("Typed", 1)), source("a", untyped)}, {ref("b", 1), ref("a", 1)}}}) {
            auto bytes = assemble_pdf(input, scope);
            ASSERT_TRUE(bytes) << bytes.error();
            EXPECT_TRUE(qpdf_check_clean(*bytes)) << qpdf_check(*bytes).output;
            auto out = reparse(*bytes);
            EXPECT_EQ(out->getRoot().getKey("/Type").getName(), "/Catalog");
            EXPECT_EQ(out->getRoot().getKey("/Lang").getStringValue(), "untyped");
            EXPECT_EQ(out.pages().size(), input.pages.size());
            // The source's root is replaced, not written beside the new catalog.
            EXPECT_EQ(bytes->find("(untyped)"), bytes->rfind("(untyped)"));
        }
    }
}

// Source a has three pages and only page 2 is listed, while source u is given but never used.
TEST(AssemblePdf, WritesNothingOfWhatWasLeftOut) {
    std::string a = catalog_source("Alpha", 3);
    std::string unused = simple_pdf("Unused source", 1);
    std::string bytes = assembled({{source("a", a), source("u", unused)}, {ref("a", 2)}});

    EXPECT_TRUE(contains(bytes, "Alpha page 2")) << "content streams are uncompressed";
    EXPECT_TRUE(contains(bytes, "Alpha note 2"));
    for (const char* gone :
         {"Alpha page 1", "Alpha page 3", "Alpha note 1", "Alpha note 3", "Unused source", "outline entry"}) {
        EXPECT_FALSE(contains(bytes, gone)) << gone;
    }
    auto out = reparse(bytes);
    ASSERT_EQ(out.pages().size(), 1u);
    QPDFObjectHandle note = out.pages()[0].getKey("/Annots").getArrayItem(0);
    // The note's /P pointed to the source page and now points to that page's object in the output.
    EXPECT_EQ(note.getKey("/P").getObjGen(), out.pages()[0].getObjGen())
        << "references to a listed page follow it";
    // The form's field sits on page 1, which was left out: it leaves the
    // form and the file.
    EXPECT_EQ(out->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 0);
    EXPECT_FALSE(contains(bytes, "Alpha field"));
    EXPECT_EQ(page_texts(bytes), std::vector<std::string>{"Alpha page 2"});
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// The first listed page comes from b, so b counts as the first used source even though a is given
// first.
TEST(AssemblePdf, NumbersObjectsFromOneInFirstUseOrderAndDeterministically) {
    AssembleInput input{{source("a", simple_pdf("Alpha", 2)), source("b", simple_pdf("Beta", 2, true))},
                        {ref("b", 2), ref("a", 1, 90), ref("b", 1)}};
    std::string bytes = assembled(input);
    // A second run on the same input must give identical bytes.
    EXPECT_EQ(assembled(input), bytes);

    auto out = reparse(bytes);
    auto pages = out.pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_LT(pages[0].getObjectID(), pages[1].getObjectID()) << "b is used first, so its objects come first";
    // b's page 1 is used after a's page, yet it is numbered before it, because numbering follows
    // source first-use order and not page order.
    EXPECT_LT(pages[2].getObjectID(), pages[1].getObjectID());
    int highest = out->getObjectCount();
    // /Size is one more than the highest object number, and the object count equals that number,
    // so numbers run 1 to N with no gaps.
    EXPECT_EQ(out->getTrailer().getKey("/Size").getIntValue(), highest + 1);
    EXPECT_EQ(out->getAllObjects().size(), static_cast<std::size_t>(highest)) << "no gaps";
    EXPECT_EQ(page_texts(bytes), (std::vector<std::string>{"Beta page 2", "Alpha page 1", "Beta page 1"}));
    EXPECT_EQ(pdfinfo_rotations(bytes), (std::vector<int>{0, 90, 0}));
    EXPECT_TRUE(qpdf_check_clean(bytes)) << qpdf_check(bytes).output;
}

// The edit step works on the assembled document without writing and parsing
// it; the file must be the one that the round trip would give.
TEST(AssembleDocument, GivesTheFileThatWritingAndParsingAgainWouldGive) {
    AssembleInput input{{source("a", catalog_source("Alpha", 3)), source("b", simple_pdf("Beta", 2, true))},
                        {ref("a", 3, 90), ref("b", 1), ref("a", 1), ref("b", 1, 180)}};
    // This is the in-memory document, never written, which the edit step would use.
    auto direct = assemble_document(input);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(direct->xref_kind, XrefKind::stream);
    EXPECT_EQ(direct->version, "1.5");
    std::string bytes = assembled(input);

    auto round_trip = parse_pdf(share(bytes));
    ASSERT_TRUE(round_trip);
    EXPECT_EQ(round_trip->xref_kind, XrefKind::stream);
    EXPECT_EQ(round_trip->version, "1.5");
    // Unedited, after qpdf has read the page tree of both.
    round_trip->qpdf->getAllPages();
    // The direct document already has b's page 1 split into two page objects. The round trip gets
    // the same split only once its page tree has been read, so the two are compared only after
    // that read.
    EXPECT_EQ(write_pdf(*direct).value(), write_pdf(*round_trip).value());

    // The same edit on both: a new content stream on page 1, and an
    // annotation removed from page 2.
    for (PdfDocument* document : {&*direct, &*round_trip}) {
        QPDF& qpdf = *document->qpdf;
        auto pages = qpdf.getAllPages();
        QPDFObjectHandle added = qpdf.newStream("q 0 0 1 rg 10 10 50 50 re f Q\n");
        QPDFObjectHandle contents = pages[0].getKey("/Contents");
        pages[0].replaceKey("/Contents", QPDFObjectHandle::newArray({contents, added}));
        pages[2].removeKey("/Annots");
        // Listings 2 and 4 are both b's page 1, and they have to be separate objects for the edit
        // to apply to each one on its own.
        ASSERT_EQ(pages.size(), 4u);
        ASSERT_NE(pages[1].getObjGen(), pages[3].getObjGen());
        strip_xref_stream_keys(qpdf);
    }
    std::string edited = write_pdf(*direct).value();
    // Equal bytes after the same edit show that the direct document behaves like the parsed file.
    EXPECT_EQ(edited, write_pdf(*round_trip).value());
    // Removing pages[2]'s /Annots leaves Alpha's note 1 unreferenced, so it is not written.
    EXPECT_FALSE(contains(edited, "Alpha note 1"));
    EXPECT_TRUE(qpdf_check_clean(edited)) << qpdf_check(edited).output;
}

}  // namespace
}  // namespace sheafmill
