// Whole exports of sample files: every kind of placed edit on one page, and
// form values with and without assembly, judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/base64.hpp"
#include "pdf_edit/forms.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

std::optional<std::string> corpus_file(const std::string& name) {
    fs::path path = fs::path(SHEAFMILL_CORPUS) / name;
    if (!fs::exists(path)) return std::nullopt;
    return testing::read_file(path);
}

// apply_edits on the bytes, as the export does it; gives the written file.
std::string exported(const std::string& bytes, const PdfEdits& edits) {
    Result<PdfDocument> document = parse_pdf(testing::share(bytes));
    EXPECT_TRUE(document) << document.error();
    if (!document) return "";
    testing::TempDir dir;
    fs::path out = dir.path() / "out.pdf";
    Status written = apply_edits(std::move(*document), edits, out.string());
    EXPECT_TRUE(written) << written.error();
    return written ? testing::read_file(out) : "";
}

std::string repeat(std::initializer_list<int> pixel, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        for (int byte : pixel) out += static_cast<char>(byte);
    }
    return out;
}

struct Annotation {
    std::string subtype;
    bool quad_points = false;
    bool appearance = false;
    std::string name;
};

std::vector<Annotation> annotations(const std::string& bytes, int page_index) {
    auto doc = testing::reparse(bytes);
    std::vector<Annotation> out;
    QPDFObjectHandle annots = doc.pages()[page_index].getKey("/Annots");
    if (!annots.isArray()) return out;
    for (auto& a : annots.aitems()) {
        Annotation x;
        if (a.getKey("/Subtype").isName()) x.subtype = a.getKey("/Subtype").getName();
        x.quad_points = a.getKey("/QuadPoints").isArray();
        x.appearance = a.getKey("/AP").getKey("/N").isStream();
        if (a.getKey("/NM").isString()) x.name = a.getKey("/NM").getStringValue();
        out.push_back(x);
    }
    return out;
}

int count_subtype(const std::vector<Annotation>& annotations, const std::string& subtype) {
    return static_cast<int>(std::count_if(annotations.begin(), annotations.end(),
                                          [&](const Annotation& a) { return a.subtype == subtype; }));
}

// The placed edits of the sample: a text box, a PNG with alpha, a JPEG, a
// highlight and a signature, each in a region of its own.
PdfEdits every_placed_edit() {
    PdfEdits edits;
    TextBoxEdit box;
    box.pageNumber = 1;
    box.x = 0.05, box.y = 0.05, box.w = 0.4, box.h = 0.1;
    box.text = "Sheafmill boxed words";
    box.fontSize = 12;
    edits.textBoxes.push_back(box);

    ImageEdit png;
    png.pageNumber = 1;
    png.x = 0.55, png.y = 0.05, png.w = 0.2, png.h = 0.15;
    png.mime = "image/png";
    png.dataBase64 = base64_encode(testing::png_file(8, 8, 6, 8, repeat({255, 0, 0, 128}, 64)));
    edits.images.push_back(png);

    std::string jpeg_bytes = testing::jpeg_file(16, 16, 3, repeat({20, 40, 200}, 256));
    if (!jpeg_bytes.empty()) {
        ImageEdit jpeg = png;
        jpeg.y = 0.3;
        jpeg.mime = "image/jpeg";
        jpeg.dataBase64 = base64_encode(jpeg_bytes);
        edits.images.push_back(jpeg);
    }

    HighlightEdit highlight;
    highlight.pageNumber = 1;
    highlight.rects = {{0.05, 0.55, 0.4, 0.06}};
    edits.highlights.push_back(highlight);

    SignatureEdit signature;
    signature.pageNumber = 1;
    signature.strokeWidth = 0.03;
    signature.strokes = {{{0.1, 0.85}, {0.4, 0.85}}};
    edits.signatures.push_back(signature);
    return edits;
}

