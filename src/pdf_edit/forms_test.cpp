// Form values: matching widgets and fields, and the text strings written.
#include "pdf_edit/forms.hpp"

#include <gtest/gtest.h>

#include <map>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// The UTF-16BE text string of ASCII text: the FE FF mark, then a zero byte before each character,
// so "Na" gives FE FF 00 4E 00 61. These are the bytes fill_form_field writes, so the tests
// compare raw bytes. Only right for ASCII input.
std::string utf16(const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

std::string value_of(QPDFObjectHandle object) {
    QPDFObjectHandle v = object.getKey("/V");
    return v.isString() ? v.getStringValue() : "<none>";
}

// The "12R" form of the object's id, with no generation; parse_form_field_ref reads it back as
// generation 0.
std::string ref(QPDFObjectHandle object) { return std::to_string(object.getObjectID()) + "R"; }

// Traced cases: null is empty and inside an array still leaves its separator ("Off, "); 2.0 keeps
// its ".0" as the JSON writer prints it; an object without "value" is written compact with its
// keys in sorted order, and so is an object inside an array.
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

// Nesting of 200000 levels must still produce the whole text. For arrays, the innermost "x" is 1
// character and each level appends ", 1" (3 characters), giving 1 + 3 * 200000. For objects, each
// level adds {"k": and } (6 characters) around the innermost {} (2), giving 6 * 200000 + 2.
TEST(FormValueText, ValuesNestedFarDeeperThanAnyStack) {
    Json arrays = "x";
    for (int i = 0; i < 200000; ++i) arrays = Json::array({std::move(arrays), 1});
    std::string text = form_value_text(arrays);
    EXPECT_TRUE(text.starts_with("x, 1, 1"));
    EXPECT_EQ(text.size(), 1 + 3 * 200000u);
    Json objects = Json::object();
    for (int i = 0; i < 200000; ++i) objects = Json{{"k", std::move(objects)}};
    text = form_value_text(objects);
    EXPECT_EQ(text.size(), 6 * 200000u + 2);
    EXPECT_TRUE(text.starts_with("{\"k\":{\"k\":{"));
    EXPECT_TRUE(text.ends_with("{}" + std::string(200000, '}')));
}

// Blanks include non-breaking, em and ideographic spaces. One leading "+" is allowed, a "-" is
// not. "R" must be upper case. A generation after "R" runs up to 65535. An object number one past
// 4294967295 is refused, and "12 5 7 R" keeps the first two numbers.
TEST(ParseFormFieldRef, ObjectIdsInTheViewersTextForm) {
    struct Case {
        const char* id;
        int object, generation;  // object -1: no object id
    } cases[] = {
        {"12R", 12, 0},           {"12 R", 12, 0},         {"+12R", 12, 0},       {"  12 0 R  ", 12, 0},
        {"12 5 R", 12, 5},        {"12 5 7 R", 12, 5},     {"\xC2\xA0" "7R\xE3\x80\x80", 7, 0},
        {"7\xE2\x80\x83" "3 R", 7, 3},
        {"4294967295R", -2, 0},   // the largest object number (qpdf keeps it as a signed int)
        {"12R5", 12, 5},          {" 20R3 ", 20, 3},       {"+20R3", 20, 3},      {"20R65535", 20, 65535},
        {"12 0", -1, 0},          {"12R+5", -1, 0},        {"12R65536", -1, 0},   {"12 R5", -1, 0},
        {"12R5R", -1, 0},         {"-12R", -1, 0},         {"R", -1, 0},          {"R5", -1, 0},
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

// An empty string gives the mark alone. U+00E9 becomes 00 E9, and U+1F600 becomes the surrogate
// pair D8 3D DE 00. The expected string is built with an explicit length of 10 because it holds
// zero bytes.
TEST(Utf16BeTextString, ByteOrderMarkAndSurrogatePairs) {
    EXPECT_EQ(utf16be_text_string(""), "\xFE\xFF");
    EXPECT_EQ(utf16be_text_string("A\xC3\xA9\xF0\x9F\x98\x80"), std::string("\xFE\xFF\x00\x41\x00\xE9\xD8\x3D\xDE\x00", 10));
}

// A form of four fields: a parent whose only widget has no name, a named
// widget, a named annotation that is no widget, and a field named in UTF-16.
struct FormFixture {
    Fixture f;
    QPDFObjectHandle parent, kid, named, not_widget, utf16_named, form;

    // With form_by_reference false, the AcroForm stays a direct dictionary inside the catalog
    // rather than an indirect object.
    explicit FormFixture(bool form_by_reference = true) {
        QPDF& q = f.qpdf();
        parent = q.makeIndirectObject(f.parse("<< /FT /Tx /T (Parent) >>"));
        kid = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>"));
        kid.replaceKey("/Parent", parent);
        parent.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kid}));
        named = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [0 20 10 30] >>"));
        not_widget = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Text /T (Note) /Rect [0 40 10 50] >>"));
        // The name is set as UTF-16 bytes after parsing, so it decodes to "Name", and a name
        // lookup reaches this widget and the named one alike.
        utf16_named = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 60 10 70] >>"));
        utf16_named.replaceKey("/T", QPDFObjectHandle::newString(utf16("Name")));
        auto page = f.page("form");
        // The order matters: index 1 is the named widget, which the reparse check reads back.
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kid, named, not_widget, utf16_named}));
        f.set_pages({page});
        form = f.parse("<< /DA (/Helv 0 Tf 0 g) >>");
        // The not_widget annotation is on the page but in no field list, and the kid is reached
        // only through its parent's Kids.
        form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{parent, named, utf16_named}));
        if (form_by_reference) form = q.makeIndirectObject(form);
        f.catalog().replaceKey("/AcroForm", form);
    }
};

