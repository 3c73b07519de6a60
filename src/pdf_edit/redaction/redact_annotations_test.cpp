// Annotations under a region lose every text they carry, and fields whose
// widgets are all under regions lose their value.
#include "pdf_edit/redaction/redact_annotations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/shared_annotations.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// An annotation is covered when its Rect overlaps 100 to 200 on both axes by more than an edge;
// rects at 300 and beyond, or at 500 to 600, are away from it.
constexpr PdfRect region{100, 100, 200, 200};

// Makes the object indirect, so it has the id that the state sets record and that unparse() writes
// as a reference. The handle kept here then sees the changes made through that id.
QPDFObjectHandle indirect(Fixture& f, const std::string& syntax) {
    return f.qpdf().makeIndirectObject(f.parse(syntax));
}

TEST(NeutraliseAnnotations, TakesTheRichTextAndThePopupsTextsToo) {
    Fixture f;
    // This popup lies away from the region, at 500, yet is emptied through the covered note that
    // names it as its Popup.
    QPDFObjectHandle popup = indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [500 500 600 600] /Contents (note) "
                                         "/RC (<p>note</p>) /Open true >>");
    QPDFObjectHandle note = indirect(f, "<< /Type /Annot /Subtype /FreeText /Rect [150 150 250 250] /Contents (note) "
                                        "/RC (<p>note</p>) /DA (/Helv 12 Tf) /Popup " +
                                            popup.unparse() + " >>");
    // A popup with no Contents: empty_texts replaces Contents only where the key exists.
    QPDFObjectHandle quiet_popup = indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [500 500 600 600] >>");
    // At 300 to 310 this note does not overlap the region, so both of its texts stay.
    QPDFObjectHandle away = indirect(f, "<< /Type /Annot /Subtype /Text /Rect [300 300 310 310] /Contents (kept) /RC "
                                        "(<p>kept</p>) >>");
    QPDFObjectHandle with_quiet_popup = indirect(
        f, "<< /Type /Annot /Subtype /Text /Rect [150 150 160 160] /Popup " + quiet_popup.unparse() + " >>");
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({note, away, with_quiet_popup}));
    f.set_pages({page});

    AnnotationRedaction state;
    neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, state);
    EXPECT_EQ(note.getKey("/Contents").getStringValue(), "");
    EXPECT_FALSE(note.hasKey("/RC"));
    EXPECT_EQ(note.getKey("/F").getIntValue(), 2);
    EXPECT_EQ(popup.getKey("/Contents").getStringValue(), "");
    EXPECT_FALSE(popup.hasKey("/RC"));
    EXPECT_FALSE(quiet_popup.hasKey("/Contents"));  // nothing to empty
    EXPECT_EQ(away.getKey("/RC").getStringValue(), "<p>kept</p>");
    EXPECT_TRUE(state.hidden_widgets.empty());  // no widgets among them
}

