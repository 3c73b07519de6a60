// Forms through the export command: a form merged first, between and last
// keeps its fields, two merged forms keep their values apart, and buttons
// render as they were ticked, judged by qpdf, mutool and poppler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/export_requests.hpp"
#include "tools/harness_client.hpp"
#include "tools/page_renders.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sheafmill::testing::mutool_render;
using sheafmill::testing::poppler_render;
using sheafmill::testing::qpdf_check_clean;
using sheafmill::testing::Render;
using sheafmill::testing::read_request;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;

const fs::path kCorpus = SHEAFMILL_CORPUS;

std::string shell(const std::string& command) { return run_command(command).output; }

// An export whose only edits are form values.
std::string export_request(const json& sources, const json& pages, const std::string& output, const json& forms) {
    return sheafmill::testing::export_request(sources, pages, output, {{"forms", forms}});
}

json page_ref(const std::string& source, int page) { return {{"sourceId", source}, {"sourcePage", page}}; }

// The fields of a file as qpdf reads its form: full name → value, and
// whether the form asks for new appearances.
struct Form {
    std::map<std::string, std::string> values;
    bool need_appearances = false;
};

Form form_of(const std::string& file) {
    json all = json::parse(shell("qpdf --no-warn --json --json-key=acroform '" + file + "'"), nullptr, false);
    Form form;
    if (all.is_discarded()) return form;
    form.need_appearances = all["acroform"].value("needappearances", false);
    for (const json& field : all["acroform"]["fields"]) {
        const json& value = field["value"];
        form.values[field["fullname"].get<std::string>()] = value.is_string() ? value.get<std::string>() : "";
    }
    return form;
}

Render render(const fs::path& dir, const std::string& file, int page) { return poppler_render(dir, file, page); }

class FormExport : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-form-export-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// A text field's rectangle in form_two_pages.pdf: Text1 on its first page.
constexpr double kText1[] = {48.5, 727.9, 198.5, 749.9};

TEST_F(FormExport, AFormMergedFirstBetweenOrLastKeepsItsFieldsAndShowsItsValues) {
    fs::path form = kCorpus / "form_two_pages.pdf", plain = kCorpus / "11-pages.pdf";
    if (!fs::exists(form) || !fs::exists(plain)) GTEST_SKIP() << "no sample PDFs here";
    json sources = {{{"id", "f"}, {"path", form.string()}}, {{"id", "p"}, {"path", plain.string()}}};
    // As the page sends them: the widget ids as the form's own file numbers
    // them (15 is Text1's widget, 23 Text3's), and the form's source.
    json values = {{{"id", "15R"}, {"value", "WWWW MMMM WWWW"}, {"sourceId", "f"}},
                   {{"id", "23R"}, {"value", "third"}, {"sourceId", "f"}}};
    struct Case {
        const char* name;
        json pages;
        int text1_page;
    } cases[] = {
        {"first", {page_ref("f", 1), page_ref("f", 2), page_ref("p", 1)}, 1},
        {"between", {page_ref("p", 1), page_ref("f", 1), page_ref("f", 2), page_ref("p", 2)}, 2},
        {"last", {page_ref("p", 1), page_ref("p", 2), page_ref("f", 1), page_ref("f", 2)}, 3},
    };
    std::vector<std::string> requests = {read_request(form.string()), read_request(plain.string())};
    for (const Case& c : cases) {
        requests.push_back(export_request(sources, c.pages, at(std::string(c.name) + ".pdf"), values));
        requests.push_back(export_request(sources, c.pages, at(std::string(c.name) + "-empty.pdf"), json::array()));
    }
    auto lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), requests.size());
    for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(json::parse(lines[i])["ok"], true) << lines[i];

    Form source = form_of(form.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string filled = at(std::string(c.name) + ".pdf"), empty = at(std::string(c.name) + "-empty.pdf");
        EXPECT_TRUE(qpdf_check_clean(filled)) << shell("qpdf --check '" + filled + "'");
        Form out = form_of(filled);
        // Every field of the form, and no other.
        ASSERT_EQ(out.values.size(), source.values.size());
        for (auto& [name, value] : source.values) EXPECT_TRUE(out.values.count(name)) << name;
        EXPECT_EQ(out.values["Text1"], "u:WWWW MMMM WWWW");
        EXPECT_EQ(out.values["Text3"], "u:third");
        EXPECT_EQ(out.values["Text2"], "");
        EXPECT_TRUE(out.need_appearances);
        EXPECT_EQ(form_of(empty).values.size(), source.values.size());

        int shown = render(dir_, filled, c.text1_page).dark_pixels(kText1[0], kText1[1], kText1[2], kText1[3]);
        int none = render(dir_, empty, c.text1_page).dark_pixels(kText1[0], kText1[1], kText1[2], kText1[3]);
        EXPECT_GT(shown, none + 200) << shown << " against " << none;
    }
}

