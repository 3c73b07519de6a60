// Form XObjects, images and named property lists reached by the scrub of a
// page: each page scrubs copies of its own and the originals stay for the
// others.
#include "pdf_edit/redaction/redact_xobjects.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/redaction/scrub.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// "Hello" at 72 700 in 12-point Helvetica puts "e" between 80.7 and 87.3.
constexpr PdfRect over_e{82, 699, 86, 710};
// The content that each form in these tests draws by default. over_e lies on its second glyph, so
// a scrub keeps "H" and "llo" and drops only the "e".
const std::string hello = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
// What a scrubbed copy of `hello` decodes to. The "e" is gone, and the TJ adjustment of -556
// thousandths of the 12-point size (6.672 points) moves "llo" right in place of the dropped
// glyph's advance, so the kept glyphs stay where they were drawn.
const std::string hello_without_e = "BT\n/F1 12 Tf\n72 700 Td\n[(H) -556(llo)] TJ\nET";

// A form XObject holding `content`, its dictionary filled in two passes: first the form keys with
// the fixture's resources, then `entries`, whose keys replace those of the first pass. For
// example, "/BBox [0 0 50 50]" overrides the full-page box.
QPDFObjectHandle form(Fixture& f, const std::string& content, const std::string& entries = "") {
    QPDFObjectHandle xobject = f.qpdf().newStream(content);
    for (const std::string& dict : {"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " +
                                        f.resources().unparse() + " >>",
                                    "<< " + entries + " >>"}) {
        for (const auto& [key, value] : f.parse(dict).getDictAsMap()) xobject.getDict().replaceKey(key, value);
    }
    return xobject;
}

// A page drawing `content`, its resources giving /F1 as the fixture's font and the XObjects
// written out in `xobjects`. The content stream's data is stored with no filter.
QPDFObjectHandle page_drawing(Fixture& f, const std::string& content, const std::string& xobjects) {
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Resources",
                    f.parse("<< /Font << /F1 " + f.font().unparse() + " >> /XObject << " + xobjects + " >> >>"));
    page.getKey("/Contents").replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return page;
}

QPDFObjectHandle xobjects_of(QPDFObjectHandle page) { return page.getKey("/Resources").getKey("/XObject"); }

// One form object is named /Fm0 by both pages. Scrubbing the first page must give it a scrubbed
// copy under a new name, while the second page and the original stream stay as they were.
TEST(ScrubXObjects, APageScrubsItsOwnCopyOfASharedForm) {
    Fixture f;
    QPDFObjectHandle fm = form(f, hello);
    QPDFObjectHandle first = page_drawing(f, "/Fm0 Do", "/Fm0 " + fm.unparse());
    QPDFObjectHandle second = page_drawing(f, "/Fm0 Do", "/Fm0 " + fm.unparse());
    f.set_pages({first, second});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), first.getObjGen(), {over_e}));
    EXPECT_EQ(testing::decoded(first.getKey("/Contents")), "/SmRd Do");
    // The only /Fm0 Do on the first page was rewritten, so /Fm0 no longer appears in that page's
    // XObjects and the copy is the sole entry.
    EXPECT_EQ(xobjects_of(first).getKeys(), (std::set<std::string>{"/SmRd"}));
    QPDFObjectHandle copy = xobjects_of(first).getKey("/SmRd");
    EXPECT_NE(copy.getObjGen(), fm.getObjGen());
    EXPECT_EQ(testing::decoded(copy), hello_without_e);
    EXPECT_TRUE(copy.getDict().getKey("/Subtype").isNameAndEquals("/Form"));
    // The original stream keeps its unscrubbed text.
    EXPECT_EQ(testing::decoded(fm), hello);
    // The second page still names the original object, not the copy.
    EXPECT_EQ(xobjects_of(second).getKey("/Fm0").getObjGen(), fm.getObjGen());
}