TEST(EmptyHiddenFields, AFieldLosesItsValueOnlyWhenEveryWidgetIsHidden) {
    Fixture f;
    // Fields: covered (two widgets, on two pages, both under regions), half
    // (one widget under a region, one not), and a parent over a field whose
    // widget is covered.
    QPDFObjectHandle covered = indirect(f, "<< /FT /Tx /T (covered) /V (secret) >>");
    QPDFObjectHandle half = indirect(f, "<< /FT /Tx /T (half) /V (shown) >>");
    // top has no FT, and no parent gives one, so field_type finds none and its emptied value
    // becomes an empty string rather than Off.
    QPDFObjectHandle top = indirect(f, "<< /T (top) /V (inherited) >>");
    // middle has a type but no V.
    QPDFObjectHandle middle = indirect(f, "<< /FT /Tx /T (middle) /Parent " + top.unparse() + " >>");
    top.replaceKey("/Kids", QPDFObjectHandle::newArray({middle}));
    // Links each widget both ways: through /Parent, which empty_hidden_fields climbs, and through
    // the parent's /Kids, which all_widgets_hidden descends. /Kids is created when it is missing.
    auto widget = [&](QPDFObjectHandle parent, const std::string& rect) {
        QPDFObjectHandle w = indirect(f, "<< /Type /Annot /Subtype /Widget /Rect " + rect + " /Parent " +
                                             parent.unparse() + " >>");
        QPDFObjectHandle kids = parent.getKey("/Kids");
        if (!kids.isArray()) {
            parent.replaceKey("/Kids", QPDFObjectHandle::newArray());
            // Fetched again so that appendItem changes the array the dictionary now holds.
            kids = parent.getKey("/Kids");
        }
        kids.appendItem(w);
        return w;
    };
    QPDFObjectHandle covered_1 = widget(covered, "[120 120 140 140]");
    QPDFObjectHandle covered_2 = widget(covered, "[120 120 140 140]");
    QPDFObjectHandle half_in = widget(half, "[150 150 160 160]");
    QPDFObjectHandle half_out = widget(half, "[300 300 310 310]");
    QPDFObjectHandle middle_widget = widget(middle, "[110 110 130 130]");
    QPDFObjectHandle first = f.page("x");
    // Two separate page objects; covered has one widget on each.
    QPDFObjectHandle second = f.page("x");
    first.replaceKey("/Annots", QPDFObjectHandle::newArray({covered_1, half_in, half_out, middle_widget}));
    second.replaceKey("/Annots", QPDFObjectHandle::newArray({covered_2}));
    f.set_pages({first, second});

    AnnotationRedaction state;
    // Only the first page is neutralised, so covered_2 is not among hidden_widgets. half_in is
    // hidden, but half_out never is.
    neutralise_annotations(f.qpdf(), first.getObjGen(), {region}, state);
    finish_annotation_redaction(f.qpdf(), {first.getObjGen(), second.getObjGen()}, state);
    EXPECT_EQ(covered.getKey("/V").getStringValue(), "secret");  // its second widget is still shown

    // Now both widgets of covered are hidden, so finishing again empties covered. middle_widget
    // was hidden on the first page, so the walk up from it reaches top, whose only descendant
    // widget is hidden, and top loses its value.
    neutralise_annotations(f.qpdf(), second.getObjGen(), {region}, state);
    finish_annotation_redaction(f.qpdf(), {first.getObjGen(), second.getObjGen()}, state);
    EXPECT_EQ(covered.getKey("/V").getStringValue(), "");
    EXPECT_EQ(half.getKey("/V").getStringValue(), "shown");
    EXPECT_EQ(top.getKey("/V").getStringValue(), "");
    EXPECT_FALSE(middle.hasKey("/V"));  // no value is added where there was none
}


TEST(NeutraliseAnnotations, TakesEveryEntryThatTellsAValue) {
    Fixture f;
    auto indirect = [&](const std::string& syntax) { return f.qpdf().makeIndirectObject(f.parse(syntax)); };
    // One action is named by both /A and /PA, and both keys go.
    QPDFObjectHandle action = indirect("<< /S /URI /URI (https://example.com/covered) >>");
    QPDFObjectHandle link = indirect("<< /Type /Annot /Subtype /Link /Rect [110 110 120 120] /A " + action.unparse() +
                                     " /PA " + action.unparse() + " >>");
    // An indirect MK, as if several widgets shared it: box gets a shallow copy without the
    // captions, while this object stays as it was.
    QPDFObjectHandle shared_mk = indirect("<< /CA (caption) /RC (rollover) /AC (down) /BG [1 1 0] >>");
    // A button field: once finish_annotation_redaction sees its only widget, box, hidden, its
    // value becomes the name Off rather than an empty string.
    QPDFObjectHandle check = indirect("<< /FT /Btn /T (check) /V /Yes /DV /Yes /TU (Agreed) >>");
    QPDFObjectHandle box = indirect("<< /Type /Annot /Subtype /Widget /Rect [130 130 140 140] /AS /Yes /MK " +
                                    shared_mk.unparse() + " /Parent " + check.unparse() + " >>");
    check.replaceKey("/Kids", QPDFObjectHandle::newArray({box}));
    // A widget merged with its choice field: its own /FT lets empty_field_entries empty /V, /Opt,
    // /I and /RV during neutralise_annotations itself.
    QPDFObjectHandle choice = indirect(
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (choice) /Rect [150 150 160 160] /Opt [(a) (b)] /V (b) "
        "/I [1] /RV (<p>b</p>) >>");
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({link, box, choice}));
    f.set_pages({page});

    AnnotationRedaction state;
    neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, state);
    finish_annotation_redaction(f.qpdf(), {page.getObjGen()}, state);
    EXPECT_FALSE(link.hasKey("/A"));
    EXPECT_FALSE(link.hasKey("/PA"));
    EXPECT_TRUE(box.getKey("/AS").isNameAndEquals("/Off"));
    // Emptied in finish_annotation_redaction, because check's only kid, box, is hidden.
    EXPECT_TRUE(check.getKey("/V").isNameAndEquals("/Off"));
    EXPECT_FALSE(check.hasKey("/DV"));
    EXPECT_FALSE(check.hasKey("/TU"));
    QPDFObjectHandle mk = box.getKey("/MK");
    EXPECT_FALSE(mk.hasKey("/CA") || mk.hasKey("/RC") || mk.hasKey("/AC"));
    // BG draws no text, so the copy keeps it.
    EXPECT_TRUE(mk.hasKey("/BG"));
    EXPECT_EQ(shared_mk.getKey("/CA").getStringValue(), "caption");  // another widget may show it
    EXPECT_EQ(choice.getKey("/V").getStringValue(), "");
    EXPECT_FALSE(choice.hasKey("/I") || choice.hasKey("/RV"));
    // Opt stays as a key, because empty_field_entries puts an empty array in its place.
    EXPECT_TRUE(choice.hasKey("/Opt"));
}

