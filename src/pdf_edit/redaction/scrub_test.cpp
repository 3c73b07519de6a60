// The scrub of one page: gathering its content streams and writing the
// scrubbed content back.
#include "pdf_edit/redaction/scrub.hpp"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// The fixture's font is Helvetica without widths, measured by its standard
// widths: at 12 points "Hello" at 72 700 puts the middle of "e" at 84.
constexpr PdfRect over_e{82, 699, 86, 710};
// hello_content after the scrub with the "e" taken out. The ops are written one per line, and the
// glyph becomes a TJ adjustment of -556, the standard Helvetica width of "e". This keeps "llo"
// where it was.
const std::string hello_without_e = "BT\n/F1 12 Tf\n72 700 Td\n[(H) -556(llo)] TJ\nET";

// Deliberately on one line, so the rewritten form with line breaks shows that the scrub wrote the
// stream.
const std::string hello_content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET\n";

// A page showing "Hello" at 72 700 in 12-point /F1.
QPDFObjectHandle hello_page(Fixture& f, const std::string& extra = "") {
    QPDFObjectHandle page = f.page("Hello", extra);
    // Stored with no filter, so the data is plain content.
    page.getKey("/Contents")
        .replaceStreamData(hello_content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return page;
}

// qpdf_dl_all decodes through every filter qpdf can undo, so the comparisons see content rather
// than compressed bytes.
std::string data_of(QPDFObjectHandle stream) {
    std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

QPDFObjectHandle stream_with(Fixture& f, const std::string& data) { return f.qpdf().newStream(data); }

// MCID 0 holds the Hello whose "e" lies under over_e. MCID 1 draws the form, whose MCID 4 holds
// the same Hello and so also loses its "e". MCID 2 is at y 600, outside the area, and MCID 5 is
// empty. The result should list only the three that lost glyphs, page entries first.
TEST(ScrubRedactedText, ReportsTheMarkedContentThatLostGlyphsInThePageAndItsForms) {
    Fixture f;
    // The form is built before the page, so its resources can reuse the fixture's /F1.
    QPDFObjectHandle form = f.qpdf().newStream("/P <</MCID 4>> BDC " + hello_content + " EMC /P <</MCID 5>> BDC EMC");
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", f.parse("[0 0 612 792]"));
    form.getDict().replaceKey("/Resources", f.resources());
    QPDFObjectHandle page = hello_page(f);
    page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Fm0", form}}));
    page.getKey("/Contents")
        .replaceStreamData("/P <</MCID 0>> BDC " + hello_content + " EMC /Figure <</MCID 1>> BDC /Fm0 Do EMC " +
                               "/P <</MCID 2>> BDC BT /F1 12 Tf 72 600 Td (Hello) Tj ET EMC",
                           QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    f.set_pages({page});

    // over_e spans x 82 to 86 and y 699 to 710. Only the Hello at 72 700 has a glyph there.
    Result<std::vector<MarkedContentRef>> emptied = scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e});
    ASSERT_TRUE(emptied) << emptied.error();
    const std::vector<MarkedContentRef> expected = {
        {page.getObjGen(), 0}, {page.getObjGen(), 1}, {form.getObjGen(), 4}};
    EXPECT_EQ(*emptied, expected);
}

TEST(ScrubRedactedText, SingleStreamKeepsItsObject) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    f.set_pages({page});
    // The id is taken before the scrub, so the check below shows that the same object received the
    // new data.
    const QPDFObjGen stream = page.getKey("/Contents").getObjGen();

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    QPDFObjectHandle contents = page.getKey("/Contents");
    EXPECT_EQ(contents.getObjGen(), stream);
    // The rewritten data is stored Flate-compressed.
    EXPECT_TRUE(contents.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    EXPECT_EQ(data_of(contents), hello_without_e);
}

TEST(ScrubRedactedText, ArrayOfOneStreamKeepsItsObject) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    QPDFObjectHandle stream = page.getKey("/Contents");
    stream.replaceStreamData("BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
                             QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());  // claims a filter its bytes do not have
    // The same stream inside an array of one must also stay that object, with the array kept
    // around it.
    page.replaceKey("/Contents", QPDFObjectHandle::newArray({stream}));
    f.set_pages({page});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 1);
    EXPECT_EQ(contents.getArrayItem(0).getObjGen(), stream.getObjGen());
    EXPECT_EQ(data_of(stream), hello_without_e);  // the undecodable bytes were read as they are
}

