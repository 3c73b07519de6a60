// Filling forms through the export command, on small forms built here: the
// values as qpdf reads them back, and what two readers show: mutool, which
// draws the stored appearances and never makes its own, and poppler, which
// makes its own when the form asks for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/export_requests.hpp"
#include "tools/hand_made_pdf.hpp"
#include "tools/harness_client.hpp"
#include "tools/page_renders.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sheafmill::testing::mutool_render;
using sheafmill::testing::mutool_text;
using sheafmill::testing::pdf_of_numbered_objects;
using sheafmill::testing::PdfObject;
using sheafmill::testing::poppler_render;
using sheafmill::testing::qpdf_check_clean;
using sheafmill::testing::Render;
using sheafmill::testing::read_request;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;
using sheafmill::testing::stream_object;
using sheafmill::testing::write_whole;

// Read only by the test on the sample form, which skips itself when that file is not under this
// path.
const fs::path kCorpus = SHEAFMILL_CORPUS;

// Keeps only the command's output and drops its status; the tests use it to fetch qpdf's JSON and
// to attach `qpdf --check` reports to failed expectations.
std::string shell(const std::string& command) { return run_command(command).output; }

// An appearance that shows a text, as a filled field's old appearance would.
std::string old_appearance(double width, double height, const std::string& text) {
    // The text is pasted between parentheses as it stands, so callers pass plain words with no
    // parentheses or backslashes. /Helv names object 5, which form_pdf always writes, and
    // std::to_string gives the box sizes as reals, e.g. 200 becomes "200.000000".
    return stream_object("/Tx BMC BT /Helv 10 Tf 0 g 2 5 Td (" + text + ") Tj ET EMC",
                         "/Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(width) + " " +
                             std::to_string(height) + "] /Resources << /Font << /Helv 5 0 R >> >>");
}