// A viewer's private copy of an annotation (the macOS viewer's, say) holds
// its texts and appearance again: a covered annotation keeps only what the
// format defines for its kind; one away from the regions keeps everything.
TEST(NeutraliseAnnotations, KeepsOnlyTheEntriesTheFormatDefinesForTheKind) {
    // Neither entry is defined for any kind. Covered annotations lose both, while annotations away
    // from the region keep them, as the checks at the end of the loop require.
    const std::string private_copy =
        " /AAPL:AKExtras << /AAPL:AKPDFAnnotationDictionary << /Contents (covered) >> >> /Unknown 1";
    struct Case {
        const char* what;
        std::string entries;  // besides Type, Rect and the private entries
        std::vector<std::string> kept;
        std::vector<std::string> dropped;
    };
    // For each case, kept lists entries that survive covering, and dropped lists those that
    // survive only away from the region. These are Vertices for a note, T for a link that is not
    // markup, Popup for a widget, and Open for an unknown kind.
    const std::vector<Case> cases = {
        {"a note", "/Subtype /Text /Name /Comment /Open true /State (x) /StateModel (Review) /T (author) /NM (n1) "
                   "/Vertices [1 2]",
         {"/Subtype", "/Name", "/Open", "/State", "/StateModel", "/T", "/NM"},
         {"/Vertices"}},
        {"a free text", "/Subtype /FreeText /DA (/Helv 12 Tf) /DS (font: Helv) /Q 1 /BE << /S /C >> /CL [1 2 3 4]",
         {"/DA", "/DS", "/Q", "/BE", "/CL"},
         {}},
        {"a link", "/Subtype /Link /Dest [3 0 R /Fit] /H /I /QuadPoints [1 2 3 4 5 6 7 8] /T (not a markup one)",
         {"/Dest", "/H", "/QuadPoints"},
         {"/T"}},
        {"a widget merged with its field",
         "/Subtype /Widget /FT /Tx /T (name) /Ff 4096 /MaxLen 9 /DA (/Helv 0 Tf) /Q 2 /MK << /BG [1 1 1] >> "
         "/Kids [] /Popup << /Subtype /Popup >>",
         {"/FT", "/T", "/Ff", "/MaxLen", "/DA", "/Q", "/MK", "/Kids"},
         {"/Popup"}},
        {"an unknown kind", "/Subtype /Custom /NM (n2) /Open true", {"/Subtype", "/NM"}, {"/Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool covered : {true, false}) {
            // A fresh Fixture for each run, so covered and away annotations never share a
            // document.
            Fixture f;
            QPDFObjectHandle annotation =
                indirect(f, "<< /Type /Annot /Rect " + std::string(covered ? "[120 120 130 130]" : "[300 300 310 310]") +
                                " " + c.entries + private_copy + " >>");
            QPDFObjectHandle page = f.page("x");
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));
            f.set_pages({page});
            AnnotationRedaction state;
            neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, state);
            for (const std::string& key : c.kept) EXPECT_TRUE(annotation.hasKey(key)) << key;
            // Type and Rect stay in every case.
            for (const std::string& key : {std::string("/Type"), std::string("/Rect")})
                EXPECT_TRUE(annotation.hasKey(key)) << key;
            for (const std::string& key : {std::string("/AAPL:AKExtras"), std::string("/Unknown")})
                EXPECT_EQ(annotation.hasKey(key), !covered) << key;
            for (const std::string& key : c.dropped) EXPECT_EQ(annotation.hasKey(key), !covered) << key;
        }
    }
}