// The same form is drawn three times: at its own place, 100 points lower (its text at 600, clear
// of both regions), and doubled from 72 500. In the doubled drawing, "Hello" at 72 700 lands at
// 2·72−72 = 72 and 2·700−900 = 500, and its "e" (80.7 to 87.3 in the form) lands at 89.4 to 102.6,
// around the second region.
TEST(ScrubXObjects, EachDrawingIsJudgedWithItsOwnMatrix) {
    Fixture f;
    QPDFObjectHandle fm = form(f, hello);
    QPDFObjectHandle page = page_drawing(f, "/Fm0 Do q 1 0 0 1 0 -100 cm /Fm0 Do Q q 2 0 0 2 -72 -900 cm /Fm0 Do Q",
                                         "/Fm0 " + fm.unparse());
    f.set_pages({page});

    // Over the "e" of the first drawing, and over the "e" of the third,
    // drawn twice as large from 72 500.
    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e, {92, 500, 100, 515}}));
    // Each drawing that a region touches gets a copy of its own: the first /SmRd, the third
    // /SmRd2. The middle drawing, under no region, keeps /Fm0.
    EXPECT_EQ(testing::decoded(page.getKey("/Contents")),
              "/SmRd Do\nq\n1 0 0 1 0 -100 cm\n/Fm0 Do\nQ\nq\n2 0 0 2 -72 -900 cm\n/SmRd2 Do\nQ");
    EXPECT_EQ(testing::decoded(xobjects_of(page).getKey("/SmRd")), hello_without_e);
    EXPECT_EQ(testing::decoded(xobjects_of(page).getKey("/SmRd2")), hello_without_e);
    EXPECT_EQ(xobjects_of(page).getKey("/Fm0").getObjGen(), fm.getObjGen());  // still drawn once
}

TEST(ScrubXObjects, FormsARegionDoesNotTouchStayAsTheyAre) {
    Fixture f;
    QPDFObjectHandle fm = form(f, hello, "/BBox [0 0 50 50]");
    QPDFObjectHandle untouched = form(f, "BT /F1 12 Tf 300 300 Td (Far) Tj ET");
    QPDFObjectHandle page =
        page_drawing(f, "/Fm0 Do /Fm1 Do", "/Fm0 " + fm.unparse() + " /Fm1 " + untouched.unparse());
    f.set_pages({page});

    // The first form's box keeps it away from the region; the second draws nothing there.
    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    // Both Do operations keep their names and no copy is registered; the page content is only
    // written back one operation to a line.
    EXPECT_EQ(testing::decoded(page.getKey("/Contents")), "/Fm0 Do\n/Fm1 Do");
    EXPECT_EQ(xobjects_of(page).getKeys(), (std::set<std::string>{"/Fm0", "/Fm1"}));
}

// The inner form's matrix shifts its text at 800 down to 700 on the page, under over_e, and its
// box reaches 900 so the text is not clipped. The outer form's resources hold only the inner form.
TEST(ScrubXObjects, NestedFormsAreCopiedAllTheWayDown) {
    Fixture f;
    QPDFObjectHandle inner =
        form(f, "BT /F1 12 Tf 72 800 Td (Hello) Tj ET", "/Matrix [1 0 0 1 0 -100] /BBox [0 0 612 900]");
    QPDFObjectHandle outer = form(f, "/In Do");
    outer.getDict().replaceKey("/Resources", f.parse("<< /XObject << /In " + inner.unparse() + " >> >>"));
    QPDFObjectHandle page = page_drawing(f, "/Out Do", "/Out " + outer.unparse());
    f.set_pages({page});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    QPDFObjectHandle outer_copy = xobjects_of(page).getKey("/SmRd");
    ASSERT_TRUE(outer_copy.isStream());
    EXPECT_EQ(testing::decoded(outer_copy), "/SmRd Do");
    // Copies are named in the resources of the copy that draws them: the outer copy's own /SmRd is
    // the inner copy.
    QPDFObjectHandle inner_copy = outer_copy.getDict().getKey("/Resources").getKey("/XObject").getKey("/SmRd");
    EXPECT_EQ(testing::decoded(inner_copy), "BT\n/F1 12 Tf\n72 800 Td\n[(H) -556(llo)] TJ\nET");
    // Both originals keep their content, and the outer one still names the original inner form.
    EXPECT_EQ(testing::decoded(outer), "/In Do");
    EXPECT_EQ(outer.getDict().getKey("/Resources").getKey("/XObject").getKey("/In").getObjGen(), inner.getObjGen());
}