TEST_F(FormExport, TwoMergedFormsBothFillAndKeepTheirValuesApart) {
    // Both hold one text field named Text2 with the value "tx annotation".
    fs::path one = kCorpus / "annotation-tx.pdf", two = kCorpus / "annotation-tx2.pdf";
    if (!fs::exists(one) || !fs::exists(two)) GTEST_SKIP() << "no sample PDFs here";
    json sources = {{{"id", "one"}, {"path", one.string()}}, {{"id", "two"}, {"path", two.string()}}};
    json pages = {page_ref("one", 1), page_ref("two", 1)};
    // 22 is the first file's field, 29 the second's; the same name by name.
    json both = {{{"id", "22R"}, {"value", "WWWW MMMM"}, {"sourceId", "one"}},
                 {{"id", "29R"}, {"value", "MMMM WWWW MMMM"}, {"sourceId", "two"}}};
    json first_only = {{{"id", "Text2"}, {"value", "WWWW by name"}, {"sourceId", "one"}}};
    json second_only = {{{"id", "Text2"}, {"value", "MMMM by name"}, {"sourceId", "two"}}};
    auto lines = run_harness(dir_, {read_request(one.string()), read_request(two.string()),
                                    export_request(sources, pages, at("both.pdf"), both),
                                    export_request(sources, pages, at("first.pdf"), first_only),
                                    export_request(sources, pages, at("second.pdf"), second_only),
                                    export_request(sources, pages, at("none.pdf"), json::array())});
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 2; i < lines.size(); ++i) ASSERT_EQ(json::parse(lines[i])["ok"], true) << lines[i];

    for (const char* name : {"both.pdf", "first.pdf", "second.pdf", "none.pdf"}) {
        EXPECT_TRUE(qpdf_check_clean(at(name))) << shell("qpdf --check '" + at(name) + "'");
    }
    // The second form's field takes a name of its own, so that viewers keep
    // the two apart.
    Form filled = form_of(at("both.pdf"));
    EXPECT_EQ(filled.values, (std::map<std::string, std::string>{{"Text2", "u:WWWW MMMM"},
                                                                  {"Text2_2", "u:MMMM WWWW MMMM"}}));
    EXPECT_TRUE(filled.need_appearances);
    EXPECT_EQ(form_of(at("first.pdf")).values, (std::map<std::string, std::string>{
                                                    {"Text2", "u:WWWW by name"}, {"Text2_2", "u:tx annotation"}}));
    // By name, the second form's field answers to the name its file gives it.
    EXPECT_EQ(form_of(at("second.pdf")).values, (std::map<std::string, std::string>{
                                                     {"Text2", "u:tx annotation"}, {"Text2_2", "u:MMMM by name"}}));

    // Each page shows its own value: more ink than the value it had.
    const double first_rect[] = {21.7, 710.7, 171.7, 732.7}, second_rect[] = {12.4, 439.5, 334.4, 720.4};
    auto ink = [&](const char* file, int page, const double* r) {
        return render(dir_, at(file), page).dark_pixels(r[0], r[1], r[2], r[3]);
    };
    EXPECT_GT(ink("both.pdf", 1, first_rect), ink("none.pdf", 1, first_rect) + 100);
    EXPECT_GT(ink("both.pdf", 2, second_rect), ink("none.pdf", 2, second_rect) + 100);
    EXPECT_GT(ink("first.pdf", 1, first_rect), ink("none.pdf", 1, first_rect) + 100);
    EXPECT_EQ(ink("first.pdf", 2, second_rect), ink("none.pdf", 2, second_rect));
    EXPECT_EQ(ink("second.pdf", 1, first_rect), ink("none.pdf", 1, first_rect));
    EXPECT_GT(ink("second.pdf", 2, second_rect), ink("none.pdf", 2, second_rect) + 100);
}

