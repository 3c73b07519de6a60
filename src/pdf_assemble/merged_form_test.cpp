// The form of an assembled document: every used source's kept fields, their
// default resources and appearances, and names that no two forms share.
#include "pdf_assemble/merged_form.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/raw_road.hpp"
#include "pdf_assemble/testing/test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// The field's partial name and type, which default to a text field. extra is spliced raw into the
// widget's dictionary text, after Rect.
struct Field {
    std::string name;
    std::string type = "/Tx";
    std::string extra{};  // more entries of the field's dictionary
};

// A document of one page per field, each page with that field's widget;
// form_extra adds to (or overrides) the form dictionary; the fields named in
// calculated make its "CO".
std::string form_pdf(const std::vector<Field>& fields, const std::string& base_font,
                     const std::string& form_extra = "", const std::set<std::string>& calculated = {}) {
    Fixture f;
    QPDF& q = f.qpdf();
    // Every form built here has one font under /F1, and the form's DA refers to it. Its BaseFont
    // is what later tells two forms' /F1 entries apart.
    QPDFObjectHandle font =
        q.makeIndirectObject(f.parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " >>"));
    std::vector<QPDFObjectHandle> pages, widgets;
    for (const Field& field : fields) {
        QPDFObjectHandle page = f.page("page of " + field.name);
        // Each widget is also its field: T and FT sit on the annotation itself, so Fields lists
        // the widgets directly.
        QPDFObjectHandle widget = q.makeIndirectObject(
            f.parse("<< /Type /Annot /Subtype /Widget /FT " + field.type + " /T (" + field.name +
                    ") /Rect [72 600 300 630] " + field.extra + " >>"));
        widget.replaceKey("/P", page);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{widget}));
        pages.push_back(page);
        widgets.push_back(widget);
    }
    f.set_pages(pages);
    // form_extra follows the default DA in the parsed text, so a DA in it replaces the 12-point
    // one; the second form in the first test ends up with 9 points.
    QPDFObjectHandle form = q.makeIndirectObject(f.parse("<< /DA (/F1 12 Tf 0 g) " + form_extra + " >>"));
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary({{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}}));
    form.replaceKey("/Fields", QPDFObjectHandle::newArray(widgets));
    std::vector<QPDFObjectHandle> order;
    // CO follows the order of fields, not of the sorted set. For example, fields Name, Date with
    // calculated {"Date", "Name"} give CO [Name, Date].
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (calculated.count(fields[i].name)) order.push_back(widgets[i]);
    }
    // No calculated field means no CO key at all.
    if (!order.empty()) form.replaceKey("/CO", QPDFObjectHandle::newArray(order));
    f.catalog().replaceKey("/AcroForm", form);
    return f.bytes();
}

// The reparsed output, its AcroForm, and the terminal fields keyed by full name.
struct Output {
    testing::Reparsed file;
    QPDFObjectHandle form;
    std::map<std::string, QPDFObjectHandle> fields;  // by fully qualified name
};

// Walks Parent up to 10 levels and puts each T in front, joined by dots; a node without T adds
// nothing. The depth cap ends any Parent cycle.
std::string full_name(QPDFObjectHandle field) {
    std::string name;
    for (int depth = 0; depth < 10 && field.isDictionary(); ++depth, field = field.getKey("/Parent")) {
        if (field.getKey("/T").isString()) name = field.getKey("/T").getUTF8Value() + (name.empty() ? "" : "." + name);
    }
    return name;
}

void collect(QPDFObjectHandle field, std::map<std::string, QPDFObjectHandle>& fields) {
    QPDFObjectHandle kids = field.getKey("/Kids");
    // Kids that carry T are fields and are walked down into. Kids without T are widgets, so the
    // node itself is terminal. A second field with the same full name replaces the first in the
    // map.
    if (kids.isArray() && kids.getArrayNItems() > 0 && kids.getArrayItem(0).hasKey("/T")) {
        for (QPDFObjectHandle kid : kids.aitems()) collect(kid, fields);
    } else {
        fields[full_name(field)] = field;
    }
}

