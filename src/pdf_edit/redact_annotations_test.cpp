// Annotations under a region lose every text they carry, and fields whose
// widgets are all under regions lose their value.
#include "pdf_edit/redact_annotations.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// A square from 100 to 200 on both axes. Rects such as [150 150 250 250] overlap it partly, and
// [300 300 310 310] lies wholly outside it.
constexpr PdfRect region{100, 100, 200, 200};

QPDFObjectHandle indirect(Fixture& f, const std::string& syntax) {
    return f.qpdf().makeIndirectObject(f.parse(syntax));
}

TEST(NeutraliseAnnotations, TakesTheRichTextAndThePopupsTextsToo) {
    Fixture f;
    QPDFObjectHandle popup = indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [500 500 600 600] /Contents (note) "
                                         "/RC (<p>note</p>) /Open true >>");
    // This note overlaps the region only partly, from 150 to 200, which is still enough for it to
    // be emptied.
    QPDFObjectHandle note = indirect(f, "<< /Type /Annot /Subtype /FreeText /Rect [150 150 250 250] /Contents (note) "
                                        "/RC (<p>note</p>) /DA (/Helv 12 Tf) /Popup " +
                                            popup.unparse() + " >>");
    QPDFObjectHandle quiet_popup = indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [500 500 600 600] >>");
    QPDFObjectHandle away = indirect(f, "<< /Type /Annot /Subtype /Text /Rect [300 300 310 310] /Contents (kept) /RC "
                                        "(<p>kept</p>) >>");
    // Lies fully inside the region; its popup has no Contents key, which checks that none is
    // added.
    QPDFObjectHandle with_quiet_popup = indirect(
        f, "<< /Type /Annot /Subtype /Text /Rect [150 150 160 160] /Popup " + quiet_popup.unparse() + " >>");
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({note, away, with_quiet_popup}));
    f.set_pages({page});

    std::set<QPDFObjGen> hidden;
    // No ids are passed as shared, so every annotation is edited in place.
    neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, {}, hidden);
    EXPECT_EQ(note.getKey("/Contents").getStringValue(), "");
    EXPECT_FALSE(note.hasKey("/RC"));
    EXPECT_EQ(note.getKey("/F").getIntValue(), 2);
    EXPECT_EQ(popup.getKey("/Contents").getStringValue(), "");
    EXPECT_FALSE(popup.hasKey("/RC"));
    EXPECT_FALSE(quiet_popup.hasKey("/Contents"));  // nothing to empty
    EXPECT_EQ(away.getKey("/RC").getStringValue(), "<p>kept</p>");
    // None of these annotations has Subtype Widget, so nothing is recorded.
    EXPECT_TRUE(hidden.empty());  // no widgets among them
}

TEST(EmptyHiddenFields, AFieldLosesItsValueOnlyWhenEveryWidgetIsHidden) {
    Fixture f;
    // Fields: covered (two widgets, on two pages, both under regions), half
    // (one widget under a region, one not), and a parent over a field whose
    // widget is covered.
    QPDFObjectHandle covered = indirect(f, "<< /FT /Tx /T (covered) /V (secret) >>");
    QPDFObjectHandle half = indirect(f, "<< /FT /Tx /T (half) /V (shown) >>");
    // top holds a V but no field type; its only descendant widget is middle_widget, so hiding that
    // widget must empty top's V.
    QPDFObjectHandle top = indirect(f, "<< /T (top) /V (inherited) >>");
    QPDFObjectHandle middle = indirect(f, "<< /FT /Tx /T (middle) /Parent " + top.unparse() + " >>");
    top.replaceKey("/Kids", QPDFObjectHandle::newArray({middle}));
    // Each widget is also appended to its parent's Kids, creating the array if needed, because
    // all_widgets_hidden finds widgets only through Kids.
    auto widget = [&](QPDFObjectHandle parent, const std::string& rect) {
        QPDFObjectHandle w = indirect(f, "<< /Type /Annot /Subtype /Widget /Rect " + rect + " /Parent " +
                                             parent.unparse() + " >>");
        QPDFObjectHandle kids = parent.getKey("/Kids");
        if (!kids.isArray()) {
            parent.replaceKey("/Kids", QPDFObjectHandle::newArray());
            kids = parent.getKey("/Kids");
        }
        kids.appendItem(w);
        return w;
    };
    QPDFObjectHandle covered_1 = widget(covered, "[120 120 140 140]");
    QPDFObjectHandle covered_2 = widget(covered, "[120 120 140 140]");
    QPDFObjectHandle half_in = widget(half, "[150 150 160 160]");
    // Outside the region, so field half keeps a shown widget and must keep its value.
    QPDFObjectHandle half_out = widget(half, "[300 300 310 310]");
    QPDFObjectHandle middle_widget = widget(middle, "[110 110 130 130]");
    QPDFObjectHandle first = f.page("x");
    QPDFObjectHandle second = f.page("x");
    // Only the first page is neutralised first, so covered_2 on the second page is not yet in
    // hidden.
    first.replaceKey("/Annots", QPDFObjectHandle::newArray({covered_1, half_in, half_out, middle_widget}));
    second.replaceKey("/Annots", QPDFObjectHandle::newArray({covered_2}));
    f.set_pages({first, second});

    std::set<QPDFObjGen> hidden;
    neutralise_annotations(f.qpdf(), first.getObjGen(), {region}, {}, hidden);
    empty_hidden_fields(f.qpdf(), hidden);
    EXPECT_EQ(covered.getKey("/V").getStringValue(), "secret");  // its second widget is still shown

    // The same set is passed again, so covered_2 joins covered_1. The second empty_hidden_fields
    // call starts with a fresh seen set and re-judges covered.
    neutralise_annotations(f.qpdf(), second.getObjGen(), {region}, {}, hidden);
    empty_hidden_fields(f.qpdf(), hidden);
    EXPECT_EQ(covered.getKey("/V").getStringValue(), "");
    EXPECT_EQ(half.getKey("/V").getStringValue(), "shown");
    EXPECT_EQ(top.getKey("/V").getStringValue(), "");
    // middle had no V, and empty_hidden_fields only replaces an existing V.
    EXPECT_FALSE(middle.hasKey("/V"));  // no value is added where there was none
}

}  // namespace
}  // namespace sheafmill