TEST(ScrubRedactedText, SeveralStreamsBecomeOneAndTheOldOnesLeaveTheFile) {
    Fixture f;
    QPDFObjectHandle page = f.page("x");
    QPDFObjectHandle first = stream_with(f, "BT /F1 12 Tf");
    QPDFObjectHandle second = stream_with(f, "72 700 Td (Hello) Tj ET");
    // An indirect non-stream item between the streams carries its own "Hello". The written file
    // must not hold it either.
    QPDFObjectHandle not_a_stream = f.qpdf().makeIndirectObject(f.parse("<< /Secret (Hello) >>"));
    page.replaceKey("/Contents", QPDFObjectHandle::newArray({first, not_a_stream, second}));
    f.set_pages({page});
    // The scrub and the write act on a document read back from the fixture's bytes, as an export
    // does.
    Result<PdfDocument> document = parse_pdf(testing::share(f.bytes()));
    ASSERT_TRUE(document);
    QPDF& qpdf = *document->qpdf;
    QPDFObjGen page_id = qpdf.getAllPages().at(0).getObjGen();

    // The area spans the whole word. H, e, l, l, o measure 722 + 556 + 222 + 222 + 556 = 2278
    // thousandths, which is 27.336 points at 12, from 72 to 99.336. All five glyphs go, leaving
    // one -2278 adjustment.
    ASSERT_TRUE(scrub_redacted_text(qpdf, page_id, {{71, 699, 103, 710}}));
    QPDFObjectHandle contents = qpdf.getObject(page_id).getKey("/Contents");
    ASSERT_TRUE(contents.isStream());
    EXPECT_NE(contents.getObjGen(), first.getObjGen());
    EXPECT_NE(contents.getObjGen(), second.getObjGen());
    EXPECT_EQ(data_of(contents), "BT\n/F1 12 Tf\n72 700 Td\n[-2278] TJ\nET");

    Result<std::string> written = write_pdf(*document);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(testing::qpdf_check_clean(*written));
    testing::TempDir dir;
    std::filesystem::path file = dir.write("out.pdf", *written);
    std::string expanded =
        testing::run_command("qpdf --qdf --object-streams=disable '" + file.string() + "' -").output;
    EXPECT_FALSE(testing::contains(expanded, "Hello"));
    EXPECT_TRUE(testing::contains(expanded, "[-2278] TJ"));
}

TEST(ScrubRedactedText, ContentsBehindAReferenceToAnArray) {
    Fixture f;
    QPDFObjectHandle page = f.page("x");
    // Contents is a reference to an array, not an array. The two streams are still merged into
    // one.
    QPDFObjectHandle array = f.qpdf().makeIndirectObject(QPDFObjectHandle::newArray(
        {stream_with(f, "BT /F1 12 Tf 72 700 Td"), stream_with(f, "(Hello) Tj ET")}));
    page.replaceKey("/Contents", array);
    f.set_pages({page});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    QPDFObjectHandle contents = page.getKey("/Contents");
    ASSERT_TRUE(contents.isStream());
    EXPECT_EQ(data_of(contents), hello_without_e);
}

// The second page names the same stream through an array. Scrubbing the first page must give it a
// new stream and leave the shared bytes to the second page.
TEST(ScrubRedactedText, StreamSharedWithAnotherPageIsLeftToIt) {
    Fixture f;
    QPDFObjectHandle first = hello_page(f);
    QPDFObjectHandle shared = first.getKey("/Contents");
    QPDFObjectHandle second = f.page("other");
    second.replaceKey("/Contents", QPDFObjectHandle::newArray({shared}));
    f.set_pages({first, second});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), first.getObjGen(), {over_e}));
    EXPECT_NE(first.getKey("/Contents").getObjGen(), shared.getObjGen());
    EXPECT_EQ(data_of(first.getKey("/Contents")), hello_without_e);
    EXPECT_EQ(data_of(shared), hello_content);
}

// With no areas, the content is still parsed and written back in the scrubber's own layout.
TEST(ScrubRedactedText, RewritesTheContentEvenWhenNothingIsRemoved) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    f.set_pages({page});
    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {}));
    EXPECT_EQ(data_of(page.getKey("/Contents")), "BT\n/F1 12 Tf\n72 700 Td\n(Hello) Tj\nET");
}

// No Contents at all, and a Contents that is an integer, both succeed and are left as they were.
// An empty array is replaced.
TEST(ScrubRedactedText, PagesWithoutReplaceableContentAreLeftAlone) {
    Fixture f;
    QPDFObjectHandle blank = f.page("x");
    blank.removeKey("/Contents");
    QPDFObjectHandle odd = f.page("x");
    odd.replaceKey("/Contents", QPDFObjectHandle::newInteger(7));
    QPDFObjectHandle dangling = f.page("x");
    dangling.replaceKey("/Contents", f.parse("[]"));
    f.set_pages({blank, odd, dangling});

    EXPECT_TRUE(scrub_redacted_text(f.qpdf(), blank.getObjGen(), {over_e}));
    EXPECT_FALSE(blank.hasKey("/Contents"));
    EXPECT_TRUE(scrub_redacted_text(f.qpdf(), odd.getObjGen(), {over_e}));
    EXPECT_TRUE(odd.getKey("/Contents").isInteger());
    // An empty array is several streams in the sense that counts: one new, empty stream.
    EXPECT_TRUE(scrub_redacted_text(f.qpdf(), dangling.getObjGen(), {over_e}));
    ASSERT_TRUE(dangling.getKey("/Contents").isStream());
    EXPECT_EQ(data_of(dangling.getKey("/Contents")), "");
}

TEST(ScrubRedactedText, ContentThatDoesNotParseFailsAndStays) {
    Fixture f;
    QPDFObjectHandle page = hello_page(f);
    QPDFObjectHandle stream = page.getKey("/Contents");
    // The string is never closed, so the content cannot be parsed.
    stream.replaceStreamData("BT /F1 12 Tf 72 700 Td (Hello Tj ET", QPDFObjectHandle::newNull(),
                             QPDFObjectHandle::newNull());
    f.set_pages({page});

    auto scrubbed = scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e});
    ASSERT_FALSE(scrubbed);
    EXPECT_TRUE(scrubbed.error().starts_with("decode page content: ")) << scrubbed.error();
    // A failed scrub leaves the stream's bytes untouched.
    EXPECT_EQ(data_of(stream), "BT /F1 12 Tf 72 700 Td (Hello Tj ET");
}

}  // namespace
}  // namespace sheafmill