// Two forms that the region reaches. One names itself as /Me before drawing "Hello". The other is
// a chain of max_form_depth wrappers above a form drawing "Hello", which therefore sits one level
// past the limit.
TEST(ScrubXObjects, AFormThatDrawsItselfOrNestsTooDeepLeavesTheCopy) {
    Fixture f;
    QPDFObjectHandle cycle = form(f, "/Me Do " + hello);
    cycle.getDict().getKey("/Resources").replaceKey("/XObject", f.parse("<< /Me " + cycle.unparse() + " >>"));
    // A chain of forms one deeper than the limit, the text at the bottom.
    QPDFObjectHandle below = form(f, hello);
    // Each pass wraps the previous top in a form that draws it as /Next; after 12 passes, the
    // page's /Deep is the outermost of 13 forms.
    for (int level = 0; level < max_form_depth; ++level) {
        QPDFObjectHandle above = form(f, "/Next Do");
        above.getDict().replaceKey("/Resources", f.parse("<< /XObject << /Next " + below.unparse() + " >> >>"));
        below = above;
    }
    QPDFObjectHandle page = page_drawing(f, "/Cycle Do /Deep Do", "/Cycle " + cycle.unparse() + " /Deep " + below.unparse());
    f.set_pages({page});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e}));
    EXPECT_EQ(testing::decoded(page.getKey("/Contents")), "/SmRd Do\n/SmRd2 Do");
    EXPECT_EQ(testing::decoded(xobjects_of(page).getKey("/SmRd")), hello_without_e);  // without drawing itself
    // Walks down the copies from the page's /SmRd2, counting levels while each copy still draws
    // the next as /SmRd. With the limit at 12, the walk stops at the twelfth copy, whose Do of the
    // text form at depth 13 was removed.
    QPDFObjectHandle level = xobjects_of(page).getKey("/SmRd2");
    int depth = 1;
    while (testing::decoded(level) == "/SmRd Do") {
        level = level.getDict().getKey("/Resources").getKey("/XObject").getKey("/SmRd");
        ++depth;
    }
    EXPECT_EQ(depth, max_form_depth);
    EXPECT_EQ(testing::decoded(level), "");  // the form past the limit is no longer drawn
}

// A 2 × 2 gray image, every sample 0x80, drawn over 80..100 × 690..710 and again at 300 300, plus
// a 1 × 1 inline image at the origin. The region covers the lower-left quarter of the first
// drawing; rows run from the top, so that is sample 2 of samples 0 to 3.
TEST(ScrubXObjects, ImagesUnderARegionAreDrawnAsBlackenedCopies) {
    Fixture f;
    QPDFObjectHandle image = f.qpdf().newStream(std::string(4, '\x80'));
    for (const auto& [key, value] :
         f.parse("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>")
             .getDictAsMap()) {
        image.getDict().replaceKey(key, value);
    }
    QPDFObjectHandle page = page_drawing(
        f, "q 20 0 0 20 80 690 cm /Im0 Do Q q 20 0 0 20 300 300 cm /Im0 Do Q BI /W 1 /H 1 /BPC 8 /CS /G ID x EI",
        "/Im0 " + image.unparse());
    f.set_pages({page});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), page.getObjGen(), {{80, 690, 90, 700}}));
    // Only the covered drawing is pointed at the copy. The drawing at 300 300 keeps /Im0, and the
    // inline image at the origin stays as it was.
    EXPECT_EQ(testing::decoded(page.getKey("/Contents")),
              "q\n20 0 0 20 80 690 cm\n/SmRd Do\nQ\nq\n20 0 0 20 300 300 cm\n/Im0 Do\nQ\nBI /W 1 /H 1 /BPC 8 /CS "
              "/G ID x EI");
    // Only sample 2 of the copy is set to zero; the other three keep 0x80.
    EXPECT_EQ(testing::decoded(xobjects_of(page).getKey("/SmRd")), std::string("\x80\x80\0\x80", 4));
    EXPECT_EQ(testing::decoded(image), std::string(4, '\x80'));
}

