// Two pages that list the same annotations, as a file may: a redaction on
// one leaves the annotations that the other shows as they were.
#include "pdf_edit/shared_annotations.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/annotations.hpp"
#include "pdf_edit/redaction/redaction.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Two page objects list one widget, one note and its popup. Only page 1 is redacted. Page 2 must
// keep the originals, and page 1 must get hidden copies that still point at each other.
TEST(SharedAnnotations, ARedactionOnOneListingLeavesTheOtherListingsWidgetsAndNotes) {
    Fixture f;
    // The widget's normal appearance, so the test can see that "/AP" is removed from the copy
    // only.
    QPDFObjectHandle appearance = f.qpdf().newStream("0 0 1 rg 0 0 200 50 re f\n");
    appearance.getDict().replaceKey("/BBox", f.parse("[0 0 200 50]"));
    QPDFObjectHandle field = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /F 4 /Rect [100 600 300 650] >>"));
    field.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    QPDFObjectHandle popup = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /Annot /Subtype /Popup /Rect [400 400 500 500] /Contents (a note) >>"));
    QPDFObjectHandle note = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /Annot /Subtype /Text /Rect [120 560 140 580] /Contents (a note) >>"));
    // The note and its popup refer to each other in both directions, a link that the copies must
    // rebuild among themselves.
    note.replaceKey("/Popup", popup);
    popup.replaceKey("/Parent", note);
    // Both pages are made from the same name; the assertion below requires that they are separate
    // objects.
    QPDFObjectHandle page = f.page("form"), again = f.page("form");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field, note, popup}));
    again.replaceKey("/Annots", QPDFObjectHandle::newArray({field, note, popup}));
    f.set_pages({page, again});
    f.catalog().replaceKey("/AcroForm", f.parse("<< /Fields [" + field.unparse() + "] >>"));

    QPDF& qpdf = f.qpdf();
    std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    // If the pages were one object, the redaction would reach both listings and the test would
    // prove nothing.
    ASSERT_NE(pages[0].getObjGen(), pages[1].getObjGen());
    const std::vector<QPDFObjGen> before = page_annotation_refs(qpdf, pages[1].getObjGen());
    ASSERT_EQ(before, page_annotation_refs(qpdf, pages[0].getObjGen()));
    // All three annotations count as shared.
    EXPECT_EQ(annotations_on_several_pages(qpdf, {pages[0].getObjGen(), pages[1].getObjGen()}),
              (std::set<QPDFObjGen>(before.begin(), before.end())));

    // Over the field and the note on the first listing, shown unturned.
    ASSERT_TRUE(apply_redactions(qpdf, {{1, 90.0 / 612, 130.0 / 792, 220.0 / 612, 110.0 / 792}}));

    // The second listing still shows the originals, untouched.
    EXPECT_EQ(page_annotation_refs(qpdf, pages[1].getObjGen()), before);
    // The entries of before are taken as widget, note and popup, the order of the "Annots" array.
    QPDFObjectHandle widget = qpdf.getObject(before[0]);
    EXPECT_EQ(widget.getKey("/V").getUTF8Value(), "Ada");
    EXPECT_EQ(widget.getKey("/F").getIntValue(), 4);
    EXPECT_TRUE(widget.hasKey("/AP"));
    EXPECT_EQ(qpdf.getObject(before[1]).getKey("/Contents").getUTF8Value(), "a note");
    EXPECT_EQ(qpdf.getObject(before[2]).getKey("/Contents").getUTF8Value(), "a note");

    // The first listing has copies of its own, emptied and hidden.
    const std::vector<QPDFObjGen> after = page_annotation_refs(qpdf, pages[0].getObjGen());
    ASSERT_EQ(after.size(), 3u);
    // Every entry on page 1 now refers to a new object.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(after[i], before[i]) << i;
    QPDFObjectHandle hidden_widget = qpdf.getObject(after[0]);
    EXPECT_EQ(hidden_widget.getKey("/V").getUTF8Value(), "");
    // A flag value of 2 is the PDF Hidden bit, which replaces the original Print value of 4.
    EXPECT_EQ(hidden_widget.getKey("/F").getIntValue(), 2);
    EXPECT_FALSE(hidden_widget.hasKey("/AP"));
    QPDFObjectHandle hidden_note = qpdf.getObject(after[1]);
    EXPECT_EQ(hidden_note.getKey("/Contents").getUTF8Value(), "");
    // The copied note's popup is the copied popup, not the original.
    EXPECT_EQ(hidden_note.getKey("/Popup").getObjGen(), after[2]);
    EXPECT_EQ(qpdf.getObject(after[2]).getKey("/Contents").getUTF8Value(), "");
    EXPECT_EQ(qpdf.getObject(after[2]).getKey("/Parent").getObjGen(), after[1]);
}

// An annotation listed twice on one page does not count as shared; only b, which both pages list,
// does.
TEST(SharedAnnotations, OnlyWhatSeveralPagesListCounts) {
    Fixture f;
    QPDFObjectHandle a = f.qpdf().makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"));
    QPDFObjectHandle b = f.qpdf().makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"));
    QPDFObjectHandle first = f.page("one");
    QPDFObjectHandle second = f.page("two");
    // a appears twice here so the test can show that repeats within one page are not counted.
    first.replaceKey("/Annots", QPDFObjectHandle::newArray({a, a, b}));  // a twice on one page
    second.replaceKey("/Annots", QPDFObjectHandle::newArray({b}));
    f.set_pages({first, second});
    EXPECT_EQ(annotations_on_several_pages(f.qpdf(), {first.getObjGen(), second.getObjGen()}),
              std::set<QPDFObjGen>{b.getObjGen()});
}

}  // namespace
}  // namespace sheafmill
