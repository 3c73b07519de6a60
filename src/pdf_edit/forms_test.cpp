// Form values: matching widgets and fields, and the text strings written.
#include "pdf_edit/forms.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/test_support.hpp"
#include "pdf_edit/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

std::string utf16(const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

std::string value_of(QPDFObjectHandle object) {
    QPDFObjectHandle v = object.getKey("/V");
    return v.isString() ? v.getStringValue() : "<none>";
}

std::string ref(QPDFObjectHandle object) { return std::to_string(object.getObjectID()) + "R"; }

TEST(FormValueText, EveryKindOfJsonValue) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {"null", ""},
        {"true", "Yes"},
        {"false", "Off"},
        {"12", "12"},
        {"-3", "-3"},
        {"1.5", "1.5"},
        {"2.0", "2.0"},
        {"0.1", "0.1"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        {"[\"a\", 1, true]", "a, 1, Yes"},
        {"[]", ""},
        {"{\"value\": \"x\", \"other\": 2}", "x"},
        {"{\"value\": [false, null]}", "Off, "},
        {"{\"b\": 1, \"a\": 2}", "{\"a\":2,\"b\":1}"},
        {"[{\"b\": [1, \"s\"]}]", "{\"b\":[1,\"s\"]}"},
    };
    for (const Case& c : cases) EXPECT_EQ(form_value_text(Json::parse(c.json)), c.text) << c.json;
}

TEST(ParseFormFieldRef, ObjectIdsInTheViewersTextForm) {
    struct Case {
        const char* id;
        int object, generation;  // object -1: no object id
    } cases[] = {
        {"12R", 12, 0},           {"12 R", 12, 0},         {"+12R", 12, 0},       {"  12 0 R  ", 12, 0},
        {"12 5 R", 12, 5},        {"12 5 7 R", 12, 5},     {"\xC2\xA0" "7R\xE3\x80\x80", 7, 0},
        {"7\xE2\x80\x83" "3 R", 7, 3},
        {"4294967295R", -2, 0},   // the largest object number (qpdf keeps it as a signed int)
        {"12 0", -1, 0},          {"12R5", -1, 0},         {"-12R", -1, 0},       {"R", -1, 0},
        {"4294967296R", -1, 0},   {"12 65536 R", -1, 0},   {"", -1, 0},           {"12r", -1, 0},
        {"x R", -1, 0},           {"12 x R", -1, 0},       {"++12R", -1, 0},
    };
    for (const Case& c : cases) {
        std::optional<QPDFObjGen> id = parse_form_field_ref(c.id);
        if (c.object == -1) {
            EXPECT_FALSE(id) << c.id;
        } else if (c.object == -2) {
            ASSERT_TRUE(id) << c.id;
            EXPECT_EQ(static_cast<std::uint32_t>(id->getObj()), 4294967295u);
        } else {
            ASSERT_TRUE(id) << c.id;
            EXPECT_EQ(*id, QPDFObjGen(c.object, c.generation)) << c.id;
        }
    }
}

TEST(Utf16BeTextString, ByteOrderMarkAndSurrogatePairs) {
    EXPECT_EQ(utf16be_text_string(""), "\xFE\xFF");
    EXPECT_EQ(utf16be_text_string("A\xC3\xA9\xF0\x9F\x98\x80"), std::string("\xFE\xFF\x00\x41\x00\xE9\xD8\x3D\xDE\x00", 10));
}

// A form of four fields: a parent whose only widget has no name, a named
// widget, a named annotation that is no widget, and a field named in UTF-16.
struct FormFixture {
    Fixture f;
    QPDFObjectHandle parent, kid, named, not_widget, utf16_named, form;

    explicit FormFixture(bool form_by_reference = true) {
        QPDF& q = f.qpdf();
        parent = q.makeIndirectObject(f.parse("<< /FT /Tx /T (Parent) >>"));
        kid = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>"));
        kid.replaceKey("/Parent", parent);
        parent.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kid}));
        named = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [0 20 10 30] >>"));
        not_widget = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Text /T (Note) /Rect [0 40 10 50] >>"));
        utf16_named = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 60 10 70] >>"));
        utf16_named.replaceKey("/T", QPDFObjectHandle::newString(utf16("Name")));
        auto page = f.page("form");
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kid, named, not_widget, utf16_named}));
        f.set_pages({page});
        form = f.parse("<< /DA (/Helv 0 Tf 0 g) >>");
        form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{parent, named, utf16_named}));
        if (form_by_reference) form = q.makeIndirectObject(form);
        f.catalog().replaceKey("/AcroForm", form);
    }
};