// The note whose covered popup shows its texts loses its private copy of
// them too, and a covered note's popup loses its own.
TEST(NeutraliseAnnotations, APopupAndItsNoteLoseTheirPrivateCopiesWithTheirTexts) {
    Fixture f;
    const std::string private_copy = " /AAPL:AKExtras << /AAPL:AKPDFAnnotationDictionary << /Contents (said) >> >>";
    QPDFObjectHandle away_note = indirect(
        f, "<< /Type /Annot /Subtype /Square /Rect [400 400 450 450] /Contents (said)" + private_copy + " >>");
    // covered_popup lies in the region. Because its subtype is Popup, its Parent away_note also
    // loses its texts and private copy, though away_note lies outside the region.
    QPDFObjectHandle covered_popup = indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [120 120 130 130] /Parent " +
                                                     away_note.unparse() + private_copy + " >>");
    away_note.replaceKey("/Popup", covered_popup);
    QPDFObjectHandle away_popup =
        indirect(f, "<< /Type /Annot /Subtype /Popup /Rect [500 500 600 600] /Open true" + private_copy + " >>");
    // covered_note lies in the region, so its Popup, away_popup, loses its private copy along with
    // it.
    QPDFObjectHandle covered_note = indirect(f, "<< /Type /Annot /Subtype /Text /Rect [150 150 160 160] /Popup " +
                                                    away_popup.unparse() + private_copy + " >>");
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({away_note, covered_popup, covered_note, away_popup}));
    f.set_pages({page});
    AnnotationRedaction state;
    neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, state);
    for (QPDFObjectHandle annotation : {away_note, covered_popup, covered_note, away_popup})
        EXPECT_FALSE(annotation.hasKey("/AAPL:AKExtras"));
    // Only undefined entries go: a Square keeps its Popup, and a Popup keeps its Open.
    EXPECT_TRUE(away_note.hasKey("/Popup"));
    EXPECT_TRUE(away_popup.hasKey("/Open"));
}

TEST(FinishAnnotationRedaction, AFormLosesItsXfaOnlyWhenAFieldIsEmptied) {
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "not covered");
        Fixture f;
        // A widget merged with its field. When it is covered, its own FT makes empty_hidden_fields
        // report a field emptied, and only then does the form lose XFA.
        QPDFObjectHandle widget = f.qpdf().makeIndirectObject(
            f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect " +
                    std::string(covered ? "[120 120 130 130]" : "[300 300 310 310]") + " >>"));
        QPDFObjectHandle page = f.page("x");
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
        f.set_pages({page});
        // The form lists the widget as a field and carries XFA data.
        f.catalog().replaceKey("/AcroForm",
                               f.parse("<< /Fields [" + widget.unparse() + "] /XFA [(datasets) (value)] >>"));
        AnnotationRedaction state;
        neutralise_annotations(f.qpdf(), page.getObjGen(), {region}, state);
        finish_annotation_redaction(f.qpdf(), {page.getObjGen()}, state);
        EXPECT_EQ(f.catalog().getKey("/AcroForm").hasKey("/XFA"), !covered);
    }
}

// One page listed twice: two page objects list the same widget, and each
// covered listing gets its own copy. The original, still the field's kid,
// goes like the copies once no listing shows it.
TEST(FinishAnnotationRedaction, AWidgetEveryListingOfWhichGotACopyGoesLikeTheCopies) {
    for (bool both_covered : {true, false}) {
        SCOPED_TRACE(both_covered ? "both listings covered" : "one listing covered");
        Fixture f;
        // The field's only kid is the widget, and both pages list that same widget object.
        QPDFObjectHandle field = f.qpdf().makeIndirectObject(f.parse("<< /FT /Tx /T (name) /V (value) >>"));
        QPDFObjectHandle widget = f.qpdf().makeIndirectObject(
            f.parse("<< /Type /Annot /Subtype /Widget /Rect [120 120 130 130] /AP << /N 1 0 R >> /Parent " +
                    field.unparse() + " >>"));
        field.replaceKey("/Kids", QPDFObjectHandle::newArray({widget}));
        QPDFObjectHandle first = f.page("x");
        QPDFObjectHandle second = f.page("x");
        for (QPDFObjectHandle page : {first, second}) page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
        f.set_pages({first, second});
        const std::vector<QPDFObjGen> pages{first.getObjGen(), second.getObjGen()};

        AnnotationRedaction state;
        // shared must be filled before neutralise_annotations runs, so that each covered listing
        // is replaced by the page's own copy instead of the original being changed.
        state.shared = annotations_on_several_pages(f.qpdf(), pages);
        neutralise_annotations(f.qpdf(), first.getObjGen(), {region}, state);
        // With only the first page covered, the second page still lists the original, so
        // hide_left_originals leaves it alone.
        if (both_covered) neutralise_annotations(f.qpdf(), second.getObjGen(), {region}, state);
        finish_annotation_redaction(f.qpdf(), pages, state);
        // The original keeps AP only while a page still lists it. Once no page does, it is hidden
        // and joins hidden_widgets, and the field, whose only kid it is, loses its value.
        EXPECT_EQ(widget.hasKey("/AP"), !both_covered);
        EXPECT_EQ(field.getKey("/V").getStringValue(), both_covered ? "" : "value");
    }
}

}  // namespace
}  // namespace sheafmill