// Traced: the kid gets "first", then "by id" (the later value wins), and both land in the parent
// because the kid has no name. The form pass then overwrites the parent with "by name". "Note" is
// no widget and stays unwritten, and 999R matches nothing without failing the call.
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
    // The kid holds no name: its value goes into its field, which the form
    // pass then matches by its own name.
    EXPECT_EQ(value_of(x.kid), "<none>");
    EXPECT_EQ(value_of(x.parent), utf16("by name"));
    EXPECT_EQ(value_of(x.named), utf16("named"));
    EXPECT_EQ(value_of(x.not_widget), "<none>");
    // A name stored as UTF-16 is compared as the text it holds.
    EXPECT_EQ(value_of(x.utf16_named), utf16("named"));
    EXPECT_TRUE(x.form.getKey("/NeedAppearances").isBool());
    EXPECT_TRUE(x.form.getKey("/NeedAppearances").getBoolValue());

    // The written file must pass a qpdf check and read back. Annots index 1 is the named widget,
    // and getUTF8Value decodes its UTF-16 value.
    std::string bytes = testing::written(x.f.qpdf());
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    auto back = testing::reparse(bytes);
    QPDFObjectHandle widget = back.pages()[0].getKey("/Annots").getArrayItem(1);
    EXPECT_EQ(widget.getKey("/V").getUTF8Value(), "named");
}

TEST(FillFormValues, AKidWithoutANameFillsItsFieldOnly) {
    FormFixture x;
    // true becomes the text "Yes" through form_value_text, because the parent is a text field
    // rather than a button.
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{ref(x.kid), true}}));
    EXPECT_EQ(value_of(x.kid), "<none>");
    EXPECT_EQ(value_of(x.parent), utf16("Yes"));  // a text field takes the text
}

TEST(FillFormValues, FormInlineInTheCatalogGetsItsFormPassToo) {
    FormFixture x(false);
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "named"}, {"Parent", "by name"}}));
    EXPECT_EQ(value_of(x.named), utf16("named"));
    EXPECT_EQ(value_of(x.parent), utf16("by name"));
    // The form is read back through the catalog, because here it is a direct dictionary held
    // there.
    QPDFObjectHandle need = x.f.catalog().getKey("/AcroForm").getKey("/NeedAppearances");
    EXPECT_TRUE(need.isBool() && need.getBoolValue());
}

TEST(FillFormValues, IdsAndNamesBelongToTheirSource) {
    FormFixture x;
    // As the sources numbered them: the first output page's source had the
    // kid as 40 and the named widget as 41; the second source had the UTF-16
    // named widget as 40 too. 42 is in neither.
    SourceObjectIds sources{"src-1",
                            {{"src-1", {{QPDFObjGen(40, 0), x.kid.getObjGen()},
                                        {QPDFObjGen(41, 0), x.named.getObjGen()},
                                        {QPDFObjGen(5, 0), x.parent.getObjGen()}}},
                             {"src-2", {{QPDFObjGen(40, 0), x.utf16_named.getObjGen()}}}}};
    // Traced: "41R" with no sourceId uses src-1, where 41 is the named widget. "42R" is in no map.
    // "40R" with src-2 reaches the UTF-16 widget. src-9 is no source, so its value reaches
    // nothing, and the parent is never named by 5.
    std::vector<FormValue> forms = {
        {"41R", "moved"},
        {ref(x.kid), "old number of nothing"},  // the kid's own number is no source id here
        {"42R", "lost"},
        {"40R", "second's", "src-2"},
        {"40R", "of a source the document was not made of", "src-9"},
    };
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), forms, &sources));
    EXPECT_EQ(value_of(x.named), utf16("moved"));
    EXPECT_EQ(value_of(x.kid), "<none>");
    EXPECT_EQ(value_of(x.parent), "<none>");
    EXPECT_EQ(value_of(x.utf16_named), utf16("second's"));

    // A name reaches only the fields of the value's source, though both
    // sources have a field of that name.
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "first's name"}}, &sources));
    EXPECT_EQ(value_of(x.named), utf16("first's name"));
    EXPECT_EQ(value_of(x.utf16_named), utf16("second's"));
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "second's name", "src-2"}}, &sources));
    EXPECT_EQ(value_of(x.named), utf16("first's name"));
    EXPECT_EQ(value_of(x.utf16_named), utf16("second's name"));
}