TEST_F(FormExport, ATickedCheckBoxRendersTickedAnUntickedOneUnticked) {
    // 105 is an unticked check box, 107 a ticked one (its on-state is "1");
    // 108 and 109 are the two buttons of a radio group with 109 chosen.
    fs::path buttons = kCorpus / "annotation-button-widget.pdf", plain = kCorpus / "11-pages.pdf";
    if (!fs::exists(buttons) || !fs::exists(plain)) GTEST_SKIP() << "no sample PDFs here";
    json sources = {{{"id", "b"}, {"path", buttons.string()}}, {{"id", "p"}, {"path", plain.string()}}};
    json values = {{{"id", "105R"}, {"value", true}, {"sourceId", "b"}},
                   {{"id", "107R"}, {"value", false}, {"sourceId", "b"}},
                   {{"id", "109R"}, {"value", false}, {"sourceId", "b"}},
                   {{"id", "108R"}, {"value", true}, {"sourceId", "b"}}};
    auto lines = run_harness(dir_, {read_request(buttons.string()), read_request(plain.string()),
                                    export_request(sources, json::array({page_ref("b", 1)}), at("whole.pdf"), values),
                                    export_request(sources, {page_ref("p", 1), page_ref("b", 1)}, at("merged.pdf"), values)});
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(json::parse(lines[2])["ok"], true) << lines[2];
    ASSERT_EQ(json::parse(lines[3])["ok"], true) << lines[3];

    const double unticked[] = {20.8, 760.5, 30.8, 770.5}, ticked[] = {20.8, 733.5, 30.8, 743.5};
    const double radio_first[] = {20.8, 625.5, 30.8, 635.5}, radio_second[] = {182.8, 625.5, 192.8, 635.5};
    for (auto [file, page] : {std::pair{"whole.pdf", 1}, std::pair{"merged.pdf", 2}}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(qpdf_check_clean(at(file))) << shell("qpdf --check '" + at(file) + "'");
        Form out = form_of(at(file));
        EXPECT_EQ(out.values["formulier1[0].#subform[0].Selectievakje1[0]"], "/1");
        EXPECT_EQ(out.values["formulier1[0].#subform[0].Selectievakje3[0]"], "/Off");
        EXPECT_EQ(out.values["formulier1[0].#subform[0].LijstKeuzerondje[0]"], "/0");
    }
    // mutool draws the appearance each button's state picks from those the
    // file stores; poppler, as the exported form asks, draws new ones from
    // the buttons' marks, characters of the unembedded ZapfDingbats (drawn in
    // the tests' font for it, which has those signs).
    using RenderWith = Render (*)(const fs::path&, const std::string&, int);
    for (auto [renderer, draw] : {std::pair<const char*, RenderWith>{"mutool", mutool_render},
                                  std::pair<const char*, RenderWith>{"poppler", poppler_render}}) {
        Render before = draw(dir_, buttons.string(), 1);
        for (auto [file, page] : {std::pair{"whole.pdf", 1}, std::pair{"merged.pdf", 2}}) {
            SCOPED_TRACE(std::string(renderer) + " " + file);
            Render after = draw(dir_, at(file), page);
            auto more_ink = [&](const double* r) { return after.dark(r) - before.dark(r); };
            EXPECT_GT(more_ink(unticked), 20);
            EXPECT_LT(more_ink(ticked), -20);
            EXPECT_GT(more_ink(radio_first), 20);
            EXPECT_LT(more_ink(radio_second), -20);
        }
    }
}

}  // namespace
