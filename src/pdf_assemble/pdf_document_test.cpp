/*
 * Checks the document helpers against small test files: xref_kind_of on made-up tails, parse_pdf
 * on good, empty, absent and damaged bytes, strip_xref_stream_keys on a parsed trailer,
 * object_type_name on built objects, and page_count on page trees with a broken kid. The files
 * come from simple_pdf, whose third argument `true` gives a file the cases expect to use a
 * cross-reference stream, and from raw_pdf, whose objects the references show to be numbered from
 * 1 in list order.
 */
#include "pdf_assemble/pdf_document.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::share;
using testing::simple_pdf;

// Offsets in the hand-written cases are byte counts. In "stream after table", the 27 bytes before
// "5 0 obj" hold the first table and its tail, so the last startxref lands on an object, not on
// "xref". In "table after stream", the first 21 bytes hold "5 0 obj" through "endobj", so offset
// 21 is "xref". In "whitespace before xref", offset 9 is "\r\n", so whitespace before the keyword
// is skipped.
TEST(XrefKindOf, FollowsTheLastStartxref) {
    struct Case {
        const char* name;
        std::string bytes;
        XrefKind kind;
    };
    const std::string table_file = simple_pdf("T", 2);
    const std::string stream_file = simple_pdf("S", 2, true);
    const Case cases[] = {
        {"table written by qpdf", table_file, XrefKind::table},
        {"xref stream written by qpdf", stream_file, XrefKind::stream},
        // An update that ends in a stream after an original table: the last
        // startxref decides.
        {"stream after table",
         "xref\n0 1\nstartxref\n0\n%%EOF\n5 0 obj\n<< /Type /XRef >>\nstartxref\n27\n%%EOF",
         XrefKind::stream},
        {"table after stream", "5 0 obj\n<< >>\nendobj\nxref\n0 1\ntrailer\n<< >>\nstartxref\n21\n%%EOF",
         XrefKind::table},
        {"whitespace before xref", "%PDF-1.4\n\r\nxref\n0 1\nstartxref\n9\n%%EOF", XrefKind::table},
        {"no startxref", "%PDF-1.4\n", XrefKind::stream},
        {"offset past the end", "xref\nstartxref\n999\n%%EOF", XrefKind::stream},
        {"offset not a number", "xref\nstartxref\nabc\n%%EOF", XrefKind::stream},
    };
    // The case name goes with each failure, so one loop reports each case apart.
    for (const Case& c : cases) EXPECT_EQ(xref_kind_of(c.bytes), c.kind) << c.name;
}

TEST(ParsePdf, KeepsTheBytesAndTakesTheFileKind) {
    auto bytes = share(simple_pdf("K", 3));
    auto table = parse_pdf(bytes);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->bytes->data(), bytes->data()) << "the bytes are shared, not copied";
    EXPECT_EQ(table->xref_kind, XrefKind::table);
    // value() here assumes the count succeeds; an undamaged three-page file must give no error.
    EXPECT_EQ(page_count(*table).value(), 3u);

    auto stream = parse_pdf(share(simple_pdf("K", 2, true)));
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(stream->xref_kind, XrefKind::stream);
    EXPECT_EQ(page_count(*stream).value(), 2u);
}

TEST(ParsePdf, GivesTheParserMessageWithoutPrefix) {
    auto result = parse_pdf(share("oops\n"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "unable to find trailer dictionary while recovering damaged file");

    // Bytes that are empty and bytes that hold no text at all (a null owner) must both fail rather
    // than parse as an empty document.
    EXPECT_FALSE(parse_pdf(share("")));
    EXPECT_FALSE(parse_pdf(nullptr));
}

TEST(ParsePdf, RecoversADamagedCrossReferenceTable) {
    std::string bytes = simple_pdf("Damaged", 2);
    // Shift every object by inserting bytes after the header: the table's
    // offsets are now all wrong.
    bytes.insert(9, "% padding that moves every object\n");
    auto document = parse_pdf(share(bytes));
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(page_count(*document).value(), 2u);
}

// The stream file lacks some of the keys, so four are planted with integer values, and /Info is
// added as a key that must survive.
TEST(StripXrefStreamKeys, RemovesOnlyTheCrossReferenceStreamEntries) {
    auto document = parse_pdf(share(simple_pdf("X", 1, true)));
    ASSERT_TRUE(document);
    QPDFObjectHandle trailer = document->qpdf->getTrailer();
    // qpdf keeps the cross-reference stream's dictionary as the trailer.
    for (const char* key : {"/Prev", "/XRefStm", "/Filter", "/DecodeParms"}) {
        trailer.replaceKey(key, QPDFObjectHandle::newInteger(1));
    }
    trailer.replaceKey("/Info", QPDFObjectHandle::newDictionary());
    // /W and /Type must already be present, or their absence afterwards would prove nothing.
    ASSERT_TRUE(trailer.hasKey("/W"));
    ASSERT_TRUE(trailer.hasKey("/Type"));

    strip_xref_stream_keys(*document->qpdf);

    for (const char* key :
         {"/Prev", "/XRefStm", "/Type", "/W", "/Index", "/Filter", "/Length", "/DecodeParms"}) {
        EXPECT_FALSE(trailer.hasKey(key)) << key;
    }
    for (const char* key : {"/Root", "/Size", "/ID", "/Info"}) EXPECT_TRUE(trailer.hasKey(key)) << key;

    // A second call finds no keys to remove and must leave the rest alone.
    strip_xref_stream_keys(*document->qpdf);  // nothing left to remove: no effect
    EXPECT_TRUE(trailer.hasKey("/Root"));
}

TEST(ObjectTypeName, ReadsDictionariesStreamsAndLinearization) {
    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFObjectHandle stream = qpdf.newStream("data");
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XRef"));
    EXPECT_EQ(object_type_name(qpdf.getRoot()), "Catalog");
    EXPECT_EQ(object_type_name(stream), "XRef");
    // A dictionary with a /Linearized key and no /Type is still named "Linearized".
    EXPECT_EQ(object_type_name(QPDFObjectHandle::parse("<< /Linearized 1 /L 100 >>")), "Linearized");
    // The type must be a name: a /Type given as a string yields the empty name, as an array does.
    EXPECT_EQ(object_type_name(QPDFObjectHandle::parse("<< /Type (Page) >>")), "");
    EXPECT_EQ(object_type_name(QPDFObjectHandle::parse("[/Type /Page]")), "");
}

// A damaged file can leave a page whose object reads as no dictionary; such a
// page is named rather than counted, since it cannot be written as a page.
TEST(PageCount, NamesAPageThatIsNoDictionary) {
    // Kids are counted from 1 in order. Object 4 is a string, so the second kid fails. Object 9
    // does not exist and reads as null, so the first kid fails.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        std::string error;
    };
    const Case cases[] = {
        {"a string", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page,
                      "(no page)"},
         "page 2 is not a dictionary"},
        {"a missing object", {"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [9 0 R 3 0 R] /Count 2 >>", page},
         "page 1 is not a dictionary"},
    };
    for (const Case& c : cases) {
        auto document = parse_pdf(testing::share(testing::raw_pdf(c.objects)));
        ASSERT_TRUE(document) << c.name << ": " << document.error();
        auto count = page_count(*document);
        ASSERT_FALSE(count) << c.name << ": " << *count;
        EXPECT_EQ(count.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace sheafmill
