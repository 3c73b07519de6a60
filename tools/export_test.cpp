// The export command end to end through the harness: its checks in order, the
// unchanged-single-source rule, and real files read back by other readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <iterator>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/export_requests.hpp"
#include "tools/hand_made_pdf.hpp"
#include "tools/harness_client.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sheafmill::testing::export_request;
using sheafmill::testing::pdf_of_objects;
using sheafmill::testing::qpdf_check_clean;
using sheafmill::testing::read_request;
using sheafmill::testing::read_whole;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;
using sheafmill::testing::stream_object;
using sheafmill::testing::write_whole;

// Folder of sample PDFs, taken from the SHEAFMILL_CORPUS macro given at build time. Each test that
// uses it skips when the folder, or the one file it needs, is not there.
const fs::path kCorpus = SHEAFMILL_CORPUS;

// Keeps only the output of run_command's result and drops the rest. A tool that fails gives
// whatever it printed, often nothing, so the caller's comparison fails instead of the test
// stopping here.
std::string shell(const std::string& command) { return run_command(command).output; }

// A small PDF from nothing but text, one page per label.
std::string make_pdf(const fs::path& dir, const std::string& name, const std::vector<std::string>& labels) {
    // Objects are listed in order: catalog, page tree, font, then a page and its content for each
    // label. Page i is object 4 + 2i and its content is 5 + 2i. For {"One", "Two"}, the Kids are
    // "4 0 R 6 0 R " and the contents are 5 and 7. Labels go between parentheses as they are, so
    // they must hold no parentheses or backslashes.
    size_t n = labels.size();
    std::string kids;
    for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (size_t i = 0; i < n; ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                         "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        bodies.push_back(stream_object("BT /F1 24 Tf 72 700 Td (" + labels[i] + ") Tj ET"));
    }
    // Writes the file into dir and returns its full path, ready for a read request.
    write_whole(dir / name, pdf_of_objects(bodies));
    return (dir / name).string();
}

// json::parse throws on a line that is not JSON, so a garbled answer fails the test with that
// exception.
json answer(const std::string& line) { return json::parse(line); }

// Gives the error text only when "ok" is exactly false. Any other answer becomes "(ok) " plus the
// whole line, so a starts_with check against an expected error fails and prints what came back.
std::string error_of(const std::string& line) {
    json a = answer(line);
    return a["ok"] == false ? a["error"].get<std::string>() : "(ok) " + line;
}

// The text of each page, as pdftotext gives it.
std::vector<std::string> page_texts(const std::string& file) {
    // pdftotext ends every page with a form feed, so splitting at each \f gives one entry per
    // page. Text after the last \f is dropped. Whitespace is removed, so "Placed by the test"
    // reads back as "Placedbythetest". For "One\n\fTwo\n\f" the result is {"One", "Two"}; no
    // output gives an empty vector.
    std::string text = shell("pdftotext -q '" + file + "' -");
    std::vector<std::string> pages;
    size_t start = 0;
    for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
        std::string page = text.substr(start, ff - start);
        page.erase(std::remove_if(page.begin(), page.end(), ::isspace), page.end());
        pages.push_back(page);
    }
    return pages;
}

// The rotation each page is shown with, as pdfinfo reports it.
std::vector<int> rotations(const std::string& file) {
    // The page range 1 to 100000 makes pdfinfo print a line for every page, each with a "rot:"
    // field. atoi skips the spaces after the colon, so " rot:  90" gives 90. A file pdfinfo cannot
    // read gives an empty vector.
    std::string info = shell("pdfinfo -f 1 -l 100000 '" + file + "'");
    std::vector<int> out;
    for (size_t at = 0; (at = info.find(" rot:", at)) != std::string::npos; at += 5) {
        out.push_back(std::atoi(info.c_str() + at + 5));
    }
    return out;
}

// The page texts' characters in sorted order: what a page turned by a
// quarter shows, whatever order the reader finds its lines in. Hyphens are
// left out: the reader joins a word broken at a line's end by its own sense
// of where lines end.
std::vector<std::string> sorted_characters(std::vector<std::string> pages) {
    // Dropping hyphens and sorting makes two pages compare equal when they hold the same
    // characters, in whatever order the reader put them.
    for (auto& page : pages) {
        std::erase(page, '-');
        std::sort(page.begin(), page.end());
    }
    return pages;
}