TEST(FillFormValues, AFieldTheAssemblyRenamedAnswersToItsSourcesName) {
    FormFixture x;
    // The second source's field was "Own" there (in UTF-16); the document names it "Name".
    SourceObjectIds sources{"src-1",
                            {{"src-1", {{QPDFObjGen(41, 0), x.named.getObjGen()}}},
                             {"src-2", {{QPDFObjGen(40, 0), x.utf16_named.getObjGen()}}}},
                            {{x.utf16_named.getObjGen(), utf16("Own")}}};
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Name", "not its name there", "src-2"}}, &sources));
    EXPECT_EQ(value_of(x.utf16_named), "<none>");
    // "Own" without a sourceId looks in src-1, which has no field of that name. So the src-2 value
    // stays and the named widget is untouched.
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{"Own", "its own name", "src-2"}, {"Own", "other source"}}, &sources));
    EXPECT_EQ(value_of(x.utf16_named), utf16("its own name"));
    EXPECT_EQ(value_of(x.named), "<none>");
}

// A check box that is its own widget, under a group that is no field of its
// own value, and a radio group of two widgets.
struct ButtonFixture {
    Fixture f;
    QPDFObjectHandle group, check, down_only, radio, first, second, push;

    ButtonFixture() {
        QPDF& q = f.qpdf();
        // An appearance whose normal dictionary holds the given on-state and Off, both as empty
        // dictionaries.
        auto on_off = [&](const std::string& on) {
            return "/AP << /N << /" + on + " " + f.parse("<< >>").unparse() + " /Off << >> >> >>";
        };
        // The group has a name but no FT, and the test expects no "V" on it.
        group = q.makeIndirectObject(f.parse("<< /T <FEFF00230073007500620066006F0072006D005B0030005D> >>"));
        check = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Btn /T (Check) /AS /Off "
                                             "/Rect [0 0 10 10] " + on_off("1") + " >>"));
        check.replaceKey("/Parent", group);
        // This widget has only a down ("D") appearance dictionary, and the test expects its
        // on-state "Ja" to be taken from there.
        down_only = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Btn /T (Down) "
                                                 "/Rect [0 20 10 30] /AP << /D << /Off << >> /Ja << >> >> >> >>"));
        down_only.replaceKey("/Parent", group);
        group.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{check, down_only}));
        // The radio group's current choice is B, matching the second widget's AS.
        radio = q.makeIndirectObject(f.parse("<< /FT /Btn /Ff 49152 /T (Radio) /V /B >>"));
        first = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /Rect [0 40 10 50] /AS /Off " +
                                             on_off("A") + " >>"));
        second = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /Rect [20 40 30 50] /AS /B " +
                                              on_off("B") + " >>"));
        first.replaceKey("/Parent", radio);
        second.replaceKey("/Parent", radio);
        radio.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{first, second}));
        push = q.makeIndirectObject(f.parse("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Push) "
                                            "/Rect [0 60 10 70] >>"));
        auto page = f.page("buttons");
        page.replaceKey("/Annots", QPDFObjectHandle::newArray(
                                       std::vector<QPDFObjectHandle>{check, down_only, first, second, push}));
        f.set_pages({page});
        auto form = q.makeIndirectObject(f.parse("<< >>"));
        form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{group, radio, push}));
        f.catalog().replaceKey("/AcroForm", form);
    }
};

// Names come back with their slash and strings decoded inside parentheses, so a button's name
// value and a text value are told apart.
std::string state(QPDFObjectHandle object, const char* key) {
    QPDFObjectHandle v = object.getKey(key);
    if (v.isName()) return v.getName();
    if (v.isString()) return "(" + v.getUTF8Value() + ")";
    return "<none>";
}