TEST(ExportSample, EveryPlacedEditLandsWhereItWasPlaced) {
    const char* files[] = {"annotation-freetext.pdf", "freetexts.pdf",  "annotation-highlight.pdf",
                           "annotation-caret-ink.pdf", "inks_basic.pdf", "tracemonkey.pdf"};
    int tried = 0;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::optional<std::string> source = corpus_file(name);
        if (!source) continue;
        ++tried;
        const PdfEdits edits = every_placed_edit();
        std::string bytes = exported(*source, edits);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;

        EXPECT_TRUE(testing::contains(testing::pdftotext(bytes), "Sheafmill boxed words"));

        // The document's free-text and ink annotations stay; of its
        // highlights only the new one is left.
        EXPECT_EQ(count_subtype(annotations(bytes, 0), "/FreeText"), count_subtype(annotations(*source, 0), "/FreeText"));
        EXPECT_EQ(count_subtype(annotations(bytes, 0), "/Ink"), count_subtype(annotations(*source, 0), "/Ink"));
        int highlights = 0;
        for (const Annotation& a : annotations(bytes, 0)) {
            if (a.subtype == "/Highlight") {
                ++highlights;
                EXPECT_EQ(a.name, "SmHL:yellow:1");
                EXPECT_TRUE(a.quad_points);
                EXPECT_TRUE(a.appearance);
            }
        }
        EXPECT_EQ(highlights, 1);

        testing::Raster before = testing::render_page(*source, 1, 50);
        testing::Raster after = testing::render_page(bytes, 1, 50);
        ASSERT_GT(after.width, 0);
        // The drawn edits, without the document's own annotations above them.
        testing::Raster drawn = testing::render_page(bytes, 1, 50, false, false);
        // The box's background is opaque white; below its one line of text it is blank.
        Rgb box_blank = drawn.mean(0.06, 0.11, 0.44, 0.145);
        EXPECT_TRUE(testing::near(box_blank, {255, 255, 255}, 3)) << describe(box_blank);
        Rgb png = drawn.mean(0.56, 0.06, 0.74, 0.19);
        EXPECT_TRUE(testing::near(png, {255, 127, 127}, 8)) << describe(png);
        if (edits.images.size() == 2) {
            Rgb jpeg = drawn.mean(0.56, 0.31, 0.74, 0.44);
            EXPECT_TRUE(testing::near(jpeg, {20, 40, 200}, 15)) << describe(jpeg);
        }
        // The highlight tints what was there towards yellow: less blue, as much red.
        Rgb lit_before = before.mean(0.06, 0.56, 0.44, 0.6), lit = after.mean(0.06, 0.56, 0.44, 0.6);
        EXPECT_LT(lit.b, lit_before.b - 40) << describe(lit_before) << " " << describe(lit);
        EXPECT_GE(lit.r, lit_before.r - 12) << describe(lit_before) << " " << describe(lit);
        Rgb stroke = drawn.mean(0.15, 0.845, 0.35, 0.855);
        EXPECT_TRUE(testing::near(stroke, {18, 23, 38}, 20)) << describe(stroke);
    }
    if (tried == 0) GTEST_SKIP() << "no sample files";
}

// ---- form values ----------------------------------------------------------

struct FieldValue {
    std::string value;  // as qpdf reports it
    bool utf16 = false;  // the stored string starts with FE FF
};

// The fields of the written file by full name, read by qpdf's own JSON.
std::map<std::string, FieldValue> fields_of(const std::string& bytes, bool* need_appearances = nullptr) {
    testing::TempDir dir;
    fs::path file = dir.write("in.pdf", bytes);
    testing::CommandResult result = testing::run_command("qpdf --no-warn --json --json-key=acroform '" + file.string() + "'");
    std::map<std::string, FieldValue> fields;
    nlohmann::json json = nlohmann::json::parse(result.output, nullptr, false);
    if (json.is_discarded()) return fields;
    const nlohmann::json& form = json["acroform"];
    if (need_appearances != nullptr) *need_appearances = form.value("needappearances", false);
    auto doc = testing::reparse(bytes);
    for (const auto& field : form["fields"]) {
        FieldValue v;
        if (field["value"].is_string()) v.value = field["value"].get<std::string>();
        std::string object = field["object"].get<std::string>();
        QPDFObjectHandle holder = doc->getObject(std::stoi(object), 0);  // qpdf names a field's only widget
        if (!holder.hasKey("/V")) holder = holder.getKey("/Parent");
        QPDFObjectHandle stored = holder.getKey("/V");
        v.utf16 = stored.isString() && stored.getStringValue().starts_with("\xFE\xFF");
        fields[field["fullname"].get<std::string>()] = v;
    }
    return fields;
}

TEST(ExportSample, FormValuesByIdAndByName) {
    std::optional<std::string> tx = corpus_file("annotation-tx.pdf");
    std::optional<std::string> two = corpus_file("form_two_pages.pdf");
    if (!tx || !two) GTEST_SKIP() << "no sample forms";

    PdfEdits by_id;
    by_id.forms = {{"22R", "typed by id"}};
    bool need = false;
    auto fields = fields_of(exported(*tx, by_id), &need);
    EXPECT_EQ(fields["Text2"].value, "u:typed by id");
    EXPECT_TRUE(fields["Text2"].utf16);
    EXPECT_TRUE(need);

    PdfEdits mixed;
    mixed.forms = {{"15 0 R", "first by id"}, {"Text3", "third by name"}, {"Button1", true}};
    fields = fields_of(exported(*two, mixed), &need);
    EXPECT_EQ(fields["Text1"].value, "u:first by id");
    EXPECT_EQ(fields["Text3"].value, "u:third by name");
    EXPECT_EQ(fields["Button1"].value, "u:Yes");
    EXPECT_TRUE(fields["Text1"].utf16 && fields["Text3"].utf16 && fields["Button1"].utf16);
    EXPECT_EQ(fields["Text2"].value, "");
    EXPECT_TRUE(need);
}