// Each test gets a fresh folder from mkdtemp, removed with everything in it by TearDown. The path
// is kept as mkdtemp gives it, so an expected message that holds a resolved path calls
// fs::canonical itself.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-export-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Each case passes every check before the one it targets, so the errors, read in order, show the
// order the checks run in. The first case has both no pages and a wrong extension; it answers "no
// pages", so that check comes first.
TEST_F(Export, ChecksRunInOrder) {
    std::string a = make_pdf(dir_, "a.pdf", {"Alpha"});
    // Written to disk but never read in the session, so only the "not opened in this session"
    // check can stop its export.
    std::string never_opened = make_pdf(dir_, "never.pdf", {"Never"});
    // Has a header but no objects. It is read in the session, so its export reaches the parse
    // step; the answer to its read is not checked.
    write_whole(dir_ / "broken.pdf", "%PDF-1.7\nthis is no pdf at all");
    // Damaged so that its second page object reads as a string.
    write_whole(dir_ / "nopage.pdf",
                "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
                "4 0 obj (no page) endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    // One page from source "a", used by the cases whose check fails before any source is looked
    // at.
    json pages_a = json::array({{{"sourceId", "a"}, {"sourcePage", 1}}});
    // error is a prefix, not the whole message. "Failed to parse PDF: " stands for a parse failure
    // whatever the parser's wording.
    struct Case {
        std::string request;
        std::string error;
    };
    std::vector<Case> cases = {
        {export_request(json::array(), json::array(), "x.txt"), "Nothing to export: no pages"},
        {export_request(json::array(), pages_a, "out.txt"), "Export path must end with .pdf"},
        {export_request(json::array(), pages_a, at("missing/out.pdf")),
         "Directory does not exist: " + at("missing")},
        {export_request(json::array(), pages_a, at("out.pdf")), "Unknown source id 'a'"},
        // a, b, a: a is checked first, so its failure comes before b's.
        {export_request({{{"id", "a"}, {"path", at("nope.pdf")}}},
                        {{{"sourceId", "a"}, {"sourcePage", 1}}, {{"sourceId", "b"}, {"sourcePage", 1}},
                         {{"sourceId", "a"}, {"sourcePage", 1}}},
                        at("out.pdf")),
         "Not a file: " + at("nope.pdf")},
        {export_request({{{"id", "a"}, {"path", a}}},
                        {{{"sourceId", "a"}, {"sourcePage", 1}}, {{"sourceId", "b"}, {"sourcePage", 1}}},
                        at("out.pdf")),
         "Unknown source id 'b'"},
        {export_request({{{"id", "n"}, {"path", never_opened}}}, {{{"sourceId", "n"}, {"sourcePage", 1}}},
                        at("out.pdf")),
         "Source not opened in this session: " + fs::canonical(never_opened).string()},
        {export_request({{{"id", "x"}, {"path", at("broken.pdf")}}}, {{{"sourceId", "x"}, {"sourcePage", 1}}},
                        at("out.pdf")),
         "Failed to parse PDF: "},
        {export_request({{{"id", "a"}, {"path", a}}}, {{{"sourceId", "a"}, {"sourcePage", 2}}}, at("out.pdf")),
         "Source 'a' has no page 2"},
        // Whole, and reassembled: neither writes the unreadable page as null.
        {export_request({{{"id", "p"}, {"path", at("nopage.pdf")}}},
                        {{{"sourceId", "p"}, {"sourcePage", 1}}, {{"sourceId", "p"}, {"sourcePage", 2}}}, at("out.pdf")),
         "Failed to parse PDF: page 2 is not a dictionary"},
        {export_request({{{"id", "p"}, {"path", at("nopage.pdf")}}},
                        {{{"sourceId", "p"}, {"sourcePage", 2}}, {{"sourceId", "p"}, {"sourcePage", 1}}}, at("out.pdf")),
         "Failed to parse source 'p': page 2 is not a dictionary"},
    };
    // Three read requests come before the cases, so the answer for case i is line i + 3.
    std::vector<std::string> requests = {read_request(a), read_request(at("broken.pdf")),
                                         read_request(at("nopage.pdf"))};
    for (const auto& c : cases) requests.push_back(c.request);
    auto lines = run_harness(dir_, requests);
    // One answer per request shows the harness did not stop at any of the failures.
    ASSERT_EQ(lines.size(), requests.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(error_of(lines[i + 3]).starts_with(cases[i].error))
            << cases[i].request << "\n -> " << lines[i + 3];
    }
    // Every case fails before writing, so no output may exist at the one path that several cases
    // share.
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
}

// An export that lists one source's pages in order with no effective turn writes the source
// unchanged: a classic xref table and no %PDF-1.5 header. Any other list is assembled into a file
// that begins %PDF-1.5 and has no classic table. A rotate of 360 counts as no turn (case 0), while
// dropping a page (case 3) forces assembly.
TEST_F(Export, WholeSourceKeepsItsTableAssemblyWritesAStream) {
    std::string three = make_pdf(dir_, "three.pdf", {"One", "Two", "Three"});
    // Every page entry carries a rotate value, so even case 0 sends one. Its 360 shows the turn is
    // taken modulo a full circle.
    auto page = [](int n, int rotate = 0) { return json{{"sourceId", "s"}, {"sourcePage", n}, {"rotate", rotate}}; };
    // Unused entries are never looked at; of two entries with one id the first counts.
    json sources = {{{"id", "s"}, {"path", "three.pdf"}}, {{"id", "s"}, {"path", "gone.pdf"}},
                    {{"id", "unused"}, {"path", "gone.pdf"}}};
    struct Case {
        json pages;
        bool assembled;
        std::vector<std::string> texts;
        std::vector<int> rotations;
    };
    std::vector<Case> cases = {
        {{page(1), page(2, 360), page(3)}, false, {"One", "Two", "Three"}, {0, 0, 0}},
        {{page(1), page(2, 90), page(3)}, true, {"One", "Two", "Three"}, {0, 90, 0}},
        {{page(2), page(1), page(3)}, true, {"Two", "One", "Three"}, {0, 0, 0}},
        {{page(1), page(2)}, true, {"One", "Two"}, {0, 0}},
        // A page listed twice keeps each listing's rotation.
        {{page(3), page(3, 180)}, true, {"Three", "Three"}, {0, 180}},
    };
    // Only three.pdf is read, and gone.pdf never exists. A passing export therefore shows that
    // neither the second "s" entry nor "unused" was opened. The relative names work because
    // run_harness is given dir_, where make_pdf wrote the file.
    std::vector<std::string> requests = {read_request("three.pdf")};
    for (size_t i = 0; i < cases.size(); ++i) {
        requests.push_back(export_request(sources, cases[i].pages, "out" + std::to_string(i) + ".pdf"));
    }
    auto lines = run_harness(dir_, requests);
    ASSERT_EQ(lines.size(), requests.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string name = "out" + std::to_string(i) + ".pdf";
        // The whole answer line is compared. Its json value is the output path exactly as sent,
        // not made absolute.
        EXPECT_EQ(lines[i + 1], R"({"ok":true,"json":")" + name + "\"}");  // the path as sent, relative
        std::string bytes = read_whole(dir_ / name);
        // Only an assembled file starts with the %PDF-1.5 header, and only an unchanged one holds
        // a "\nxref\n" table.
        EXPECT_EQ(bytes.starts_with("%PDF-1.5\n"), cases[i].assembled) << i;
        EXPECT_EQ(bytes.find("\nxref\n") != std::string::npos, !cases[i].assembled) << i;
        // Both kinds of output must end exactly at %%EOF, with no byte after it.
        EXPECT_TRUE(bytes.ends_with("\n%%EOF")) << i;
        EXPECT_TRUE(qpdf_check_clean(at(name))) << i;
        EXPECT_EQ(page_texts(at(name)), cases[i].texts) << i;
        // Case 4 lists page 3 twice and expects rotations {0, 180}, so each listing keeps its own
        // turn.
        EXPECT_EQ(rotations(at(name)), cases[i].rotations) << i;
    }
}