TEST(FillFormValues, ButtonsTakeTheirWidgetsOnStates) {
    struct Case {
        const char* what;
        std::vector<FormValue> forms;  // ids as names of the fixture's objects
        // Traced: check true sets the check's own V and AS to /1, because it is named and so is
        // its own terminal field. For the radio group, first true sets V /A, first AS /A and
        // second AS /Off, in either order. Setting the chosen widget false turns all to Off, while
        // setting an unchosen widget false changes nothing.
        std::vector<std::string> expected;  // check V, AS; down V, AS; radio V; first AS; second AS; group V
    } cases[] = {
        {"ticked", {{"check", true}, {"down", true}}, {"/1", "/1", "/Ja", "/Ja", "/B", "/Off", "/B", "<none>"}},
        {"ticked by name", {{"Check", true}}, {"/1", "/1", "<none>", "<none>", "/B", "/Off", "/B", "<none>"}},
        {"unticked", {{"check", false}}, {"/Off", "/Off", "<none>", "<none>", "/B", "/Off", "/B", "<none>"}},
        {"a state by its name", {{"Check", "1"}}, {"/1", "/1", "<none>", "<none>", "/B", "/Off", "/B", "<none>"}},
        {"radio: the chosen widget on, the other off",
         {{"first", true}, {"second", false}},
         {"<none>", "/Off", "<none>", "<none>", "/A", "/A", "/Off", "<none>"}},
        {"radio: off first, then on",
         {{"second", false}, {"first", true}},
         {"<none>", "/Off", "<none>", "<none>", "/A", "/A", "/Off", "<none>"}},
        {"radio: the chosen widget off", {{"second", false}},
         {"<none>", "/Off", "<none>", "<none>", "/Off", "/Off", "/Off", "<none>"}},
        {"radio: another widget off leaves the choice", {{"first", false}},
         {"<none>", "/Off", "<none>", "<none>", "/B", "/Off", "/B", "<none>"}},
        {"radio by name and state", {{"Radio", "A"}},
         {"<none>", "/Off", "<none>", "<none>", "/A", "/A", "/Off", "<none>"}},
        {"radio by name, off", {{"Radio", "Off"}},
         {"<none>", "/Off", "<none>", "<none>", "/Off", "/Off", "/Off", "<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonFixture x;
        std::map<std::string, QPDFObjectHandle> objects = {
            {"check", x.check}, {"down", x.down_only}, {"first", x.first}, {"second", x.second}};
        std::vector<FormValue> forms;
        // Fixture names become object ids here, since the ids exist only once the fixture is
        // built; any other id is kept as a field name.
        for (const FormValue& form : c.forms) {
            auto object = objects.find(form.id);
            forms.push_back({object != objects.end() ? ref(object->second) : form.id, form.value});
        }
        ASSERT_TRUE(fill_form_values(x.f.qpdf(), forms));
        EXPECT_EQ((std::vector<std::string>{state(x.check, "/V"), state(x.check, "/AS"), state(x.down_only, "/V"),
                                            state(x.down_only, "/AS"), state(x.radio, "/V"), state(x.first, "/AS"),
                                            state(x.second, "/AS"), state(x.group, "/V")}),
                  c.expected);
        // Radio widgets never receive a "V"; the value goes to their parent.
        EXPECT_EQ(state(x.first, "/V"), "<none>");
        EXPECT_EQ(state(x.second, "/V"), "<none>");
    }
}

// A push button is neither check box nor radio, so it takes the text "Yes" and no appearance
// state.
TEST(FillFormValues, APushButtonTakesTheText) {
    ButtonFixture x;
    ASSERT_TRUE(fill_form_values(x.f.qpdf(), {{ref(x.push), true}}));
    EXPECT_EQ(state(x.push, "/V"), "(Yes)");
    EXPECT_EQ(state(x.push, "/AS"), "<none>");
}

TEST(TextStringUtf8, ByteOrderMarks) {
    EXPECT_EQ(text_string_utf8("plain"), "plain");
    EXPECT_EQ(text_string_utf8(utf16("Name")), "Name");
    // FF FE marks UTF-16 little-endian, which is decoded too.
    EXPECT_EQ(text_string_utf8(std::string("\xFF\xFE" "N\0a\0", 6)), "Na");
    EXPECT_EQ(text_string_utf8("\xEF\xBB\xBF" "caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(text_string_utf8("\xEF\xBB\xBF" "caf\xE9"), "caf\xEF\xBF\xBD");  // not UTF-8: U+FFFD
    // Without a mark: PDFDocEncoding.
    EXPECT_EQ(text_string_utf8("caf\xE9 \x80\xA0"), "caf\xC3\xA9 \xE2\x80\xA2\xE2\x82\xAC");
}

// a lists itself among its Kids, which ends the walk there. b's Kids is an indirect array, so its
// id is recorded and c is never reached. The integer 1 at the top level adds nothing.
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