TEST(FillFormValues, WidgetsByIdOrNameThenFieldsByName) {
    FormFixture x;
    std::vector<FormValue> forms = {
        {ref(x.kid), "first"},
        {ref(x.kid), "by id"},  // the later value of an id wins
        {"Name", "named"},
        {"Note", "not written"},
        {"Parent", "by name"},
        {"999R", "nothing"},
    };
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), forms));
    EXPECT_EQ(value_of(x.kid), utf16("by id"));
    // The widget pass gives the parent the widget's value; the form pass
    // then matches the parent by its own name.
    EXPECT_EQ(value_of(x.parent), utf16("by name"));
    EXPECT_EQ(value_of(x.named), utf16("named"));
    EXPECT_EQ(value_of(x.not_widget), "<none>");
    EXPECT_EQ(value_of(x.utf16_named), "<none>");
    EXPECT_TRUE(x.form.getKey("/NeedAppearances").isBool());
    EXPECT_TRUE(x.form.getKey("/NeedAppearances").getBoolValue());

    std::string bytes = testing::written(x.f.qpdf());
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    auto back = testing::reparse(bytes);
    QPDFObjectHandle widget = back.pages()[0].getKey("/Annots").getArrayItem(1);
    EXPECT_EQ(widget.getKey("/V").getUTF8Value(), "named");
}

TEST(FillFormValues, ParentOfAWidgetMatchedByIdGetsTheSameValue) {
    FormFixture x;
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{ref(x.kid), true}}));
    EXPECT_EQ(value_of(x.kid), utf16("Yes"));
    EXPECT_EQ(value_of(x.parent), utf16("Yes"));
}

TEST(FillFormValues, FormInlineInTheCatalogGetsNoFormPass) {
    FormFixture x(false);
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "named"}, {"Parent", "by name"}}));
    EXPECT_EQ(value_of(x.named), utf16("named"));
    EXPECT_EQ(value_of(x.parent), "<none>");
    EXPECT_FALSE(x.f.catalog().getKey("/AcroForm").hasKey("/NeedAppearances"));
}

TEST(FillFormValues, IdsAreTranslatedThroughTheAssemblyMap) {
    FormFixture x;
    // As the first page's source numbered them: the kid was 40, the named
    // widget 41; 42 is not in the map.
    FormIdMap map = {{QPDFObjGen(40, 0), x.kid.getObjGen()}, {QPDFObjGen(41, 0), x.named.getObjGen()}};
    std::vector<FormValue> forms = {
        {"41R", "moved"},
        {ref(x.kid), "old number of nothing"},  // the kid's own number is no source id here
        {"42R", "lost"},
    };
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), forms, &map));
    EXPECT_EQ(value_of(x.named), utf16("moved"));
    EXPECT_EQ(value_of(x.kid), "<none>");
    EXPECT_EQ(value_of(x.parent), "<none>");

    // Names still match with a map.
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "named"}}, &map));
    EXPECT_EQ(value_of(x.named), utf16("named"));
}

TEST(CollectFieldIds, PreOrderAndCyclesEnd) {
    Fixture f;
    QPDF& q = f.qpdf();
    auto a = q.makeIndirectObject(f.parse("<< /T (a) >>"));
    auto b = q.makeIndirectObject(f.parse("<< /T (b) >>"));
    auto c = q.makeIndirectObject(f.parse("<< /T (c) >>"));
    auto kids_array = q.makeIndirectObject(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{c}));
    a.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{b, a}));
    b.replaceKey("/Kids", kids_array);
    std::vector<QPDFObjGen> ids;
    collect_field_ids(q, QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{a, QPDFObjectHandle::newInteger(1)}), ids);
    // A Kids array by reference records the array's id and goes no deeper.
    EXPECT_EQ(ids, (std::vector<QPDFObjGen>{a.getObjGen(), b.getObjGen(), kids_array.getObjGen()}));
}

}  // namespace
}  // namespace sheafmill