// The export writes onto the file it reads from. The failed first export must leave it readable
// for the second, which then reverses its pages.
TEST_F(Export, OntoASourceReplacesItAndAFailureLeavesItAlone) {
    std::string a = make_pdf(dir_, "a.pdf", {"First", "Second"});
    std::string before = read_whole(a);
    json sources = {{{"id", "a"}, {"path", a}}};
    auto lines = run_harness(dir_, {
        read_request(a),
        export_request(sources, {{{"sourceId", "a"}, {"sourcePage", 5}}}, a),
        export_request(sources, {{{"sourceId", "a"}, {"sourcePage", 2}}, {{"sourceId", "a"}, {"sourcePage", 1}}}, a),
    });
    ASSERT_EQ(lines.size(), 3u);
    // The page check fails before anything is written.
    EXPECT_EQ(error_of(lines[1]), "Source 'a' has no page 5");
    EXPECT_EQ(answer(lines[2])["json"], a);
    EXPECT_NE(read_whole(a), before);
    EXPECT_EQ(page_texts(a), (std::vector<std::string>{"Second", "First"}));
    // Nothing but the two files remains: no temporary file was left behind.
    size_t pdfs = 0;
    // Counts the entries ending in .pdf. Only a.pdf may remain after both exports.
    for (const auto& entry : fs::directory_iterator(dir_)) pdfs += entry.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1u);
}

// Every sample file that opens is exported whole, reversed and turned; the
// output passes qpdf's check and keeps its pages and text.
TEST_F(Export, CorpusFilesSurviveEveryRoad) {
    // Skips when the corpus folder is absent, which keeps the test runnable without the samples.
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no sample PDFs here";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    // Sorting fixes the order of the files, so traces and failures come in the same order on every
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // stderr is discarded so qpdf's warnings stay out of the number. When qpdf cannot open the
        // file, atoi of its empty output gives 0.
        std::string count_text = shell("qpdf --show-npages '" + file.string() + "' 2>/dev/null");
        int count = std::atoi(count_text.c_str());
        json sources = {{{"id", "s"}, {"path", file.string()}}};
        json whole = json::array(), reversed = json::array(), turned = json::array();
        // At least one page is requested, so a file qpdf cannot count is still sent through the
        // export, which must then refuse it.
        for (int n = 1; n <= std::max(count, 1); ++n) {
            whole.push_back({{"sourceId", "s"}, {"sourcePage", n}});
            // Inserting at the front builds the reversed list: for 3 pages it ends as 3, 2, 1.
            reversed.insert(reversed.begin(), json{{"sourceId", "s"}, {"sourcePage", n}});
            turned.push_back({{"sourceId", "s"}, {"sourcePage", n}, {"rotate", 90}});
        }
        auto lines = run_harness(dir_, {read_request(file.string()), export_request(sources, whole, "whole.pdf"),
                                        export_request(sources, reversed, "reversed.pdf"),
                                        export_request(sources, turned, "turned.pdf")});
        ASSERT_EQ(lines.size(), 4u);
        // Only the whole export's answer is checked here. The missing whole.pdf shows the failure
        // left no file behind.
        if (count <= 0) {
            // qpdf cannot open it: neither can we, and no file is left behind.
            EXPECT_EQ(answer(lines[1])["ok"], false) << lines[1];
            EXPECT_FALSE(fs::exists(dir_ / "whole.pdf"));
            continue;
        }
        // A file qpdf can open must also open in the harness.
        ASSERT_EQ(answer(lines[0])["ok"], true) << lines[0];
        for (const char* name : {"whole.pdf", "reversed.pdf", "turned.pdf"}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(answer(lines[name[0] == 'w' ? 1 : name[0] == 'r' ? 2 : 3])["ok"], true);
            EXPECT_TRUE(qpdf_check_clean(at(name))) << shell("qpdf --check '" + at(name) + "'");
            EXPECT_EQ(std::atoi(shell("qpdf --show-npages '" + at(name) + "'").c_str()), count);
        }
        std::vector<std::string> whole_texts = page_texts(at("whole.pdf"));
        // The whole export must read back page for page like the source itself.
        EXPECT_EQ(whole_texts, page_texts(file.string()));
        EXPECT_EQ(page_texts(at("reversed.pdf")), std::vector<std::string>(whole_texts.rbegin(), whole_texts.rend()));
        // A turned page may give its lines in another order, so only the characters on each page
        // are compared.
        EXPECT_EQ(sorted_characters(page_texts(at("turned.pdf"))), sorted_characters(whole_texts));
        std::vector<int> source_rotations = rotations(file.string());
        std::vector<int> turned_rotations = rotations(at("turned.pdf"));
        ASSERT_EQ(turned_rotations.size(), source_rotations.size());
        // Each page gains a quarter turn on top of its own rotation: a source page at 270 must
        // show 0.
        for (size_t i = 0; i < source_rotations.size(); ++i) {
            EXPECT_EQ(turned_rotations[i], (source_rotations[i] + 90) % 360) << "page " << i + 1;
        }
        for (const char* name : {"whole.pdf", "reversed.pdf", "turned.pdf"}) fs::remove(dir_ / name);
    }
}

}  // namespace