// Two pages, each failing inside what it draws: a form whose string is never closed, and a CCITT
// fax image that fills the whole scanned page and so lies under over_e.
TEST(ScrubXObjects, FailuresInsideAFormEndTheScrub) {
    Fixture f;
    QPDFObjectHandle broken = form(f, "BT (unclosed Tj ET");
    QPDFObjectHandle fax = f.qpdf().newStream("xx");
    for (const auto& [key, value] :
         f.parse("<< /Subtype /Image /Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
                 "/CCITTFaxDecode >>")
             .getDictAsMap()) {
        fax.getDict().replaceKey(key, value);
    }
    QPDFObjectHandle page = page_drawing(f, "/Fm0 Do", "/Fm0 " + broken.unparse());
    QPDFObjectHandle scan = page_drawing(f, "612 0 0 792 0 0 cm /Im0 Do", "/Im0 " + fax.unparse());
    f.set_pages({page, scan});

    auto scrubbed = scrub_redacted_text(f.qpdf(), page.getObjGen(), {over_e});
    ASSERT_FALSE(scrubbed);
    EXPECT_TRUE(scrubbed.error().starts_with("decode XObject content: ")) << scrubbed.error();
    scrubbed = scrub_redacted_text(f.qpdf(), scan.getObjGen(), {over_e});
    ASSERT_FALSE(scrubbed);
    EXPECT_TRUE(scrubbed.error().starts_with("an image under a region cannot be decoded: CCITT fax data"))
        << scrubbed.error();
    // The failed scrub leaves the scanned page's content bytes exactly as they were.
    EXPECT_EQ(testing::decoded(scan.getKey("/Contents")), "612 0 0 792 0 0 cm /Im0 Do");
}

// One property list is named twice in resources that both pages share: as /MC0 around "Hello" and
// as /MC1 around nothing. Only /MC0's marked content loses a glyph.
TEST(ScrubXObjects, NamedPropertyListsThatLostGlyphsLoseTheirReplacementText) {
    Fixture f;
    QPDFObjectHandle properties = f.qpdf().makeIndirectObject(f.parse("<< /ActualText (Hello) /Alt (Hi) /E (H) /Contents (Hello) /Lang (en) >>"));
    QPDFObjectHandle resources = f.qpdf().makeIndirectObject(
        f.parse("<< /Font << /F1 " + f.font().unparse() + " >> /Properties << /MC0 " + properties.unparse() +
                " /MC1 " + properties.unparse() + " >> >>"));
    QPDFObjectHandle first = f.page("x");
    QPDFObjectHandle second = f.page("x");
    for (QPDFObjectHandle page : {first, second}) {
        page.replaceKey("/Resources", resources);
        page.getKey("/Contents").replaceStreamData("/Span /MC0 BDC " + hello + " EMC /Span /MC1 BDC EMC",
                                                   QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
    f.set_pages({first, second});

    ASSERT_TRUE(scrub_redacted_text(f.qpdf(), first.getObjGen(), {over_e}));
    QPDFObjectHandle own = first.getKey("/Resources");
    // The first page gets resources of its own instead of changing the shared object.
    EXPECT_NE(own.getObjGen(), resources.getObjGen());
    // /ActualText, /Alt, /E and /Contents are dropped from /MC0's copy, while /Lang stays.
    EXPECT_EQ(own.getKey("/Properties").getKey("/MC0").unparse(), "<< /Lang (en) >>");
    // /MC1 lost no glyphs, so it still names the original list.
    EXPECT_EQ(own.getKey("/Properties").getKey("/MC1").getObjGen(), properties.getObjGen());
    EXPECT_EQ(second.getKey("/Resources").getObjGen(), resources.getObjGen());
    // The shared original keeps its texts for the second page.
    EXPECT_TRUE(properties.hasKey("/ActualText"));
}

}  // namespace
}  // namespace sheafmill