Output assembled(const std::vector<LoadedSource>& sources, const std::vector<AssemblePageRef>& pages) {
    Result<std::string> bytes = assemble_pdf({sources, pages});
    EXPECT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(testing::qpdf_check_clean(*bytes)) << testing::qpdf_check(*bytes).output;
    // Parsed again from the written bytes, so the checks see what a reader of the file would see.
    Output out{testing::reparse(*bytes), {}, {}};
    out.form = out.file->getRoot().getKey("/AcroForm");
    if (out.form.getKey("/Fields").isArray()) {
        for (QPDFObjectHandle field : out.form.getKey("/Fields").aitems()) collect(field, out.fields);
    }
    return out;
}

std::set<std::string> names(const Output& out) {
    std::set<std::string> all;
    for (auto& [name, field] : out.fields) all.insert(name);
    return all;
}

// A field's default appearance: its own, else a parent's, else the form's.
std::string appearance(const Output& out, const std::string& name) {
    QPDFObjectHandle field = out.fields.at(name);
    for (int depth = 0; depth < 10 && field.isDictionary(); ++depth, field = field.getKey("/Parent")) {
        if (field.getKey("/DA").isString()) return field.getKey("/DA").getStringValue();
    }
    QPDFObjectHandle form = out.form;
    return form.getKey("/DA").isString() ? form.getKey("/DA").getStringValue() : "<none>";
}