struct Assembled {
    std::string bytes;
    std::map<std::string, FieldValue> fields;
    bool need_appearances = false;
};

// Assembles and fills the forms with the id map the assembly hands over, as
// the export does.
Assembled assemble_and_fill(const std::vector<LoadedSource>& sources, const std::vector<AssemblePageRef>& pages,
                            const std::vector<FormValue>& forms) {
    Assembled out;
    Result<PdfDocument> document = assemble_document({sources, pages});
    EXPECT_TRUE(document) << document.error();
    if (!document) return out;
    EXPECT_TRUE(document->source_ids.has_value());
    Status filled = fill_form_values(*document->qpdf, forms, &*document->source_ids);
    EXPECT_TRUE(filled) << filled.error();
    Result<std::string> bytes = write_pdf(*document);
    EXPECT_TRUE(bytes) << bytes.error();
    out.bytes = bytes.value_or("");
    EXPECT_TRUE(testing::qpdf_check_clean(out.bytes)) << testing::qpdf_check(out.bytes).output;
    out.fields = fields_of(out.bytes, &out.need_appearances);
    return out;
}

TEST(ExportSample, FormIdsFollowTheAssembly) {
    std::optional<std::string> two = corpus_file("form_two_pages.pdf");
    std::optional<std::string> plain = corpus_file("11-pages.pdf");
    if (!two || !plain) GTEST_SKIP() << "no sample files";
    LoadedSource form{"src-1", testing::share(*two)}, other{"src-2", testing::share(*plain)};
    // Ids as form_two_pages.pdf numbers them: 15 is Text1, 23 Text3.
    std::vector<FormValue> forms = {{"15R", "one by id"}, {"23R", "three by id"}, {"Text4", "four by name"}};

    // The form's pages reordered, alone: its numbers change, its catalog stays.
    Assembled alone = assemble_and_fill({form}, {{"src-1", 2, 0}, {"src-1", 1, 0}}, forms);
    EXPECT_EQ(alone.fields["Text1"].value, "u:one by id");
    EXPECT_EQ(alone.fields["Text3"].value, "u:three by id");
    EXPECT_EQ(alone.fields["Text4"].value, "u:four by name");
    EXPECT_TRUE(alone.need_appearances);

    // The form first, another document after it: the widgets still get the
    // values by id; the catalog kept is the last source's, without a form.
    Assembled first = assemble_and_fill({form, other}, {{"src-1", 1, 0}, {"src-1", 2, 0}, {"src-2", 1, 0}}, forms);
    auto doc = testing::reparse(first.bytes);
    std::map<std::string, std::string> widgets;
    for (int p = 0; p < 2; ++p) {
        for (auto& a : doc.pages()[p].getKey("/Annots").aitems()) {
            QPDFObjectHandle named = a.hasKey("/T") ? a : a.getKey("/Parent");  // Text1's widget is a kid
            if (!named.getKey("/V").isString()) continue;
            widgets[named.getKey("/T").getUTF8Value()] = named.getKey("/V").getUTF8Value();
        }
    }
    EXPECT_EQ(widgets, (std::map<std::string, std::string>{
                           {"Text1", "one by id"}, {"Text3", "three by id"}, {"Text4", "four by name"}}));

    // Another form first: ids without a source are numbered by it. Its 22 is
    // its own field and keeps its value; it has no object 30, which after
    // assembly is the second form's Text1, so "30R" must reach nothing there.
    // The second form's values name their source.
    std::optional<std::string> tx = corpus_file("annotation-tx.pdf");
    if (!tx) GTEST_SKIP() << "no annotation-tx.pdf";
    LoadedSource tx_source{"src-3", testing::share(*tx)};
    Assembled behind = assemble_and_fill({tx_source, form}, {{"src-3", 1, 0}, {"src-1", 1, 0}, {"src-1", 2, 0}},
                                         {{"22R", "tx by id"}, {"30R", "stray"}, {"Text4", "no Text4 in the first"},
                                          {"Text4", "four by name", "src-1"}, {"23R", "three by id", "src-1"}});
    auto behind_doc = testing::reparse(behind.bytes);
    EXPECT_EQ(behind_doc.pages()[0].getKey("/Annots").getArrayItem(0).getKey("/V").getUTF8Value(), "tx by id");
    // qpdf lists the fields of both forms' widgets; the names are the second form's.
    EXPECT_EQ(behind.fields["Text1"].value, "");
    EXPECT_EQ(behind.fields["Text3"].value, "u:three by id");
    EXPECT_EQ(behind.fields["Text4"].value, "u:four by name");
    EXPECT_TRUE(behind.fields["Text4"].utf16);
    EXPECT_TRUE(behind.need_appearances);
    int with_value = 0;
    for (auto& page : behind_doc.pages()) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto& a : annots.aitems()) with_value += a.getKey("/V").isString() ? 1 : 0;
    }
    EXPECT_EQ(with_value, 3);
}

}  // namespace
}  // namespace sheafmill