namespace {

// Every kind of page edit through the command, on a real page: the file
// passes qpdf's check, the text box reads back, the text under the black-out
// is gone while the text beside it stays, the highlight is an annotation.
TEST_F(Export, EditsOfEveryKindOnARealPage) {
    fs::path paper = kCorpus / "tracemonkey.pdf";
    if (!fs::exists(paper)) GTEST_SKIP() << "no sample PDFs here";
    // Positions are fractions of the page, measured from the top. The redaction spans the full
    // width and the top 0.12 of page 1, where the title is. pageNumber names the page of the
    // output.
    json edits = {
        {"textBoxes", {{{"pageNumber", 1}, {"x", 0.1}, {"y", 0.9}, {"w", 0.5}, {"h", 0.05}, {"text", "Placed by the test"},
                        {"fontSize", 14}}}},
        {"redactions", {{{"pageNumber", 1}, {"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 0.12}}}},
        {"highlights", {{{"pageNumber", 2}, {"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.02},
                         {"rects", {{{"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.02}}}}}}},
        {"signatures", {{{"pageNumber", 2}, {"x", 0.5}, {"y", 0.8}, {"w", 0.3}, {"h", 0.1},
                         {"strokes", {{{{"x", 0.1}, {"y", 0.1}}, {{"x", 0.9}, {"y", 0.9}}}}}}}},
    };
    json sources = {{{"id", "s"}, {"path", paper.string()}}};
    json pages = {{{"sourceId", "s"}, {"sourcePage", 1}}, {{"sourceId", "s"}, {"sourcePage", 2}}};
    // Both pages come from the one source, in their own order, with all four edits in a single
    // export.
    auto lines = run_harness(dir_, {read_request(paper.string()), export_request(sources, pages, "edited.pdf", edits)});
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(answer(lines[1])["ok"], true) << lines[1];
    std::string out = at("edited.pdf");
    EXPECT_TRUE(qpdf_check_clean(out)) << shell("qpdf --check '" + out + "'");

    std::vector<std::string> texts = page_texts(out);
    ASSERT_EQ(texts.size(), 2u);
    // page_texts removes whitespace, hence the words run together.
    EXPECT_NE(texts[0].find("Placedbythetest"), std::string::npos);
    // The title sits in the top eighth of the first page; the abstract below it.
    EXPECT_EQ(texts[0].find("Trace-based"), std::string::npos);
    EXPECT_NE(texts[0].find("Abstract"), std::string::npos);

    // Searches the text of qpdf's JSON dump of the output's objects for an annotation of subtype
    // Highlight and its QuadPoints.
    std::string objects = shell("qpdf --json --json-key=qpdf '" + out + "'");
    EXPECT_NE(objects.find("\"/Subtype\": \"/Highlight\""), std::string::npos);
    EXPECT_NE(objects.find("/QuadPoints"), std::string::npos);
}

}  // namespace

namespace {

// One page (object 3) whose font (object 4) is named font_name; `page` holds
// further entries of the page dictionary, `more` the objects from number 5 on.
std::string one_page_pdf(const std::string& font_name, const std::string& page, const std::vector<std::string>& more) {
    // Objects are 1 catalog, 2 page tree, 3 the page, 4 the font, and from 5 on the objects of
    // more. font_name goes after the slash as written, so its # escapes reach the file unchanged.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /" + font_name +
            " 4 0 R >> >> " + page + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return pdf_of_objects(bodies);
}

// Content that shows text at x 72 and the given y, in 24 point, with the named font.
std::string text_at(const std::string& font_name, int y, const std::string& text) {
    return "BT /" + font_name + " 24 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

// Damaged and unusual sources: every export of them passes qpdf's check, its
// pages can be counted, and the text that should stay reads back.
TEST_F(Export, DamagedAndUnusualSourcesExportAsCleanFiles) {
    // The text every case expects to keep, placed high on the page at y 700.
    const std::string shown = text_at("F1", 700, "Shown");
    // Grown by comment lines to at least 5 << 20 = 5,242,880 bytes, so each padded stream is over
    // 5 MiB.
    std::string padding;
    while (padding.size() < (5u << 20)) padding += "% padding that readers pass over\n";
    // As deep as qpdf's check still reads (the memory it takes is shown
    // beside the content reader).
    std::string nested = "/Span << /Deep " + std::string(400, '[') + std::string(400, ']');
    // "Covered" sits inside a marked-content section whose property list holds 400 nested arrays.
    // The redaction must reach text inside it.
    nested += " >> BDC " + text_at("F1", 600, "Covered") + "EMC\n";

    // On both pages of an export that shows the page twice.
    auto on_two_pages = [](json edit) {
        // Copies the edit onto page 2. twice.pdf shows the page twice, so both copies get it.
        // whole.pdf has one page, and its export must still answer ok with the page-2 copy
        // present.
        json second = edit;
        second["pageNumber"] = 2;
        return json::array({edit, second});
    };
    // A text box halfway down page 1; "Boxed" must read back.
    const json text_box = {{"textBoxes", on_two_pages({{"pageNumber", 1}, {"x", 0.1}, {"y", 0.5}, {"w", 0.5},
                                                       {"h", 0.05}, {"text", "Boxed"}, {"fontSize", 14}})}};
    // Over "Covered" at y 600 (the top 0.25 of the page lies above 594).
    const json redaction = {
        {"redactions", on_two_pages({{"pageNumber", 1}, {"x", 0.0}, {"y", 0.2}, {"w", 1.0}, {"h", 0.05}})}};
    // update merges the redaction key into a copy of the text-box edits, giving one edits object
    // with both kinds.
    json both = text_box;
    both.update(redaction);
    // kept and gone are searched for in the text of the first output page.
    struct Case {
        std::string name;
        std::string pdf;
        json edits;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
    };
    // Each case breaks one expectation about page contents or names. Examples are no /Contents, a
    // reference to a missing object, a dictionary in place of a stream, and an array mixing a
    // missing object, a bare number and the one real stream 5.
    const std::vector<Case> cases = {
        {"names that need escapes",
         one_page_pdf("F#20#231", "/Contents 5 0 R /Odd#28Key#29 /A#2Fb#25 /#C3#A9t#C3#A9 /x#7Fy",
                      {stream_object(text_at("F#20#231", 700, "Shown"))}),
         json::object(), {"Shown"}, {}},
        {"names holding #00, which readers refuse",
         one_page_pdf("F1", "/Contents 5 0 R /Bad#00Key /Value /Key /Bad#00Value", {stream_object(shown)}),
         json::object(), {"Shown"}, {}},
        {"no Contents", one_page_pdf("F1", "", {}), both, {"Boxed"}, {}},
        {"Contents refers to a deleted object", one_page_pdf("F1", "/Contents 9 0 R", {}), both, {"Boxed"}, {}},
        {"Contents refers to a dictionary", one_page_pdf("F1", "/Contents 5 0 R", {"<< /Length 0 >>"}), both,
         {"Boxed"}, {}},
        {"Contents holds a deleted object, a number and a stream",
         one_page_pdf("F1", "/Contents [9 0 R 5 0 R 7 6 0 R]",
                      {stream_object(shown + text_at("F1", 600, "Covered")), "<< /Kind /NoStream >>"}),
         both, {"Shown", "Boxed"}, {"Covered"}},
        {"streams of several MiB",
         one_page_pdf("F1", "/Contents [5 0 R 6 0 R]",
                      {stream_object(shown + padding), stream_object(text_at("F1", 650, "Second") + padding)}),
         text_box, {"Shown", "Second", "Boxed"}, {}},
        {"deeply nested arrays under a redaction",
         one_page_pdf("F1", "/Contents 5 0 R", {stream_object(shown + nested)}), redaction, {"Shown"},
         {"Covered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_whole(dir_ / "source.pdf", c.pdf);
        json sources = {{{"id", "s"}, {"path", at("source.pdf")}}};
        json pages = {{{"sourceId", "s"}, {"sourcePage", 1}}};
        // Each source is exported whole and with its one page shown twice, both with the case's
        // edits.
        auto lines = run_harness(dir_, {read_request(at("source.pdf")), export_request(sources, pages, "whole.pdf", c.edits),
                                        export_request(sources, {pages[0], pages[0]}, "twice.pdf", c.edits)});
        ASSERT_EQ(lines.size(), 3u);
        // Each tuple holds the answer line, the output name and its expected page count as text.
        for (const auto& [line, name, count] : {std::tuple{lines[1], "whole.pdf", "1"}, {lines[2], "twice.pdf", "2"}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(answer(line)["ok"], true) << line;
            std::string out = at(name);
            std::string check = shell("qpdf --check '" + out + "'");
            // qpdf prints this sentence only when it found no syntax or stream error.
            EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
            std::string problems;
            std::istringstream check_lines(check);
            // Gathers every line with WARNING or ERROR, so a failure prints exactly the lines qpdf
            // complained about.
            for (std::string l; std::getline(check_lines, l);) {
                bool problem = l.find("WARNING") != std::string::npos || l.find("ERROR") != std::string::npos;
                if (problem) problems += l + "\n";
            }
            EXPECT_EQ(problems, "");
            EXPECT_EQ(shell("qpdf --show-npages '" + out + "'"), std::string(count) + "\n");
            // An empty result becomes "", so the kept checks fail with a message instead of
            // reading past an empty vector.
            std::string text = page_texts(out).empty() ? "" : page_texts(out)[0];
            for (const std::string& kept : c.kept) EXPECT_NE(text.find(kept), std::string::npos) << kept;
            for (const std::string& gone : c.gone) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
            // The cross-reference section is where the end of the file says.
            std::string bytes = read_whole(out);
            // The number after the last "startxref" line is the byte offset where the
            // cross-reference data should begin. stoul stops at the newline after it.
            size_t xref = std::stoul(bytes.substr(bytes.rfind("startxref\n") + 10));
            ASSERT_LT(xref, bytes.size());
            // That offset must start either a classic "xref" table or an object whose /Type /XRef
            // comes before its first endobj.
            EXPECT_TRUE(bytes.compare(xref, 5, "xref\n") == 0 || bytes.find("/Type /XRef", xref) < bytes.find("endobj", xref))
                << bytes.substr(xref, 80);
        }
    }
}

}  // namespace

namespace {

// The annotations of page n (from 1) as qpdf's JSON shows the file: each
// one's subtype, and its NM text when it has one.
std::vector<std::pair<std::string, std::string>> page_annotations(const std::string& file, int n) {
    // Parsing without exceptions turns unparsable output into a discarded value; --no-warn keeps
    // warnings off the JSON. A page number past the last page gives an empty list.
    json all = json::parse(shell("qpdf --no-warn --json '" + file + "'"), nullptr, false);
    std::vector<std::pair<std::string, std::string>> out;
    if (all.is_discarded() || static_cast<int>(all["pages"].size()) < n) return out;
    // The second element of qpdf's "qpdf" array holds the objects, keyed "obj:" plus a reference
    // such as "3 0 R".
    const json& objects = all["qpdf"][1];
    // Follows one reference: a string naming a known object becomes that object's value. Anything
    // else comes back as it is.
    auto resolve = [&](const json& value) -> json {
        if (value.is_string() && objects.contains("obj:" + value.get<std::string>()))
            return objects["obj:" + value.get<std::string>()]["value"];
        return value;
    };
    // The page's object is given as a reference, and /Annots may be one too. So the page is
    // resolved, then its /Annots value; a missing /Annots gives an empty array.
    json annots = resolve(resolve(all["pages"][n - 1]["object"]).value("/Annots", json::array()));
    for (const json& ref : annots) {
        json annotation = resolve(ref);
        std::string name = annotation.value("/NM", "");
        // qpdf's JSON marks text strings with a "u:" prefix; removing it leaves the name as
        // written.
        if (name.starts_with("u:")) name.erase(0, 2);
        out.emplace_back(annotation.value("/Subtype", ""), name);
    }
    return out;
}

size_t count_of(const std::vector<std::pair<std::string, std::string>>& annotations, const std::string& subtype) {
    return std::count_if(annotations.begin(), annotations.end(), [&](auto& a) { return a.first == subtype; });
}

// The document's comments and drawings (free text and ink) stay on a whole
// export and on one that puts another page before them; its highlights give
// way to the one the page sends.
TEST_F(Export, TheDocumentsOwnCommentsAndDrawingsStay) {
    // Any of these files may be missing from the corpus. Each is skipped on its own, and the test
    // skips only when none was found.
    const char* files[] = {"annotation-freetext.pdf", "freetexts.pdf", "annotation-caret-ink.pdf",
                           "inks_basic.pdf",          "annotation-highlight.pdf", "highlight.pdf"};
    std::string other = make_pdf(dir_, "other.pdf", {"Other"});
    // A highlight on page 1 of the whole export. In the second export the other file's page comes
    // first, so the same source page is output page 2 and moved targets it there.
    json highlight = {{"highlights", {{{"pageNumber", 1}, {"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.02}}}}};
    json moved = highlight;
    moved["highlights"][0]["pageNumber"] = 2;
    size_t tried = 0;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        fs::path file = kCorpus / name;
        if (!fs::exists(file)) continue;
        ++tried;
        json sources = {{{"id", "s"}, {"path", file.string()}}, {{"id", "o"}, {"path", other}}};
        json whole = {{{"sourceId", "s"}, {"sourcePage", 1}}};
        json behind = {{{"sourceId", "o"}, {"sourcePage", 1}}, {{"sourceId", "s"}, {"sourcePage", 1}}};
        auto lines = run_harness(dir_, {read_request(file.string()), read_request(other),
                                        export_request(sources, whole, "whole.pdf", highlight),
                                        export_request(sources, behind, "behind.pdf", moved)});
        ASSERT_EQ(lines.size(), 4u);
        ASSERT_EQ(answer(lines[2])["ok"], true) << lines[2];
        ASSERT_EQ(answer(lines[3])["ok"], true) << lines[3];
        auto before = page_annotations(file.string(), 1);
        // The source page must carry at least one of these kinds, or the test would check nothing.
        EXPECT_GT(count_of(before, "/FreeText") + count_of(before, "/Ink") + count_of(before, "/Highlight"), 0u);
        for (auto [out, page] : {std::pair{"whole.pdf", 1}, std::pair{"behind.pdf", 2}}) {
            SCOPED_TRACE(out);
            EXPECT_TRUE(qpdf_check_clean(at(out))) << shell("qpdf --check '" + at(out) + "'");
            auto after = page_annotations(at(out), page);
            EXPECT_EQ(count_of(after, "/FreeText"), count_of(before, "/FreeText"));
            EXPECT_EQ(count_of(after, "/Ink"), count_of(before, "/Ink"));
            ASSERT_EQ(count_of(after, "/Highlight"), 1u);
            for (auto& [subtype, nm] : after) {
                if (subtype == "/Highlight") {
                    EXPECT_EQ(nm, "SmHL:yellow:1");
                }
            }
        }
    }
    // Skips only after the loop, so any file that exists is still checked.
    if (tried == 0) GTEST_SKIP() << "no sample PDFs here";
}

}  // namespace

namespace {

// A file of the objects in bodies, numbered as given, with a classic table
// of one subsection per run of numbers. An offset of 0 in offsets puts that
// in the table instead of where the object stands.
std::string pdf_of_numbered_objects(const std::vector<std::pair<int, std::string>>& bodies,
                                    const std::set<int>& listed_at_zero = {}) {
    // Writes each object at its place in the file. The std::map then lists them by number, each as
    // its own one-entry subsection "N 1". For numbers 1 to 5 and 40000000 there are seven
    // subsections counting the free entry 0, and /Size is 40000001. bodies must not be empty.
    std::string file = "%PDF-1.4\n";
    std::map<int, size_t> offsets;
    for (const auto& [number, body] : bodies) {
        // A number in listed_at_zero gets offset 0 in the table though its bytes are in the file,
        // so a reader cannot find it through the table.
        offsets[number] = listed_at_zero.count(number) ? 0 : file.size();
        file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    size_t xref = file.size();
    file += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, offset] : offsets) {
        char line[64];
        // %010zu pads the offset to ten digits, which keeps each entry the 20 bytes a classic
        // table needs.
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", number, offset);
        file += line;
    }
    return file + "trailer\n<< /Size " + std::to_string(offsets.rbegin()->first + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// A file of the objects in bodies (numbered from 1) and of an object stream
// (uncompressed, its header as given) holding the objects in_stream lists
// (number, place in the stream), listed in a cross-reference stream.
std::string pdf_with_object_stream(const std::vector<std::string>& bodies, const std::string& header,
                                   const std::string& members, const std::vector<std::pair<int, int>>& in_stream) {
    // entries is indexed by object number and holds (type, field, third): type 1 with a byte
    // offset, type 2 with the holding stream and place in it, type 0 for free. Entry 0 is free
    // with generation 65535.
    std::string file = "%PDF-1.5\n";
    std::vector<std::array<long long, 3>> entries = {{0, 0, 65535}};
    for (const std::string& body : bodies) {
        entries.push_back({1, static_cast<long long>(file.size()), 0});
        file += std::to_string(entries.size() - 1) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The object stream takes the number after the plain objects, or after the highest number in
    // in_stream, and gaps are filled with free entries. In the test, 5 plain objects and members 6
    // and 7 put the stream at 8. Entries 6 and 7 then point to it at places 0 and 1.
    int stream_number = static_cast<int>(entries.size());
    for (auto [number, place] : in_stream) stream_number = std::max(stream_number, number + 1);
    entries.resize(stream_number + 1, {0, 0, 0});
    for (auto [number, place] : in_stream) entries[number] = {2, stream_number, place};
    const std::string data = header + members;
    entries[stream_number] = {1, static_cast<long long>(file.size()), 0};
    // /N is half the count of header tokens and /First the header's length. For "6 0 7 7 6 14 "
    // that is 6 tokens, so N 3 and First 13.
    std::istringstream pairs(header);
    const auto listed = std::distance(std::istream_iterator<std::string>(pairs), std::istream_iterator<std::string>()) / 2;
    file += std::to_string(stream_number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(listed) +
            " /First " + std::to_string(header.size()) + " /Length " + std::to_string(data.size()) +
            " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const int xref_number = static_cast<int>(entries.size());
    entries.push_back({1, static_cast<long long>(file.size()), 0});
    std::string table;
    // Matches /W [1 4 2]: one byte of type, the field in four bytes high byte first, then two
    // bytes of the third value. An offset of 300 is written 00 00 01 2C.
    for (const auto& [type, field, generation] : entries) {
        table += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) table += static_cast<char>((field >> shift) & 0xff);
        table += static_cast<char>((generation >> 8) & 0xff);
        table += static_cast<char>(generation & 0xff);
    }
    // The last entry is the cross-reference stream itself, so startxref points at that object.
    const size_t xref = entries.back()[1];
    file += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(entries.size()) +
            " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(table.size()) + " >>\nstream\n" + table +
            "\nendstream\nendobj\n";
    return file + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// What the page's /Extra entry means to qpdf: its value with references
// followed (to a few levels), references to nothing and null entries left
// out as qpdf leaves them out, and the NUL that qpdf holds for a stray "#"
// in a name written as that "#".
std::string meaning_of_extra(const std::string& file) {
    // Returns "(unreadable)" when qpdf's JSON cannot be parsed or shows no page, so two unreadable
    // files compare equal.
    json all = json::parse(shell("qpdf --no-warn --json '" + file + "' 2>/dev/null"), nullptr, false);
    if (all.is_discarded() || all["pages"].empty()) return "(unreadable)";
    const json& objects = all["qpdf"][1];
    // A string ending in " R" is taken as a reference. A missing object gives null, and a stream
    // gives its dictionary. After four levels "(deeper)" stands in, which also stops a cycle such
    // as 6 and 7 naming each other.
    std::function<json(const json&, int)> meaning = [&](const json& value, int depth) -> json {
        if (value.is_string()) {
            std::string text = value.get<std::string>();
            if (text.ends_with(" R")) {
                auto found = objects.find("obj:" + text);
                if (found == objects.end()) return nullptr;
                const json& object = found->contains("value") ? (*found)["value"] : (*found)["stream"]["dict"];
                return depth < 4 ? meaning(object, depth + 1) : json("(deeper)");
            }
            std::replace(text.begin(), text.end(), '\0', '#');
            return text;
        }
        json out = value.is_object() ? json::object() : value;
        if (value.is_array()) {
            out = json::array();
            for (const json& item : value) out.push_back(meaning(item, depth));
        }
        if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                json shown = meaning(item, depth);
                std::string name = key;
                std::replace(name.begin(), name.end(), '\0', '#');
                if (!shown.is_null()) out[name] = shown;
            }
        }
        return out;
    };
    // Reads /Extra of the first page, or null when it has none. The dump makes two files
    // comparable as text.
    std::string page = all["pages"][0]["object"].get<std::string>();
    return meaning(objects["obj:" + page]["value"].value("/Extra", json()), 0).dump();
}

// Objects that no edit looks into are copied from the source's bytes; each
// must mean in the output what qpdf reads it to mean in the source, on a
// whole export and on one that shows the page twice.
TEST_F(Export, CopiedObjectsMeanWhatQpdfReadsInTheSource) {
    // /Extra is spliced in as written, either a reference to another object or an inline value.
    auto page = [](const std::string& extra) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
               "/Contents 5 0 R /Extra " + extra + " >>";
    };
    const std::vector<std::string> common = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page("7 0 R"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream_object(text_at("F1", 700, "Shown"))};
    // The page is read into the object model, object 7 copied as bytes.
    auto with_extra = [&](std::vector<std::string> more, const std::string& extra = "7 0 R") {
        std::vector<std::string> bodies = common;
        bodies[2] = page(extra);
        bodies.insert(bodies.end(), more.begin(), more.end());
        return pdf_of_objects(bodies);
    };
    std::vector<std::pair<int, std::string>> numbered;
    for (size_t i = 0; i < common.size(); ++i) numbered.emplace_back(static_cast<int>(i + 1), common[i]);
    // Puts more before the common objects in the file. Their numbers are given, and at_zero names
    // those to list at offset 0.
    auto numbered_with = [&](std::vector<std::pair<int, std::string>> more, std::set<int> at_zero = {}) {
        std::vector<std::pair<int, std::string>> bodies = numbered;
        bodies.insert(bodies.begin(), more.begin(), more.end());
        return pdf_of_numbered_objects(bodies, at_zero);
    };
    // Lists object 6 at 0, 7 at 7 and 6 again at 14 of "(first)[6 0 R](last)". The cross-reference
    // stream places 6 at index 0 and 7 at index 1.
    const std::string twice_listed_header = "6 0 7 7 6 14 ";
    struct Case {
        std::string name;
        std::string pdf;
    };
    const std::vector<Case> cases = {
        {"names with a stray #", with_extra({"(six)", "<< /Odd# /A#4 /B#xy /C#4G /D# 6 0 R >>"})},
        {"names with a stray # in the model", with_extra({"(six)"}, "<< /Odd# /A#4 /B#xy /C#4G /D# 6 0 R >>")},
        {"references of another generation",
         with_extra({"(six)", "<< /G 6 1 R /H 6 0 R /P 3 1 R /Q 2 1 R /R [1 1 R 5 1 R 4 0 R] >>"})},
        {"vertical tabs between tokens", with_extra({"(six)", "<< /X\v1 /Y\v6\v0\vR /Z\v[6 0 R\v(a\vb)] >>"})},
        {"an object listed at offset 0",
         numbered_with({{6, "(six)"}, {7, "<< /Six 6 0 R /Five 5 0 R >>"}}, {6})},
        {"an object stream that lists a number twice",
         pdf_with_object_stream(common, twice_listed_header, "(first)[6 0 R](last)",
                                {{6, 0}, {7, 1}}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_whole(dir_ / "source.pdf", c.pdf);
        json sources = {{{"id", "s"}, {"path", at("source.pdf")}}};
        json pages = {{{"sourceId", "s"}, {"sourcePage", 1}}};
        auto lines = run_harness(dir_, {read_request(at("source.pdf")), export_request(sources, pages, "whole.pdf"),
                                        export_request(sources, {pages[0], pages[0]}, "twice.pdf")});
        ASSERT_EQ(lines.size(), 3u);
        // The expected meaning comes from qpdf's own reading of the source, not from the test's
        // idea of it.
        const std::string expected = meaning_of_extra(at("source.pdf"));
        for (const auto& [line, name] : {std::pair{lines[1], "whole.pdf"}, {lines[2], "twice.pdf"}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(answer(line)["ok"], true) << line;
            EXPECT_TRUE(qpdf_check_clean(at(name))) << shell("qpdf --check '" + at(name) + "'");
            EXPECT_EQ(meaning_of_extra(at(name)), expected);
        }
        // What the copy wrote, other readers read the same way: the only
        // vertical tab left is the one inside a string.
        const std::string whole = read_whole(at("whole.pdf"));
        // \v is not whitespace in PDF syntax, so none may be left between tokens. Only the \v
        // inside the string "(a\vb)" is data and stays, giving a count of 1 in that case and 0 in
        // every other.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), '\v'), c.pdf.find("(a\vb)") != std::string::npos);
    }
}

// A file that lists few objects under high numbers exports in memory that
// follows its objects: under an address space far below what a table by
// number would take.
TEST_F(Export, ObjectNumbersFarBeyondTheObjectsTakeNoMemory) {
    // The sanitizer reserves address space of its own, so the address-space limit below would
    // measure that instead of the export.
    if (sheafmill::testing::kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space of its own";
    // The page points at object 40000000, which is present but far past every other number.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
                             ">> >> /Contents 5 0 R /Far 40000000 0 R >>";
    const std::string pdf = pdf_of_numbered_objects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                     {3, page},
                                                     {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                                     {5, stream_object(text_at("F1", 700, "Shown"))},
                                                     {40000000, "(far)"}});
    // The whole source is under 1000 bytes, so only its object numbers, not its size, could make
    // memory grow.
    ASSERT_LT(pdf.size(), 1000u);
    write_whole(dir_ / "source.pdf", pdf);
    json sources = {{{"id", "s"}, {"path", at("source.pdf")}}};
    json pages = {{{"sourceId", "s"}, {"sourcePage", 1}}};
    // prlimit caps the address space at 1073741824 bytes, 1 GiB. At 32 bytes an entry, a table for
    // 40,000,001 numbers would need about 1.28 GB, more than the limit.
    auto lines = sheafmill::testing::run_harness(
        dir_, {read_request(at("source.pdf")), export_request(sources, pages, "whole.pdf"),
               export_request(sources, {pages[0], pages[0]}, "twice.pdf")},
        "prlimit --as=1073741824");
    ASSERT_EQ(lines.size(), 3u);
    for (const char* name : {"whole.pdf", "twice.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(qpdf_check_clean(at(name)));
        EXPECT_EQ(page_texts(at(name)).front(), "Shown");
        // The far object is copied into both outputs, not dropped.
        EXPECT_NE(read_whole(at(name)).find("(far)"), std::string::npos);
    }
}

}  // namespace