TEST(MergedForm, EveryFormsKeptFieldsUnderNamesNoTwoFormsShare) {
    LoadedSource first{"a", testing::share(form_pdf({{"Name"}, {"Date"}}, "Helvetica", "/XFA [(x) 1 0 R]", {"Date", "Name"}))};
    LoadedSource second{"b", testing::share(form_pdf({{"Name"}, {"City"}, {"Name_2"}}, "Courier",
                                                     "/DA (/F1 9 Tf 0 g) /Q 1 /NeedAppearances true /SigFlags 1"))};
    // The first form's second page (Date) is left out.
    Output out = assembled({first, second}, {{"a", 1, 0}, {"b", 1, 0}, {"b", 2, 0}, {"b", 3, 0}});
    ASSERT_TRUE(out.form.isDictionary());
    // The second form's Name clashes with the first's: it takes a name free
    // in both ("Name_2" is the second form's own).
    EXPECT_EQ(names(out), (std::set<std::string>{"Name", "Name_3", "City", "Name_2"}));
    // One entry per kept field; Date's widget is gone with its page.
    EXPECT_EQ(out.form.getKey("/Fields").getArrayNItems(), 4);

    // One font name, two fonts: the later one is renamed and its fields follow.
    QPDFObjectHandle fonts = out.form.getKey("/DR").getKey("/Font");
    EXPECT_EQ(fonts.getKeys(), (std::set<std::string>{"/F1", "/F12"}));
    EXPECT_EQ(fonts.getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(fonts.getKey("/F12").getKey("/BaseFont").getName(), "/Courier");
    // The merged form's DA is the first form's own, so Name still inherits it from the form.
    EXPECT_EQ(appearance(out, "Name"), "/F1 12 Tf 0 g");
    for (const char* name : {"Name_3", "City", "Name_2"}) {
        // Every field of the second form carries its former form-level DA, now naming the renamed
        // font, and its form-level Q.
        EXPECT_EQ(appearance(out, name), "/F12 9 Tf 0 g") << name;
        EXPECT_EQ(out.fields[name].getKey("/Q").getIntValue(), 1) << name;
    }
    EXPECT_FALSE(out.fields["Name"].hasKey("/Q"));

    EXPECT_TRUE(out.form.getKey("/NeedAppearances").getBoolValue());
    // The second form's SigFlags is dropped even though it was set.
    EXPECT_FALSE(out.form.hasKey("/SigFlags"));  // no signature field is kept
    EXPECT_FALSE(out.form.hasKey("/XFA"));  // it describes the first form alone
    // Of the calculated fields, Date did not reach the output.
    ASSERT_EQ(out.form.getKey("/CO").getArrayNItems(), 1);
    EXPECT_EQ(full_name(out.form.getKey("/CO").getArrayItem(0)), "Name");
}

TEST(MergedForm, RenamedFieldsKeepTheirSourcesNameForTheFormValues) {
    LoadedSource first{"a", testing::share(form_pdf({{"Name"}}, "Helvetica"))};
    LoadedSource second{"b", testing::share(form_pdf({{"City"}, {"Name"}}, "Helvetica"))};
    ModelScope forms;
    forms.forms = true;
    for (const ModelScope& scope : {ModelScope::all(), forms}) {
        SCOPED_TRACE(scope.everything ? "through qpdf" : "fast road");
        Result<PdfDocument> document = assemble_document({{first, second}, {{"a", 1, 0}, {"b", 2, 0}, {"b", 1, 0}}}, scope);
        ASSERT_TRUE(document) << document.error();
        EXPECT_EQ(document->raw_road != nullptr, !scope.everything);
        QPDFObjectHandle fields = document->qpdf->getRoot().getKey("/AcroForm").getKey("/Fields");
        // a's Name, then b's City and Name, in the order of b's Fields array and not of the pages.
        ASSERT_EQ(fields.getArrayNItems(), 3);
        QPDFObjectHandle renamed = fields.getArrayItem(2);  // in the order of its form's "Fields"
        EXPECT_EQ(renamed.getKey("/T").getUTF8Value(), "Name_2");
        ASSERT_TRUE(document->source_ids);
        // Only the renamed field is recorded, keyed by its id in the output and mapped to its name
        // in its source.
        EXPECT_EQ(document->source_ids->own_field_names,
                  (std::map<QPDFObjGen, std::string>{{renamed.getObjGen(), "Name"}}));
    }
}

TEST(MergedForm, OneFormKeepsItsOwnDictionary) {
    LoadedSource form{"a", testing::share(form_pdf({{"Name"}, {"Date"}}, "Helvetica", "/XFA [(x) 1 0 R]"))};
    LoadedSource plain{"p", testing::share(testing::simple_pdf("plain", 2))};
    struct Case {
        const char* what;
        std::vector<AssemblePageRef> pages;
        std::set<std::string> names;
    } cases[] = {
        {"first", {{"a", 2, 0}, {"a", 1, 0}, {"p", 1, 0}}, {"Name", "Date"}},
        {"between", {{"p", 1, 0}, {"a", 1, 0}, {"p", 2, 0}}, {"Name"}},
        {"last", {{"p", 2, 0}, {"a", 2, 0}}, {"Date"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Output out = assembled({form, plain}, c.pages);
        ASSERT_TRUE(out.form.isDictionary());
        EXPECT_EQ(names(out), c.names);
        // With a single form, its dictionary is carried over whole: XFA stays, and no
        // NeedAppearances is added.
        EXPECT_TRUE(out.form.hasKey("/XFA"));
        EXPECT_FALSE(out.form.hasKey("/NeedAppearances"));
        EXPECT_EQ(out.form.getKey("/DA").getStringValue(), "/F1 12 Tf 0 g");
        EXPECT_EQ(out.form.getKey("/DR").getKey("/Font").getKeys(), (std::set<std::string>{"/F1"}));
        // No DA is pushed down to the fields, unlike the renamed fields in the first test.
        for (auto& [name, field] : out.fields) EXPECT_FALSE(field.hasKey("/DA")) << name;
    }
    // No form among the sources: no form in the output.
    Output none = assembled({plain}, {{"p", 2, 0}, {"p", 1, 0}});
    EXPECT_TRUE(none.form.isNull());
}

TEST(MergedForm, TheDictionaryIsThatOfTheFirstFormWithFieldsInTheOutput) {
    testing::Reparsed first = testing::reparse(form_pdf({{"Name"}}, "Helvetica", "/XFA [(x) 1 0 R]"));
    testing::Reparsed second = testing::reparse(form_pdf({{"City"}}, "Courier", "/DA (/F1 9 Tf 0 g) /Q 2"));
    // None of the first form's pages reaches the output.
    MergedForm form = merge_forms({{first.operator->(), {}}, {second.operator->(), second->getAllPages()}});
    ASSERT_TRUE(form.acro_form.isDictionary());
    EXPECT_FALSE(form.acro_form.hasKey("/XFA"));
    EXPECT_EQ(form.acro_form.getKey("/DA").getStringValue(), "/F1 9 Tf 0 g");
    // The second form's own DA and Q stay at the form level and are not moved onto its field.
    EXPECT_EQ(form.acro_form.getKey("/Q").getIntValue(), 2);
    ASSERT_EQ(form.acro_form.getKey("/Fields").getArrayNItems(), 1);
    EXPECT_EQ(form.acro_form.getKey("/Fields").getArrayItem(0).getKey("/T").getUTF8Value(), "City");
    // Only the second form's font, under its own name; its field keeps its
    // dictionary.
    QPDFObjectHandle fonts = form.acro_form.getKey("/DR").getKey("/Font");
    EXPECT_EQ(fonts.getKeys(), (std::set<std::string>{"/F1"}));
    EXPECT_EQ(fonts.getKey("/F1").getKey("/BaseFont").getName(), "/Courier");
    // No field was renamed, so nothing is recorded as replaced.
    EXPECT_TRUE(form.replaced.empty());
}

TEST(MergedForm, EqualResourcesAreOneAndKidsThatReachNothingAreLeftOut) {
    // A radio group whose two widgets sit on two pages.
    Fixture f;
    QPDF& q = f.qpdf();
    QPDFObjectHandle font = q.makeIndirectObject(f.parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    // The group has T, and its widgets have none, so collect treats the group as a single terminal
    // field named Choice.
    QPDFObjectHandle group = q.makeIndirectObject(f.parse("<< /FT /Btn /Ff 49152 /T (Choice) >>"));
    std::vector<QPDFObjectHandle> pages, widgets;
    for (const char* state : {"/A", "/B"}) {
        QPDFObjectHandle page = f.page(std::string("radio ") + state);
        QPDFObjectHandle widget = q.makeIndirectObject(f.parse(
            std::string("<< /Type /Annot /Subtype /Widget /Rect [72 600 90 618] /AS /Off /AP << /N << ") + state +
            " << >> /Off << >> >> >> >>"));
        widget.replaceKey("/Parent", group);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{widget}));
        pages.push_back(page);
        widgets.push_back(widget);
    }
    group.replaceKey("/Kids", QPDFObjectHandle::newArray(widgets));
    f.set_pages(pages);
    QPDFObjectHandle form = q.makeIndirectObject(f.parse("<< /DA (/F1 12 Tf 0 g) >>"));
    form.replaceKey("/DR", QPDFObjectHandle::newDictionary({{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}}));
    form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{group}));
    f.catalog().replaceKey("/AcroForm", form);
    LoadedSource radio{"r", testing::share(f.bytes())};
    LoadedSource text{"t", testing::share(form_pdf({{"Name"}}, "Helvetica"))};

    // Only the radio source's page 2 is used, so only the /B widget is on an output page.
    Output out = assembled({radio, text}, {{"r", 2, 0}, {"t", 1, 0}});
    EXPECT_EQ(names(out), (std::set<std::string>{"Choice", "Name"}));
    // The kid on the unused page is cut from Kids, and the remaining kid keeps its appearance
    // states.
    EXPECT_EQ(out.fields["Choice"].getKey("/Kids").getArrayNItems(), 1);
    EXPECT_EQ(out.fields["Choice"].getKey("/Kids").getArrayItem(0).getKey("/AP").getKey("/N").getKeys(),
              (std::set<std::string>{"/B", "/Off"}));
    // The two forms' fonts are equal: one name, and no appearance moves.
    EXPECT_EQ(out.form.getKey("/DR").getKey("/Font").getKeys(), (std::set<std::string>{"/F1"}));
    // The fonts are equal, so nothing is renamed and Name keeps inheriting the form's DA.
    EXPECT_FALSE(out.fields["Name"].hasKey("/DA"));
}

}  // namespace
}  // namespace sheafmill