// A one-page form of 400 by 600 points: catalog 1, pages 2, form 3, page 4,
// the Helvetica of the default resources 5, the page's content 6; `fields`
// lists the top fields and `annots` the page's annotations, as references or
// written inline; `objects` adds the fields and widgets from 10 on.
std::string form_pdf(const std::string& fields, const std::string& annots, std::vector<PdfObject> objects,
                     const std::string& form_extra = "") {
    // The fixed objects are appended after the caller's, so callers number their own objects away
    // from 1 to 6: the forms here use 9 to 17, 20, 30 to 37 and 40 to 41.
    objects.push_back({1, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"});
    objects.push_back({2, 0, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"});
    // form_extra lands inside the form dictionary as written, e.g. "/XFA [(datasets) 40 0 R]" or
    // "/SigFlags 3", so it must be a complete run of key–value pairs.
    objects.push_back({3, 0, "<< /Fields [" + fields + "] /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) " +
                                 form_extra + " >>"});
    // The page has empty resources and an empty content stream, so any ink a reader draws on it
    // comes from the annotations' appearances; the dark and tinted pixel counts in the tests rely
    // on that.
    objects.push_back({4, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Contents 6 0 R /Resources << >> "
                             "/Annots [" + annots + "] >>"});
    // The same font object serves the form's default resources and the resources of each old
    // appearance.
    objects.push_back({5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    objects.push_back({6, 0, stream_object("")});
    return pdf_of_numbered_objects(objects);
}

// A text string as qpdf's JSON gives it: "u:" and its text.
std::string text_of(const json& value) {
    // Anything that is not a JSON string, such as a null value or a missing key, becomes "".
    std::string text = value.is_string() ? value.get<std::string>() : "";
    // Only a leading "u:" is dropped: "u:new kid" gives "new kid", while a name such as "/Off"
    // comes back unchanged.
    return text.starts_with("u:") ? text.substr(2) : text;
}

// The fields of a file as qpdf reads its form: full name → value (a text,
// or the texts of an array joined by "|"), with the form's widgets.
struct Form {
    // One value per full name; when qpdf lists the same name again, the later value replaces the
    // earlier.
    std::map<std::string, std::string> values;
    // Counted once per entry in qpdf's field list, so a field whose page is listed three times
    // counts 3.
    std::map<std::string, int> widgets;             // full name → number of widgets
    // Pages in the order qpdf lists the entries, 1-based, e.g. {1, 2} for a form page listed
    // twice.
    std::map<std::string, std::vector<int>> pages;  // full name → the pages of its widgets
    // The whole parsed output, kept so that two exports' field lists can be compared record by
    // record; it is a discarded value when qpdf's output does not parse.
    json raw;
};

Form form_of(const std::string& file) {
    Form form;
    // Parsing without exceptions: unreadable output gives an empty Form, so the expectations that
    // follow fail on their comparisons instead of the test aborting.
    form.raw = json::parse(shell("qpdf --no-warn --json --json-key=acroform '" + file + "'"), nullptr, false);
    if (form.raw.is_discarded()) return form;
    for (const json& field : form.raw["acroform"]["fields"]) {
        const json& value = field["value"];
        std::string text;
        if (value.is_string()) text = text_of(value);
        if (value.is_array()) {
            // Array items are joined with "|": ["u:Apple", "u:Cherry"] gives "Apple|Cherry". A
            // value that is neither string nor array stays "".
            for (const json& item : value) text += (text.empty() ? "" : "|") + text_of(item);
        }
        const std::string name = field["fullname"].get<std::string>();
        form.values[name] = text;
        form.widgets[name] += 1;
        // pageposfrom1 is qpdf's 1-based position of the widget's page in the file.
        form.pages[name].push_back(field["pageposfrom1"].get<int>());
    }
    return form;
}

// The objects of a file as qpdf gives them in JSON, by "obj:N G R".
json objects_of(const std::string& file) {
    // With --json-key=qpdf the output's "qpdf" entry is an array whose element at index 1 is taken
    // as the map of objects keyed "obj:N G R".
    json all = json::parse(shell("qpdf --no-warn --json --json-key=qpdf '" + file + "'"), nullptr, false);
    // A null JSON on unreadable output, so later lookups in it yield null values rather than
    // throwing.
    return all.is_discarded() ? json() : all["qpdf"][1];
}

// The dictionary of the object whose "T" is the name (the writer may
// number the objects anew).
json named_object(const json& objects, const std::string& name) {
    // A linear scan where the first object whose /T equals "u:" plus the name wins; a null JSON
    // when none matches. Looking up by name keeps the checks independent of how the writer
    // renumbers objects.
    for (auto& [id, object] : objects.items()) {
        if (object.contains("value") && object["value"].is_object() && object["value"].value("/T", "") == "u:" + name)
            return object["value"];
    }
    return json();
}

// The interactive form dictionary of a file.
json form_dictionary(const std::string& file) {
    json objects = objects_of(file);
    for (auto& [id, object] : objects.items()) {
        // The first object with an /AcroForm key, in practice the catalog.
        if (object.contains("value") && object["value"].is_object() && object["value"].contains("/AcroForm")) {
            const json& form = object["value"]["/AcroForm"];
            // An indirect form is a reference string such as "3 0 R", looked up as "obj:3 0 R"; a
            // form written inline is returned as it is.
            return form.is_string() ? objects["obj:" + form.get<std::string>()]["value"] : form;
        }
    }
    return json();
}

// sourcePage counts from 1.
json page_ref(const std::string& source, int page) { return {{"sourceId", source}, {"sourcePage", page}}; }

// Each test gets a fresh temporary directory for its sources, outputs and the harness, and loses
// it afterwards.
class FormFill : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-form-fill-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and
        // not a string literal.
        dir_ = mkdtemp(tmpl);
    }
    // Removes everything the test wrote, outputs included, whatever the test's result.
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Writes the source, opens it and exports it once per list of values,
    // to out0.pdf, out1.pdf ...; gives the answers.
    std::vector<json> export_values(const std::string& source, const std::vector<json>& values,
                                    const json& pages = json::array({page_ref("s", 1)})) {
        // source.pdf is overwritten on each call, so a second call in the same test replaces the
        // first call's source and its out0.pdf, out1.pdf and so on.
        write_whole(dir_ / "source.pdf", source);
        // The read comes first: answers[0] is its reply, and answers[i + 1] answers the export
        // that writes out{i}.pdf.
        std::vector<std::string> requests = {read_request(at("source.pdf"))};
        json sources = {{{"id", "s"}, {"path", at("source.pdf")}}};
        for (std::size_t i = 0; i < values.size(); ++i) {
            requests.push_back(sheafmill::testing::export_request(sources, pages, at("out" + std::to_string(i) + ".pdf"),
                                                                  {{"forms", values[i]}}));
        }
        std::vector<json> answers;
        // All requests go through one harness run in order; unlike form_of, this parse throws on a
        // line that is not JSON.
        for (const std::string& line : run_harness(dir_, requests)) answers.push_back(json::parse(line));
        return answers;
    }

    fs::path dir_;
};

// Rectangles of the fields of the main form.
constexpr double kName[] = {20, 540, 220, 570}, kCombo[] = {20, 490, 220, 520}, kKid[] = {20, 440, 220, 470},
                 kGen[] = {20, 390, 220, 420}, kPdfDoc[] = {20, 340, 220, 370}, kComb[] = {20, 290, 220, 320},
                 kLines[] = {20, 200, 220, 280}, kList[] = {240, 440, 390, 570};

// Each number is printed with six decimals, e.g. 20 as "20.000000".
std::string rect(const double* r) {
    return "[" + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
           std::to_string(r[3]) + "]";
}

// Every widget names page 4 as its page and refers to its normal appearance by a reference string
// such as "30 0 R"; entries carry the field keys, or just /Parent for a kid.
std::string widget(const double* r, const std::string& entries, const std::string& old_text) {
    return "<< /Type /Annot /Subtype /Widget /P 4 0 R /Rect " + rect(r) + " /F 4 /MK << /BC [0 0 1] >> " + entries +
           " /AP << /N " + old_text + " >> >>";
}

// Text and choice fields of every kind the export draws, each with an old
// value and an old appearance that shows it.
std::string main_form(const std::string& form_extra = "") {
    // Object 12 is a parent field with no widget of its own, whose kid 13 keeps a stale value of
    // its own; object 20 has generation 3; field 14's name is written with escapes in PDF syntax
    // and is addressed below by its full name.
    std::vector<PdfObject> objects = {
        {10, 0, widget(kName, "/FT /Tx /T (name) /V (old name)", "30 0 R")},
        {11, 0, widget(kCombo, "/FT /Ch /Ff 131072 /T (combo) /Opt [(One) (Two) [(3) (Three)]] /V (One) /I [0]",
                       "31 0 R")},
        {12, 0, "<< /FT /Tx /T (parent) /V (old parent) /Kids [13 0 R] >>"},
        {13, 0, widget(kKid, "/Parent 12 0 R /V (stale kid)", "32 0 R")},
        {20, 3, widget(kGen, "/FT /Tx /T (generation) /V (old generation)", "33 0 R")},
        {14, 0, widget(kPdfDoc, "/FT /Tx /T (Caf\\351 \\200) /V (old pdfdoc)", "34 0 R")},
        {15, 0, widget(kComb, "/FT /Tx /Ff 16777216 /MaxLen 6 /Q 1 /T (comb) /V (old)", "35 0 R")},
        {16, 0, widget(kLines, "/FT /Tx /Ff 4096 /T (lines) /DA (/Helv 11 Tf 0 0 1 rg) /V (old lines)", "36 0 R")},
        {17, 0, widget(kList, "/FT /Ch /Ff 2097152 /T (list) /DA (/Helv 12 Tf 0 g) /Opt [(Apple) (Banana) (Cherry)] "
                              "/V (Banana) /I [1]", "37 0 R")},
        {30, 0, old_appearance(200, 30, "old name")},
        {31, 0, old_appearance(200, 30, "One")},
        {32, 0, old_appearance(200, 30, "stale kid")},
        {33, 0, old_appearance(200, 30, "old generation")},
        {34, 0, old_appearance(200, 30, "old pdfdoc")},
        {35, 0, old_appearance(200, 30, "old")},
        {36, 0, old_appearance(200, 80, "old lines")},
        {37, 0, old_appearance(150, 130, "Banana")},
    };
    // The form lists the top fields, parent 12 among them, while the page lists only the widgets,
    // kid 13 in place of 12; both give generation 3 for object 20.
    return form_pdf("10 0 R 11 0 R 12 0 R 20 3 R 14 0 R 15 0 R 16 0 R 17 0 R",
                    "10 0 R 11 0 R 13 0 R 20 3 R 14 0 R 15 0 R 16 0 R 17 0 R", objects, form_extra);
}

json main_values() {
    // Ids take three forms: "NR" for object N of generation 0, "NRG" for generation G as in
    // "20R3", or a field's full name as for object 14. 10R's value holds parentheses and a
    // backslash that the written PDF string must escape, 16R's holds a newline, and 17R takes an
    // array for its two options.
    return json::array({
        {{"id", "10R"}, {"value", "Caf\xC3\xA9 (a\\b) \xE2\x80\x93 50 \xE2\x82\xAC"}},
        {{"id", "11R"}, {"value", "3"}},
        {{"id", "13R"}, {"value", "new kid"}},
        {{"id", "20R3"}, {"value", "new generation"}},
        {{"id", "Caf\xC3\xA9 \xE2\x80\xA2"}, {"value", "new pdfdoc"}},
        {{"id", "15R"}, {"value", "123"}},
        {{"id", "16R"}, {"value", "first line\nsecond line, long enough to wrap onto a third one"}},
        {{"id", "17R"}, {"value", {"Apple", "Cherry"}}},
    });
}

TEST_F(FormFill, EveryTextAndChoiceFieldShowsItsNewValueInEveryViewer) {
    // The empty list writes out1.pdf, the same export with no values, which serves as the baseline
    // the filled file is compared against.
    auto answers = export_values(main_form(), {main_values(), json::array()});
    // Three answers: the read and the two exports.
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1];
    ASSERT_EQ(answers[2]["ok"], true) << answers[2];
    const std::string filled = at("out0.pdf"), untouched = at("out1.pdf");
    EXPECT_TRUE(qpdf_check_clean(filled)) << shell("qpdf --check '" + filled + "'");

    Form form = form_of(filled);
    EXPECT_EQ(form.values["name"], "Caf\xC3\xA9 (a\\b) \xE2\x80\x93 50 \xE2\x82\xAC");
    EXPECT_EQ(form.values["combo"], "3");
    EXPECT_EQ(form.values["parent"], "new kid");
    EXPECT_EQ(form.values["generation"], "new generation");
    EXPECT_EQ(form.values["Caf\xC3\xA9 \xE2\x80\xA2"], "new pdfdoc");
    EXPECT_EQ(form.values["comb"], "123");
    EXPECT_EQ(form.values["list"], "Apple|Cherry");  // an array of the options chosen

    json objects = objects_of(filled);
    // "3" is the export value of the third option, [(3) (Three)], so the combo's /I is [2]; the
    // list's Apple and Cherry are indexes 0 and 2.
    EXPECT_EQ(named_object(objects, "combo")["/I"], json::array({2}));
    EXPECT_EQ(named_object(objects, "list")["/I"], json::array({0, 2}));
    // The kid is reached through the parent's first /Kids reference, because the writer may give
    // it a new number.
    json kid = objects["obj:" + named_object(objects, "parent")["/Kids"][0].get<std::string>()]["value"];
    EXPECT_EQ(kid["/Subtype"], "/Widget");
    EXPECT_FALSE(kid.contains("/V")) << "the kid's stale value is gone";

    // mutool draws the stored appearances: the new values, none of the old.
    std::string shown = mutool_text(filled);
    // The combo shows "Three", the display text of the option whose value is "3", and all three
    // list options are drawn, chosen or not.
    for (const char* text : {"Caf\xC3\xA9 (a\\b) \xE2\x80\x93 50 \xE2\x82\xAC", "Three", "new kid", "new generation",
                             "new pdfdoc", "first line", "second line", "Apple", "Banana", "Cherry"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in\n" << shown;
    }
    // "One" is the combo's old value, so its absence shows the combo's old appearance was
    // replaced.
    for (const char* text : {"old", "stale", "One"}) EXPECT_EQ(shown.find(text), std::string::npos) << text;
    // The comb puts each character in a cell of its own: apart, not one word.
    EXPECT_EQ(shown.find("123"), std::string::npos) << shown;
    // Without values the old appearances stay, so the untouched file never shows "Three".
    EXPECT_EQ(mutool_text(untouched).find("Three"), std::string::npos);

    // Both readers mark the options chosen, Apple's and Cherry's, not Banana's.
    const double band = 12 * 1.15, top = kList[3] - 1;
    const double apple[] = {kList[0], top - band, kList[2], top}, banana[] = {kList[0], top - 2 * band, kList[2], top - band},
                 cherry[] = {kList[0], top - 3 * band, kList[2], top - 2 * band};
    for (const Render& r : {mutool_render(dir_, filled), poppler_render(dir_, filled)}) {
        // A chosen row must carry highlight plus ink over one and a half times the ink of Banana's
        // unchosen row.
        EXPECT_GT(r.tinted(apple) + r.dark(apple), 3 * r.dark(banana) / 2);
        EXPECT_GT(r.tinted(cherry) + r.dark(cherry), 3 * r.dark(banana) / 2);
        // Every text field shows ink where its value is.
        for (const double* field : {kName, kCombo, kKid, kGen, kPdfDoc, kComb, kLines}) EXPECT_GT(r.dark(field), 100);
    }
    Render before = mutool_render(dir_, untouched), after = mutool_render(dir_, filled);
    // Compared within mutool alone, so both counts come from the same renderer.
    EXPECT_GT(after.dark(kName), before.dark(kName) + 200) << "the new value is longer than the old";
}

TEST_F(FormFill, TheXfaOfAFilledFormGoes) {
    // The XFA datasets stream repeats the old value; the form dictionary points to it by its /XFA
    // array.
    std::string source = form_pdf("10 0 R", "10 0 R",
                      {{10, 0, widget(kName, "/FT /Tx /T (name) /V (old name)", "30 0 R")},
                       {30, 0, old_appearance(200, 30, "old name")},
                       {40, 0, stream_object("<xfa:datasets><xfa:data><name>old name</name></xfa:data></xfa:datasets>")}},
                      "/XFA [(datasets) 40 0 R]");
    // Addressed by full name; the second export carries no values and shows what happens to the
    // XFA when nothing is written.
    auto answers = export_values(source, {json::array({{{"id", "name"}, {"value", "new"}}}), json::array()});
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1];
    ASSERT_EQ(answers[2]["ok"], true) << answers[2];
    EXPECT_FALSE(form_dictionary(at("out0.pdf")).contains("/XFA"));
    EXPECT_EQ(form_of(at("out0.pdf")).values["name"], "new");
    // With no value written the XFA stays.
    EXPECT_TRUE(form_dictionary(at("out1.pdf")).contains("/XFA"));
}

TEST_F(FormFill, ASignatureFieldIsLeftAloneAndAValueForItFails) {
    std::string source = form_pdf(
        "10 0 R 11 0 R", "10 0 R 11 0 R",
        {{10, 0, widget(kName, "/FT /Tx /T (name)", "30 0 R")},
         {11, 0, widget(kCombo, "/FT /Sig /T (signed) /V 12 0 R", "31 0 R")},
         {12, 0, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>"},
         {30, 0, old_appearance(200, 30, "")},
         {31, 0, old_appearance(200, 30, "")}});
    // Three exports: the signature field by its id with a text, by its name with null, and a plain
    // text field that must still succeed in the same harness run.
    auto answers = export_values(source, {json::array({{{"id", "11R"}, {"value", "forged"}}}),
                                          json::array({{{"id", "signed"}, {"value", nullptr}}}),
                                          json::array({{{"id", "name"}, {"value", "text"}}})});
    ASSERT_EQ(answers.size(), 4u);
    // Both the text and the null value are refused with this same message, whichever way the field
    // is addressed.
    const std::string error = "The form value for the signature field 'signed' was not written: a signature field takes no value";
    EXPECT_EQ(answers[1]["error"], error);
    EXPECT_EQ(answers[2]["error"], error);
    // A refused export leaves no output file behind.
    EXPECT_FALSE(fs::exists(at("out0.pdf")));
    ASSERT_EQ(answers[3]["ok"], true) << answers[3];
    json objects = objects_of(at("out2.pdf"));
    json signed_field = named_object(objects, "signed");
    // The signature value stays a reference, and it still leads to the /Sig dictionary.
    ASSERT_TRUE(signed_field["/V"].is_string());
    EXPECT_EQ(objects["obj:" + signed_field["/V"].get<std::string>()]["value"]["/Type"], "/Sig");
}

// A chain of fields `depth` levels below the top text field, which gives
// them its type, with a widget at its end.
std::string deep_form(int depth) {
    // Depth 3 gives f0 as 10 (the only one with /FT), f1 as 11, f2 as 12 and the widget as 13 with
    // /Parent 12; the widget has no /T, so its full name is "f0.f1.f2".
    std::vector<PdfObject> objects;
    for (int level = 0; level < depth; ++level) {
        const int n = 10 + level;
        std::string parent = level > 0 ? " /Parent " + std::to_string(n - 1) + " 0 R" : " /FT /Tx";
        objects.push_back({n, 0, "<< /T (f" + std::to_string(level) + ")" + parent + " /Kids [" + std::to_string(n + 1) +
                                     " 0 R] >>"});
    }
    const int leaf = 10 + depth;
    // The leaf is the only widget; it shares the old appearance 9 and is the only entry in the
    // page's annotations.
    objects.push_back({leaf, 0, widget(kName, "/Parent " + std::to_string(leaf - 1) + " 0 R", "9 0 R")});
    objects.push_back({9, 0, old_appearance(200, 30, "old")});
    // The form lists only the root, so every field below it is reached through /Kids alone.
    return form_pdf("10 0 R", std::to_string(leaf) + " 0 R", objects);
}

TEST_F(FormFill, OneDepthLimitForTheWholeFormAndNoStackToOverflow) {
    // 255 levels still fill, while 300 and 40000 must get this answer instead of exhausting the
    // stack.
    const std::string too_deep = "The form's field tree is deeper than 256 levels";
    struct Case {
        int depth;
        bool fills;
    } cases[] = {{90, true}, {255, true}, {300, false}, {40000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        // The leaf's id, e.g. "100R" for depth 90.
        const std::string leaf = std::to_string(10 + c.depth) + "R";
        json values = json::array({{{"id", leaf}, {"value", "deep value"}}});
        // Whole, and through the assembly, where the forms are merged.
        auto answers = export_values(deep_form(c.depth), {values}, json::array({page_ref("s", 1)}));
        auto merged = export_values(deep_form(c.depth), {values}, json::array({page_ref("s", 1), page_ref("s", 1)}));
        ASSERT_EQ(answers.size(), 2u);
        ASSERT_EQ(merged.size(), 2u);
        if (!c.fills) {
            EXPECT_EQ(answers[1]["error"], too_deep);
            EXPECT_EQ(merged[1]["error"], too_deep);
            continue;
        }
        ASSERT_EQ(answers[1]["ok"], true) << answers[1];
        ASSERT_EQ(merged[1]["ok"], true) << merged[1];
        // Both listings of the page show the filled value.
        for (int page : {1, 2}) EXPECT_GT(poppler_render(dir_, at("out0.pdf"), page).dark(kName), 100);
        // qpdf and mutool themselves read field trees about 100 levels deep only.
        if (c.depth > 100) continue;
        for (int page : {1, 2}) EXPECT_NE(mutool_text(at("out0.pdf"), page).find("deep value"), std::string::npos);
        std::string name = "f0";
        // The full name joins levels f0 to f(depth - 1), e.g. "f0.f1.f2" at depth 3, since the
        // leaf widget adds no part of its own.
        for (int level = 1; level < c.depth; ++level) name += ".f" + std::to_string(level);
        Form form = form_of(at("out0.pdf"));
        EXPECT_EQ(form.values[name], "deep value");
        EXPECT_EQ(form.widgets[name], 2) << "one widget for each listing of the page";
    }
}

TEST_F(FormFill, AFormValueNestedDeepDecodesAndFills) {
    std::string source = form_pdf("10 0 R", "10 0 R",
                                  {{10, 0, widget(kName, "/FT /Tx /T (name)", "30 0 R")}, {30, 0, old_appearance(200, 30, "")}});
    // 10000 arrays, each wrapping the next, around one string; the fill gives the innermost
    // string, "deep".
    json nested = "deep";
    for (int i = 0; i < 10000; ++i) nested = json::array({std::move(nested)});
    json object = json{{"a", 1}};
    // An object nested 10000 deep; the fill writes it as its JSON text, which opens with
    // {"b":{"b": and ends with {"a":1} and one closing brace per wrapper.
    for (int i = 0; i < 10000; ++i) object = json{{"b", std::move(object)}};
    auto answers = export_values(source, {json::array({{{"id", "name"}, {"value", nested}}}),
                                          json::array({{{"id", "name"}, {"value", object}}})});
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(answers[1]["ok"], true) << answers[1];
    ASSERT_EQ(answers[2]["ok"], true) << answers[2];
    EXPECT_EQ(form_of(at("out0.pdf")).values["name"], "deep");
    std::string text = form_of(at("out1.pdf")).values["name"];
    EXPECT_TRUE(text.starts_with("{\"b\":{\"b\":")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("{\"a\":1}" + std::string(10000, '}')));
}

// The same form twice, each under a top field without a name: two fields
// whose full name is "x".
std::string nameless_top_form(const std::string& old) {
    // The top field has no name and the page lists only the widget, so the only full name is "x";
    // both files built this way number their objects identically.
    return form_pdf("10 0 R", "11 0 R",
                    {{10, 0, "<< /Kids [11 0 R] >>"},
                     {11, 0, widget(kName, "/FT /Tx /T (x) /Parent 10 0 R /V (" + old + ")", "30 0 R")},
                     {30, 0, old_appearance(200, 30, old)}});
}

TEST_F(FormFill, MergedFormsTellFieldsApartByFullNames) {
    write_whole(dir_ / "one.pdf", nameless_top_form("first"));
    write_whole(dir_ / "two.pdf", nameless_top_form("second"));
    json sources = {{{"id", "a"}, {"path", at("one.pdf")}}, {{"id", "b"}, {"path", at("two.pdf")}}};
    // Source a's field is addressed by its name and b's by its object number; both are object 11
    // in their own files, so only sourceId tells them apart.
    json values = {{{"id", "x"}, {"value", "A value"}, {"sourceId", "a"}},
                   {{"id", "11R"}, {"value", "B value"}, {"sourceId", "b"}}};
    auto lines = run_harness(dir_, {read_request(at("one.pdf")), read_request(at("two.pdf")),
                                    sheafmill::testing::export_request(sources, {page_ref("a", 1), page_ref("b", 1)},
                                                                       at("merged.pdf"), {{"forms", values}})});
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(json::parse(lines[2])["ok"], true) << lines[2];
    EXPECT_TRUE(qpdf_check_clean(at("merged.pdf"))) << shell("qpdf --check '" + at("merged.pdf") + "'");
    // The second form's field is renamed "x_2" in the merged file while the first keeps "x".
    EXPECT_EQ(form_of(at("merged.pdf")).values, (std::map<std::string, std::string>{{"x", "A value"}, {"x_2", "B value"}}));
    EXPECT_NE(mutool_text(at("merged.pdf"), 1).find("A value"), std::string::npos);
    EXPECT_NE(mutool_text(at("merged.pdf"), 2).find("B value"), std::string::npos);
}

TEST_F(FormFill, AListedPageGetsWidgetsOfItsOwnInTheSameField) {
    // A widget that is its own field, and a field with a widget kid.
    std::string source = form_pdf("10 0 R 11 0 R", "10 0 R 12 0 R",
                                  {{10, 0, widget(kName, "/FT /Tx /T (own) /V (old)", "30 0 R")},
                                   {11, 0, "<< /FT /Tx /T (parent) /Kids [12 0 R] >>"},
                                   {12, 0, widget(kKid, "/Parent 11 0 R", "31 0 R")},
                                   {30, 0, old_appearance(200, 30, "old")},
                                   {31, 0, old_appearance(200, 30, "")}});
    // One value per field, each through its widget's id; the second export, with no values, checks
    // that the widgets are copied even when nothing is filled.
    json values = json::array({{{"id", "10R"}, {"value", "own value"}}, {{"id", "12R"}, {"value", "kid value"}}});
    auto answers = export_values(source, {values, json::array()},
                                 json::array({page_ref("s", 1), page_ref("s", 1), page_ref("s", 1)}));
    ASSERT_EQ(answers.size(), 3u);
    for (int i : {1, 2}) ASSERT_EQ(answers[i]["ok"], true) << answers[i];
    for (const char* file : {"out0.pdf", "out1.pdf"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(qpdf_check_clean(at(file))) << shell("qpdf --check '" + at(file) + "'");
        Form form = form_of(at(file));
        // The page is listed three times and each listing gets its own widget for both fields, all
        // kept in the same field.
        EXPECT_EQ(form.widgets["own"], 3);
        EXPECT_EQ(form.widgets["parent"], 3);
        // Each page's annotations are its own and name it as their page.
        std::set<std::string> seen;
        // Parsed with exceptions: an unreadable page list throws and fails the test.
        json pages = json::parse(shell("qpdf --no-warn --json --json-key=pages '" + at(file) + "'"))["pages"];
        json objects = objects_of(at(file));
        ASSERT_EQ(pages.size(), 3u);
        for (const json& page : pages) {
            const json& annotations = objects["obj:" + page["object"].get<std::string>()]["value"]["/Annots"];
            ASSERT_EQ(annotations.size(), 2u);
            for (const json& annotation : annotations) {
                const std::string id = annotation;
                // An annotation object shared by two pages would be inserted twice and caught
                // here.
                EXPECT_TRUE(seen.insert(id).second) << id << " on two pages";
                // Each annotation's /P must be the page that lists it, not the first copy of the
                // page.
                EXPECT_EQ(objects["obj:" + id]["value"]["/P"], page["object"]);
            }
        }
    }
    Form filled = form_of(at("out0.pdf"));
    EXPECT_EQ(filled.values["own"], "own value");
    EXPECT_EQ(filled.values["parent"], "kid value");
    for (int page : {1, 2, 3}) {
        std::string shown = mutool_text(at("out0.pdf"), page);
        EXPECT_NE(shown.find("own value"), std::string::npos) << page;
        EXPECT_NE(shown.find("kid value"), std::string::npos) << page;
        EXPECT_GT(poppler_render(dir_, at("out0.pdf"), page).dark(kKid), 100) << page;
    }
}

// Built by hand rather than with form_pdf, which makes a single page: here the text field is on
// page 4 and the signature field on page 7, and the pages have no content streams.
TEST_F(FormFill, SigFlagsGoWithTheLastSignatureField) {
    // Page 1 holds a text field, page 2 a signature field.
    std::vector<PdfObject> objects = {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>"},
        {3, 0, "<< /Fields [10 0 R 11 0 R] /SigFlags 3 /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>"},
        {4, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Annots [10 0 R] >>"},
        {5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {7, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /Annots [11 0 R] >>"},
        {10, 0, "<< /Type /Annot /Subtype /Widget /P 4 0 R /FT /Tx /T (text) /Rect [20 540 220 570] >>"},
        {11, 0, "<< /Type /Annot /Subtype /Widget /P 7 0 R /FT /Sig /T (sign) /Rect [20 540 220 570] >>"},
    };
    write_whole(dir_ / "signed.pdf", pdf_of_numbered_objects(objects));
    json sources = {{{"id", "s"}, {"path", at("signed.pdf")}}};
    auto lines = run_harness(dir_, {read_request(at("signed.pdf")),
                                    sheafmill::testing::export_request(sources, json::array({page_ref("s", 1)}), at("text.pdf")),
                                    sheafmill::testing::export_request(sources, {page_ref("s", 2), page_ref("s", 1)},
                                                                       at("both.pdf"))});
    ASSERT_EQ(lines.size(), 3u);
    for (int i : {1, 2}) ASSERT_EQ(json::parse(lines[i])["ok"], true) << lines[i];
    // Exporting page 1 alone leaves no signature field, and then no /SigFlags.
    EXPECT_FALSE(form_dictionary(at("text.pdf")).contains("/SigFlags")) << form_dictionary(at("text.pdf"));
    // With the signature field's page included, /SigFlags keeps its value of 3 whatever the page
    // order.
    EXPECT_EQ(form_dictionary(at("both.pdf"))["/SigFlags"], 3);
}

// A blue box, as a widget's appearance of 200 by 30 points.
std::string blue_box() {
    // Fills a 196 by 26 rectangle set 2 points inside the 200 by 30 box, so a render shows a solid
    // block of blue.
    return stream_object("0 0 1 rg 2 2 196 26 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 30]");
}

// These rectangles repeat those of kName, kCombo and kKid.
constexpr double kSignature[] = {20, 540, 220, 570}, kInline[] = {20, 490, 220, 520}, kPlain[] = {20, 440, 220, 470};

// A form whose signature field and text field are written inline in
// "Fields", each with an inline copy in the page's "Annots", beside a text
// field of its own object. Signed and filled, the signature field has a
// signature and the text field a value; every widget shows a blue box.
std::string inline_form(bool filled) {
    // The signature gets its /V only when filled; all three widgets share appearance 40, the blue
    // box.
    const std::string signature = widget(kSignature, std::string("/FT /Sig /T (signature)") + (filled ? " /V 12 0 R" : ""), "40 0 R");
    const std::string text = widget(kInline, std::string("/FT /Tx /T (inline)") + (filled ? " /V (kept value)" : ""), "40 0 R");
    const std::string inline_fields = signature + " " + text + " 10 0 R";
    // The same text is written in both places, so Fields and Annots hold separate inline copies of
    // each dictionary rather than shared objects.
    return form_pdf(inline_fields, inline_fields,
                    {{10, 0, widget(kPlain, "/FT /Tx /T (plain)", "40 0 R")},
                     {12, 0, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>"},
                     {40, 0, blue_box()}},
                    filled ? "/SigFlags 3" : "");
}

// The ways a one-page source "s" reaches the output: whole, after the page
// of another source "p", and listed twice.
struct Road {
    // The label used in the output file names.
    const char* name;
    json pages;
    // Expected in the order qpdf lists the widgets.
    std::vector<int> form_pages;  // the output pages that list the form's page
};
const std::vector<Road>& roads() {
    // Built once and shared by both inline-field tests.
    static const std::vector<Road> all = {{"whole", json::array({page_ref("s", 1)}), {1}},
                                          {"merged", {page_ref("p", 1), page_ref("s", 1)}, {2}},
                                          {"twice", {page_ref("s", 1), page_ref("s", 1)}, {1, 2}}};
    return all;
}

// One blank page with no form, the "p" source that puts the form's page second.
std::string plain_page_pdf() {
    return pdf_of_numbered_objects({{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
                                    {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                    {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] >>"}});
}

TEST_F(FormFill, FieldsWrittenInlineStayInTheFormAndOnTheirPagesOnEveryRoad) {
    write_whole(dir_ / "plain.pdf", plain_page_pdf());
    // A source that qpdf has to rebuild (damaged) goes the road through qpdf
    // alone; the file as written, the road that copies bytes.
    struct Source {
        const char* name;
        bool filled, damaged;
    } sources[] = {{"blank", false, false}, {"blank-rebuilt", false, true}, {"signed", true, false}, {"signed-rebuilt", true, true}};
    const json typed = json::array({{{"id", "inline"}, {"value", "typed value"}, {"sourceId", "s"}}});
    const json for_signature = json::array({{{"id", "signature"}, {"value", "forged"}, {"sourceId", "s"}}});

    std::vector<std::string> requests = {read_request(at("plain.pdf"))};
    for (const Source& source : sources) {
        std::string bytes = inline_form(source.filled);
        // The first "xref" keyword is spoiled, so qpdf has to rebuild the file's cross-reference
        // table when reading it.
        if (source.damaged) bytes.replace(bytes.find("xref"), 4, "xrfe");
        const std::string file = at(std::string(source.name) + ".pdf");
        write_whole(file, bytes);
        requests.push_back(read_request(file));
        json ids = {{{"id", "s"}, {"path", file}}, {{"id", "p"}, {"path", at("plain.pdf")}}};
        for (const Road& road : roads()) {
            const std::string out = at(std::string(source.name) + "-" + road.name);
            // Three exports per road: no values, a value for the inline text field, and a value
            // for the signature field that must be refused.
            for (auto [suffix, values] : {std::pair{"", json::array()}, {"-typed", typed}, {"-signature", for_signature}}) {
                requests.push_back(sheafmill::testing::export_request(ids, road.pages, out + suffix + ".pdf",
                                                                      {{"forms", values}}));
            }
        }
    }
    // 41 answers: the plain read, then for each of the four sources its read and three exports on
    // each of the three roads.
    std::vector<std::string> lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), requests.size());

    // Starts past the plain source's read and walks the answers in the order the requests were
    // built.
    std::size_t line = 1;
    for (const Source& source : sources) {
        ASSERT_EQ(json::parse(lines[line++])["ok"], true) << lines[line - 1];
        for (const Road& road : roads()) {
            const std::string out = at(std::string(source.name) + "-" + road.name);
            // The first two of each road's three exports; the third, the one for the signature, is
            // checked after this loop.
            for (const std::string suffix : {"", "-typed"}) {
                SCOPED_TRACE(out + suffix);
                ASSERT_EQ(json::parse(lines[line++])["ok"], true) << lines[line - 1];
                const std::string file = out + suffix + ".pdf";
                EXPECT_TRUE(qpdf_check_clean(file)) << shell("qpdf --check '" + file + "'");
                // qpdf finds each field in the form, its widgets on the form's pages.
                EXPECT_EQ(shell("qpdf --json --json-key=acroform '" + file + "'").find("WARNING"), std::string::npos)
                    << shell("qpdf --json --json-key=acroform '" + file + "' 2>&1 >/dev/null");
                Form form = form_of(file);
                // Every field's widgets sit exactly on the road's form pages, e.g. {1, 2} when the
                // page is listed twice.
                for (const char* name : {"signature", "inline", "plain"}) EXPECT_EQ(form.pages[name], road.form_pages) << name;
                // The signature stays as it was.
                json objects = objects_of(file), signature = named_object(objects, "signature");
                // A signature value appears only when the source had one: the export neither adds
                // nor drops it.
                EXPECT_EQ(signature.contains("/V"), source.filled) << signature;
                if (source.filled) {
                    EXPECT_EQ(objects["obj:" + signature["/V"].get<std::string>()]["value"]["/Type"], "/Sig");
                }
                const bool typed = !suffix.empty();
                // A typed value wins; otherwise a filled source keeps "kept value", and a blank
                // one stays empty.
                EXPECT_EQ(form.values["inline"], typed ? "typed value" : source.filled ? "kept value" : "");

                for (int page : road.form_pages) {
                    SCOPED_TRACE(page);
                    Render mutool = mutool_render(dir_, file, page), poppler = poppler_render(dir_, file, page);
                    // The widgets' own appearances, where the readers draw them: mutool
                    // marks a signature field without a signature in its own way, and
                    // poppler draws the form anew when asked to, as a filled one is.
                    if (source.filled) {
                        EXPECT_GT(mutool.tinted(kSignature), 10000);
                    }
                    if (typed) {
                        EXPECT_GT(mutool.dark(kInline), 100);
                        EXPECT_GT(poppler.dark(kInline), 100);
                        EXPECT_NE(mutool_text(file, page).find("typed value"), std::string::npos);
                    } else {
                        // Without a typed value the stored blue boxes must show in both readers.
                        EXPECT_GT(poppler.tinted(kSignature), 10000);
                        EXPECT_GT(mutool.tinted(kInline), 10000);
                        EXPECT_GT(poppler.tinted(kInline), 10000);
                    }
                }
            }
            // The third export on this road, the one that sets a value for the signature field.
            SCOPED_TRACE(out + "-signature");
            EXPECT_EQ(json::parse(lines[line++])["error"],
                      "The form value for the signature field 'signature' was not written: a signature field takes no value");
            // The refused export leaves no file behind.
            EXPECT_FALSE(fs::exists(out + "-signature.pdf"));
        }
    }
}

// A red box, as a square annotation's appearance of 200 by 30 points.
std::string red_box() {
    // A 196 by 26 red fill set 2 points inside its 200 by 30 box.
    return stream_object("1 0 0 rg 2 2 196 26 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 30]");
}

int red_pixels(const Render& render, const double* r) {
    // A pixel counts when red exceeds both green and blue by more than 100: (255, 0, 0) counts and
    // (255, 200, 200) does not.
    return render.count(r[0], r[1], r[2], r[3], [](const unsigned char* p) { return p[0] > p[1] + 100 && p[0] > p[2] + 100; });
}

TEST_F(FormFill, ASquareWrittenInlineBesideAnInlineWidgetStaysAndIsDrawnOnEveryRoad) {
    // The page's annotations are all written inline: a text field's widget
    // (the form lists a copy of it) and a square.
    constexpr double kSquare[] = {20, 380, 220, 410};
    // Written once and pasted twice, giving the form one inline copy and the page another.
    const std::string text = widget(kInline, "/FT /Tx /T (inline)", "40 0 R");
    // The square is no field, so it lives only in the page's annotations.
    const std::string square = "<< /Type /Annot /Subtype /Square /Rect " + rect(kSquare) + " /C [1 0 0] /AP << /N 41 0 R >> >>";
    std::string bytes = form_pdf(text, text + " " + square, {{40, 0, blue_box()}, {41, 0, red_box()}});
    write_whole(dir_ / "plain.pdf", plain_page_pdf());
    write_whole(dir_ / "form.pdf", bytes);
    // The clean file is written first; the damaged copy spoils its first "xref" keyword so qpdf
    // must rebuild it.
    bytes.replace(bytes.find("xref"), 4, "xrfe");
    write_whole(dir_ / "form-rebuilt.pdf", bytes);

    const json typed = json::array({{{"id", "inline"}, {"value", "typed value"}, {"sourceId", "s"}}});
    // Three reads, then 12 exports for 2 sources, 3 roads and 2 value lists; outputs keeps the
    // exports' files in request order.
    std::vector<std::string> requests = {read_request(at("plain.pdf")), read_request(at("form.pdf")),
                                         read_request(at("form-rebuilt.pdf"))}, outputs;
    for (const char* source : {"form", "form-rebuilt"}) {
        json ids = {{{"id", "s"}, {"path", at(std::string(source) + ".pdf")}}, {{"id", "p"}, {"path", at("plain.pdf")}}};
        for (const Road& road : roads()) {
            for (auto [suffix, values] : {std::pair{"", json::array()}, {"-typed", typed}}) {
                outputs.push_back(at(std::string(source) + "-" + road.name + suffix + ".pdf"));
                requests.push_back(sheafmill::testing::export_request(ids, road.pages, outputs.back(), {{"forms", values}}));
            }
        }
    }
    std::vector<std::string> lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), requests.size());
    // Starts at 0, so the three reads must succeed as well as every export.
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(json::parse(lines[i])["ok"], true) << lines[i];

    // Walks the outputs in the order they were built: source, road, then no values before the
    // typed value.
    std::size_t output = 0;
    for (int source = 0; source < 2; ++source) {
        for (const Road& road : roads()) {
            for (const bool typed : {false, true}) {
                const std::string& file = outputs[output++];
                SCOPED_TRACE(file);
                EXPECT_TRUE(qpdf_check_clean(file)) << shell("qpdf --check '" + file + "'");
                for (int page : road.form_pages) {
                    SCOPED_TRACE(page);
                    for (const Render& render : {mutool_render(dir_, file, page), poppler_render(dir_, file, page)}) {
                        // The square must survive the export and be drawn by both readers on each
                        // form page.
                        EXPECT_GT(red_pixels(render, kSquare), 10000);
                        // A typed field must show ink; an untyped one must still show its blue
                        // box.
                        EXPECT_GT(typed ? render.dark(kInline) : render.tinted(kInline), typed ? 100 : 10000);
                    }
                }
            }
        }
    }
}

// A sample form filled, exported, opened and exported again: the values, the
// field tree and the appearances stay as the first export wrote them.
TEST_F(FormFill, ASampleFormFilledKeepsItsValuesTreeAndAppearancesThroughASecondExport) {
    fs::path sample = kCorpus / "form_two_pages.pdf";
    if (!fs::exists(sample)) GTEST_SKIP() << "no sample PDFs here";
    json sources = {{{"id", "s"}, {"path", sample.string()}}};
    // The second export reads the first one's output, so its read has to come after that export in
    // the same harness run.
    json again = {{{"id", "e"}, {"path", at("first.pdf")}}};
    json pages = {page_ref("s", 1), page_ref("s", 2)}, pages_again = {page_ref("e", 1), page_ref("e", 2)};
    // 15 is Text1's widget, 23 Text3's.
    json values = {{{"id", "15R"}, {"value", "Filled once"}}, {{"id", "23R"}, {"value", "third \xC3\xA9t\xC3\xA9"}}};
    auto lines = run_harness(dir_, {read_request(sample.string()),
                                    sheafmill::testing::export_request(sources, pages, at("first.pdf"), {{"forms", values}}),
                                    read_request(at("first.pdf")),
                                    sheafmill::testing::export_request(again, pages_again, at("second.pdf"))});
    ASSERT_EQ(lines.size(), 4u);
    // Only the two exports are checked; a failed read shows up through its export.
    for (int i : {1, 3}) ASSERT_EQ(json::parse(lines[i])["ok"], true) << lines[i];
    for (const char* file : {"first.pdf", "second.pdf"}) {
        EXPECT_TRUE(qpdf_check_clean(at(file))) << shell("qpdf --check '" + at(file) + "'");
    }
    Form first = form_of(at("first.pdf")), second = form_of(at("second.pdf")), source = form_of(sample.string());
    EXPECT_EQ(first.values["Text1"], "Filled once");
    EXPECT_EQ(first.values["Text3"], "third \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(first.values, second.values);
    // Filling does not add or drop widgets: the counts equal those of the sample.
    EXPECT_EQ(first.widgets, source.widgets);
    // The second export, which carries no values, reproduces the first's field records exactly.
    EXPECT_EQ(second.raw["acroform"]["fields"], first.raw["acroform"]["fields"]);
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(mutool_text(at("second.pdf"), page), mutool_text(at("first.pdf"), page));
        // Pixel-identical renders: the first export's appearances are kept, not redrawn.
        EXPECT_EQ(mutool_render(dir_, at("second.pdf"), page).rgb, mutool_render(dir_, at("first.pdf"), page).rgb);
    }
    EXPECT_NE(mutool_text(at("second.pdf"), 1).find("Filled once"), std::string::npos);
    EXPECT_NE(mutool_text(at("second.pdf"), 2).find("third \xC3\xA9t\xC3\xA9"), std::string::npos)
        << mutool_text(at("second.pdf"), 2);
}

}  // namespace
