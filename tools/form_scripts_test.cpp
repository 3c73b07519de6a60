// Filled values in many scripts through the export command, on hand-made
// forms whose default appearance names fonts of every kind: the value is
// drawn in the field's own font when that font has its glyphs, else in an
// installed font embedded for it, and mutool, which draws only the stored
// appearances, reads and shows every value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <hb-subset.h>
#include <hb.h>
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
using sheafmill::testing::qpdf_check_clean;
using sheafmill::testing::read_whole;
using sheafmill::testing::Render;
using sheafmill::testing::run_command;
using sheafmill::testing::run_harness;
using sheafmill::testing::stream_object;
using sheafmill::testing::write_whole;

struct Script {
    const char* name;
    const char* value;
};

const Script kScripts[] = {
    {"Cyrillic", "Привет, мир"},
    {"Greek", "Καλημέρα κόσμε"},
    {"Arabic", "مرحبا بالعالم"},
    {"Hebrew", "שלום עולם"},
    {"Devanagari", "नमस्ते दुनिया"},
    // Sara am, drawn in more glyphs than it has characters, after a
    // consonant and after a tone mark.
    {"Thai", "สวัสดีชาวโลก ทำน้ำ"},
    {"Chinese", "你好世界"},
    {"Japanese", "こんにちは世界"},
    {"Korean", "안녕하세요 세계"},
    {"Latin", "Dobrý den ř ő ę ș"},
};

// The fields of each page, one per kind, with its rectangle.
struct Kind {
    const char* name;
    double rect[4];
    const char* entries;
};

const Kind kKinds[] = {
    {"text", {20, 700, 300, 725}, "/FT /Tx"},
    {"lines", {20, 620, 300, 680}, "/FT /Tx /Ff 4096"},
    {"combo", {20, 580, 300, 605}, "/FT /Ch /Ff 131072"},
    {"list", {20, 500, 300, 560}, "/FT /Ch"},
};

std::string literal(const std::string& bytes) {
    std::string out = "<";
    for (unsigned char c : bytes) {
        static const char* digits = "0123456789ABCDEF";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

std::u32string decoded(const std::string& utf8) {
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? c : c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) point = point << 6 | (utf8[i + k] & 0x3F);
        points += point;
        i += length;
    }
    return points;
}

// A text string of the UTF-8 text, as UTF-16BE with its mark (the table's
// characters are all in the basic plane).
std::string text_string(const std::string& utf8) {
    std::string bytes = "\xFE\xFF";
    for (char32_t p : decoded(utf8)) {
        bytes += static_cast<char>(p >> 8);
        bytes += static_cast<char>(p & 0xFF);
    }
    return literal(bytes);
}

// The table's characters beyond ASCII, each once.
std::u32string all_characters() {
    std::u32string out;
    for (const Script& script : kScripts) {
        for (char32_t point : decoded(script.value)) {
            if (point >= 0x80 && out.find(point) == std::u32string::npos) out += point;
        }
    }
    return out;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The program of the installed DejaVu Sans, cut by HarfBuzz's subsetter to
// the glyphs of `keep` (glyph numbers kept) when that is not empty.
std::string dejavu(const std::string& file, const std::u32string& keep) {
    std::string program = read_whole(file);
    if (keep.empty()) return program;
    hb_blob_t* blob = hb_blob_create(program.data(), program.size(), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    for (char32_t c : keep) hb_set_add(hb_subset_input_unicode_set(input), c);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_face_t* subset = hb_subset_or_fail(face, input);
    hb_blob_t* bytes = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes, &length);
    std::string out(data, length);
    hb_blob_destroy(bytes);
    hb_face_destroy(subset);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// The default appearance font of a form, as objects 5 (the font) and 7 on.
struct DaFont {
    const char* name;
    std::set<std::string> own;  // the scripts that it is expected to draw
    std::vector<PdfObject> (*objects)(const std::string& dejavu_file);
};

std::vector<PdfObject> standard_font(const std::string&) {
    return {{5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
}

// DejaVu Sans as a simple TrueType font whose codes from 128 on draw the
// table's characters, by glyph names.
std::vector<PdfObject> simple_font(const std::string& file) {
    std::string differences = "128";
    const std::u32string characters = all_characters();
    for (std::size_t i = 0; i < characters.size() && i < 128; ++i) differences += " /uni" + hex4(characters[i]);
    return {{5, 0, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor 7 0 R "
                   "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [" + differences + "] >> >>"},
            {7, 0, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>"},
            {8, 0, stream_object(dejavu(file, U""))}};
}

// DejaVu Sans as a composite font, whole or cut to a few Latin letters,
// whose widths and "ToUnicode" map cover the glyphs that the table's
// characters and the printable ASCII ones map to (as a program that wrote
// those characters would have left them).
std::vector<PdfObject> composite_font(const std::string& program) {
    hb_blob_t* blob = hb_blob_create(program.data(), program.size(), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const double scale = 1000.0 / hb_face_get_upem(face);
    std::u32string characters = all_characters();
    for (char32_t c = 32; c < 127; ++c) characters += c;
    std::string widths, to_unicode;
    int count = 0;
    for (char32_t c : characters) {
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(font, c, &glyph)) continue;
        widths += std::to_string(glyph) + " [" + std::to_string(hb_font_get_glyph_h_advance(font, glyph) * scale) + "] ";
        to_unicode += "<" + hex4(glyph) + "> <" + hex4(c) + ">\n";
        ++count;
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                             std::to_string(count) + " beginbfchar\n" + to_unicode +
                             "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    return {{5, 0, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                   "/DescendantFonts [9 0 R] /ToUnicode 10 0 R >>"},
            {9, 0, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
                   "/DW 600 /W [" + widths + "] >>"},
            {7, 0, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                   "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>"},
            {8, 0, stream_object(program)},
            {10, 0, stream_object(cmap)}};
}

std::vector<PdfObject> whole_composite_font(const std::string& file) { return composite_font(dejavu(file, U"")); }
std::vector<PdfObject> cut_composite_font(const std::string& file) { return composite_font(dejavu(file, U"Abc")); }

const DaFont kFonts[] = {
    {"a standard font without a program", {}, standard_font},
    {"an embedded simple font that has the glyphs", {"Cyrillic", "Greek", "Latin"}, simple_font},
    // Its Arabic letters take forms by their place in the word, glyphs that
    // the map does not cover: drawn in an installed font.
    {"an embedded composite font that has the glyphs", {"Cyrillic", "Greek", "Hebrew", "Latin"}, whole_composite_font},
    {"an embedded subset without the glyphs", {}, cut_composite_font},
};

// A form of one page per script, each with a field of every kind filled
// with the script's value: catalog 1, pages 2, form 3, font 5 (and 7 on),
// pages from 100, fields from 1000.
std::string script_form(const DaFont& font, const std::string& dejavu_file, json& values) {
    std::vector<PdfObject> objects = font.objects(dejavu_file);
    std::string pages, fields;
    int page = 100, field = 1000;
    for (const Script& script : kScripts) {
        std::string annots;
        for (const Kind& kind : kKinds) {
            const std::string name = std::string(script.name) + "-" + kind.name;
            const std::string options = std::string(kind.entries).starts_with("/FT /Ch") ? " /Opt [" + text_string(script.value) + "]" : "";
            char rect[64];
            std::snprintf(rect, sizeof rect, "[%g %g %g %g]", kind.rect[0], kind.rect[1], kind.rect[2], kind.rect[3]);
            objects.push_back({field, 0, "<< /Type /Annot /Subtype /Widget /P " + std::to_string(page) + " 0 R /Rect " +
                                             rect + " /F 4 " + kind.entries + options + " /T (" + name + ") >>"});
            values.push_back({{"id", name}, {"value", script.value}});
            annots += std::to_string(field) + " 0 R ";
            fields += std::to_string(field++) + " 0 R ";
        }
        objects.push_back({page, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 760] /Contents 6 0 R "
                                    "/Resources << >> /Annots [" + annots + "] >>"});
        pages += std::to_string(page++) + " 0 R ";
    }
    objects.push_back({1, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"});
    objects.push_back({2, 0, "<< /Type /Pages /Kids [" + pages + "] /Count " + std::to_string(std::size(kScripts)) + " >>"});
    objects.push_back({3, 0, "<< /Fields [" + fields + "] /DR << /Font << /F0 5 0 R >> >> /DA (/F0 11 Tf 0 g) >>"});
    objects.push_back({6, 0, stream_object("")});
    return pdf_of_numbered_objects(objects);
}

// The fonts of each widget's normal appearance, by field name: each
// font's resource name and its "BaseFont".
std::map<std::string, std::map<std::string, std::string>> appearance_fonts(const std::string& file) {
    json all = json::parse(run_command("qpdf --no-warn --json --json-key=qpdf '" + file + "'").output, nullptr, false);
    std::map<std::string, std::map<std::string, std::string>> fonts;
    if (all.is_discarded()) return fonts;
    const json& objects = all["qpdf"][1];
    // An object's entry by its reference, or the value itself when direct.
    auto entry = [&](const json& ref) -> json {
        if (!ref.is_string()) return ref;
        auto found = objects.find("obj:" + ref.get<std::string>());
        return found == objects.end() ? json() : *found;
    };
    for (const auto& [id, object] : objects.items()) {
        if (!object.contains("value") || !object["value"].is_object() || !object["value"].contains("/AP")) continue;
        const json& widget = object["value"];
        json appearances = widget["/AP"].is_string() ? entry(widget["/AP"])["value"] : widget["/AP"];
        json normal = entry(appearances["/N"]);
        if (!normal.contains("stream")) continue;
        json resources = normal["stream"]["dict"]["/Resources"];
        if (resources.is_string()) resources = entry(resources)["value"];
        json font_dictionary = resources["/Font"].is_string() ? entry(resources["/Font"])["value"] : resources["/Font"];
        std::string name = widget.value("/T", "");
        if (name.starts_with("u:")) name = name.substr(2);
        for (const auto& [font, ref] : font_dictionary.items()) fonts[name][font] = entry(ref)["value"].value("/BaseFont", "");
    }
    return fonts;
}

// The text poppler reads off the appearances written into a file, through a
// copy of it at `copy`: poppler draws the form's fields itself when the form
// asks viewers to, so the copy no longer asks.
std::string poppler_text(const std::string& file, const std::string& copy) {
    run_command("qpdf --qdf --object-streams=disable '" + file + "' - | sed 's|/NeedAppearances true|/NeedAppearances false|' "
                "| fix-qdf > '" + copy + "'");
    return run_command("pdftotext -q '" + copy + "' -").output;
}

class FormScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sheafmill-form-scripts-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(FormScripts, EveryValueShowsInItsOwnScriptWhateverTheFieldsFont) {
    // The file is the last line: fontconfig may warn before it.
    const std::string found = run_command("fc-match -f '%{file}' 'DejaVu Sans:style=Book'").output;
    const std::string dejavu_file = found.substr(found.rfind('\n') + 1);
    if (!dejavu_file.ends_with("DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans is not installed";
    for (const DaFont& font : kFonts) {
        SCOPED_TRACE(font.name);
        json values = json::array();
        write_whole(dir_ / "source.pdf", script_form(font, dejavu_file, values));
        json sources = {{{"id", "s"}, {"path", at("source.pdf")}}};
        json pages = json::array();
        for (std::size_t p = 1; p <= std::size(kScripts); ++p) pages.push_back({{"sourceId", "s"}, {"sourcePage", p}});
        std::vector<std::string> answers = run_harness(
            dir_, {sheafmill::testing::read_request(at("source.pdf")),
                   sheafmill::testing::export_request(sources, pages, at("out.pdf"), {{"forms", values}})});
        ASSERT_EQ(answers.size(), 2u);
        ASSERT_EQ(json::parse(answers[1])["ok"], true) << answers[1];
        const std::string out = at("out.pdf");
        EXPECT_TRUE(qpdf_check_clean(out)) << run_command("qpdf --check '" + out + "'").output;
        std::map<std::string, std::map<std::string, std::string>> fonts = appearance_fonts(out);

        for (std::size_t p = 0; p < std::size(kScripts); ++p) {
            const Script& script = kScripts[p];
            SCOPED_TRACE(script.name);
            // Every field of the page reads the value, and nothing reads "?".
            const std::string text = mutool_text(out, static_cast<int>(p + 1));
            std::size_t count = 0;
            for (std::size_t at = text.find(script.value); at != std::string::npos; at = text.find(script.value, at + 1))
                ++count;
            EXPECT_EQ(count, std::size(kKinds)) << text;
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
            const Render render = mutool_render(dir_, out, static_cast<int>(p + 1));
            for (const Kind& kind : kKinds) {
                SCOPED_TRACE(kind.name);
                EXPECT_GT(render.dark(kind.rect), 40);
                std::set<std::string> used;
                for (const auto& [resource, base_font] : fonts[std::string(script.name) + "-" + kind.name]) used.insert(resource);
                if (font.own.contains(script.name)) EXPECT_EQ(used, std::set<std::string>{"/F0"});
                else EXPECT_FALSE(used.contains("/F0")) << "the field's own font cannot show the value";
                EXPECT_FALSE(used.empty());
            }
        }
    }
}

// One field of a hand-made form: its name, rectangle, entries and value.
struct Field {
    std::string name;
    double rect[4];
    std::string entries;
    std::string value;  // UTF-8
};

// A one-page form of 400 by 800 points whose fields name Helvetica, so that
// every value beyond Latin is drawn in installed fonts: catalog 1 (with
// `catalog_extra`), pages 2, form 3, page 4, the font 5, fields from 10.
std::string fields_form(const std::vector<Field>& fields, json& values, const std::string& catalog_extra = "") {
    std::vector<PdfObject> objects;
    std::string refs;
    int number = 10;
    for (const Field& field : fields) {
        char rect[80];
        std::snprintf(rect, sizeof rect, "[%g %g %g %g]", field.rect[0], field.rect[1], field.rect[2], field.rect[3]);
        objects.push_back({number, 0, "<< /Type /Annot /Subtype /Widget /P 4 0 R /Rect " + std::string(rect) + " /F 4 " +
                                          field.entries + " /T (" + field.name + ") >>"});
        values.push_back({{"id", field.name}, {"value", field.value}});
        refs += std::to_string(number++) + " 0 R ";
    }
    objects.push_back({1, 0, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R " + catalog_extra + " >>"});
    objects.push_back({2, 0, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"});
    objects.push_back({3, 0, "<< /Fields [" + refs + "] /DR << /Font << /F0 5 0 R >> >> /DA (/F0 0 Tf 0 g) >>"});
    objects.push_back({4, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Contents 6 0 R /Resources << >> "
                             "/Annots [" + refs + "] >>"});
    objects.push_back({5, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    objects.push_back({6, 0, stream_object("")});
    return pdf_of_numbered_objects(objects);
}

// The characters of a code point list in UTF-8, one string each.
std::vector<std::string> characters_of(const std::string& utf8) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(utf8.substr(i, length));
        i += length;
    }
    return out;
}

// The characters that mutool reads inside a rectangle, but spaces.
std::vector<sheafmill::testing::ReadCharacter> characters_in(const std::string& file, const double* r) {
    std::vector<sheafmill::testing::ReadCharacter> inside;
    for (const auto& c : sheafmill::testing::mutool_characters(file)) {
        const double x = (c.x0 + c.x1) / 2;
        if (c.text != " " && x > r[0] && x < r[2] && c.baseline > r[1] && c.baseline < r[3]) inside.push_back(c);
    }
    return inside;
}

std::string without_spaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

// Exports the form with its values (the harness started by `launcher`);
// the output's path, empty on failure.
std::string export_form(const fs::path& dir, const std::string& name, const std::string& form, const json& values,
                        const std::string& launcher = "") {
    const std::string source = (dir / (name + "-source.pdf")).string(), out = (dir / (name + ".pdf")).string();
    write_whole(source, form);
    json sources = {{{"id", "s"}, {"path", source}}};
    std::vector<std::string> answers = run_harness(
        dir, {sheafmill::testing::read_request(source),
              sheafmill::testing::export_request(sources, json::array({{{"sourceId", "s"}, {"sourcePage", 1}}}), out,
                                                 {{"forms", values}})},
        launcher);
    if (answers.size() != 2 || json::parse(answers[1])["ok"] != true) return "";
    return out;
}

// The n-th of one-line text fields of 14 points, one under the other.
Field one_line_field(std::size_t n, const char* value) {
    const double y = 700 - 60.0 * static_cast<double>(n);
    return {"f" + std::to_string(n), {20, y, 380, y + 30}, "/FT /Tx /DA (/F0 14 Tf 0 g)", value};
}

TEST_F(FormScripts, RightToLeftValuesAreDrawnInTheOrderOfTheBidiAlgorithm) {
    // Each value with its characters as they are drawn from left to right:
    // numbers stay in order inside the right-to-left words; after Arabic
    // letters digits are Arabic numbers, which a hyphen or a plus sign does
    // not join.
    const struct {
        const char* value;
        const char* drawn;
    } cases[] = {
        {"טלפון 03-1234567", "03-1234567 ןופלט"},
        {"מספר 12.5% ו-3", "3-ו 12.5% רפסמ"},
        {"هاتف 03-1234567 +972", "972+ 1234567-03 فتاه"},
        {"تلفن ۰۲۱-۱۲۳۴۵۶۷", "۱۲۳۴۵۶۷-۰۲۱ نفلت"},
    };
    std::vector<Field> fields;
    for (const auto& c : cases) fields.push_back(one_line_field(fields.size(), c.value));
    json values = json::array();
    const std::string out = export_form(dir_, "bidi", fields_form(fields, values), values);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(qpdf_check_clean(out)) << run_command("qpdf --check '" + out + "'").output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        std::vector<sheafmill::testing::ReadCharacter> drawn = characters_in(out, fields[i].rect);
        std::sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
        std::string left_to_right;
        for (const auto& c : drawn) left_to_right += c.text;
        EXPECT_EQ(left_to_right, without_spaces(cases[i].drawn));
        // Readers still meet the text as it was typed.
        EXPECT_NE(mutool_text(out).find(cases[i].value), std::string::npos) << mutool_text(out);
    }
}

TEST_F(FormScripts, LinesBreakWhereTheLineBreakerAllowsAndStayInTheField) {
    const struct {
        const char* what;
        const char* value;
        double width;
        // Where a line may not start: before the characters of `never_first`
        // (marks, closing punctuation); for Thai, only where `words` end.
        const char* never_first;
        std::vector<const char*> words;
    } cases[] = {
        // Words of Thai, written without spaces.
        {"Thai",
         "ภาษาไทยไม่มีช่องว่างระหว่างคำแต่ละคำในประโยคจึงต้องใช้พจนานุกรมเพื่อตัดคำให้ถูกต้องเสมอ",
         150,
         "",
         {"ภาษา", "ไทย", "ไม่มี", "ช่อง", "ว่าง", "ระหว่าง", "คำ", "แต่ละ", "คำ", "ใน", "ประโยค", "จึง", "ต้อง", "ใช้",
          "พจนานุกรม", "เพื่อ", "ตัด", "คำ", "ให้", "ถูก", "ต้อง", "เสมอ"}},
        {"Chinese", "中文的句子没有空格，每两个汉字之间都可以换行，但是句号和逗号不能出现在一行的开头。", 150,
         "，。", {}},
        {"Japanese", "日本語の文章には空白がありません。句読点は行の先頭に来てはいけないという規則があります。", 150,
         "。、", {}},
        // One word wider than the field: broken between its clusters, never
        // before a vowel sign or a virama.
        {"Devanagari", "अन्तर्राष्ट्रीयकरणप्रक्रियासम्बन्धी", 70,
         "ऀँंःऺऻ़ािीुूृॄॅॆेै"
         "ॉॊोौ्ॎॏ",
         {}},
    };
    std::vector<Field> fields;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double x = 20 + 190.0 * (i % 2), y = 420 - 360.0 * (i / 2);
        fields.push_back({std::string("f") + std::to_string(i), {x, y, x + cases[i].width, y + 340},
                          "/FT /Tx /Ff 4096 /DA (/F0 12 Tf 0 g)", cases[i].value});
    }
    json values = json::array();
    const std::string out = export_form(dir_, "lines", fields_form(fields, values), values);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(qpdf_check_clean(out)) << run_command("qpdf --check '" + out + "'").output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const double* r = fields[i].rect;
        // The characters in the order they are read, a line from each
        // baseline further down on.
        std::string all;
        std::set<std::size_t> starts;  // of the lines after the first, in characters of the value
        std::size_t count = 0;
        double baseline = 0;
        for (const auto& c : characters_in(out, r)) {
            EXPECT_GE(c.x0, r[0] - 0.5) << c.text;
            EXPECT_LE(c.x1, r[2] + 0.5) << c.text;
            if (count > 0 && c.baseline < baseline - 1) {
                starts.insert(count);
                EXPECT_EQ(std::string(cases[i].never_first).find(c.text), std::string::npos) << "a line starts with " << c.text;
            }
            baseline = c.baseline;
            all += c.text;
            count += characters_of(c.text).size();
        }
        EXPECT_GE(starts.size(), 2u);
        // Every character once, in order.
        EXPECT_EQ(all, cases[i].value);
        if (!cases[i].words.empty()) {
            std::set<std::size_t> word_ends;
            std::size_t end = 0;
            for (const char* word : cases[i].words) word_ends.insert(end += characters_of(word).size());
            for (std::size_t start : starts) EXPECT_TRUE(word_ends.contains(start)) << "a line starts inside a word at " << start;
        }
    }
}

TEST_F(FormScripts, HanCharactersAreDrawnInTheFaceOfTheirLanguage) {
    // The language: of the kana or Hangul beside the Han characters, else
    // the field's own, else the document's, else simplified Chinese.
    const struct {
        const char* name;
        const char* value;
        const char* entries;
        const char* face;  // in the embedded font's name
    } kinds[] = {
        {"chinese", "骨直角", "", "CJKsc"},
        {"japanese", "骨と直角", "", "CJKjp"},
        {"korean", "骨 직각", "", "CJKkr"},
        {"traditional", "骨直角", " /Lang (zh-Hant)", "CJKtc"},
    };
    // Both orders in one export each, and the same fields in a document
    // written in Japanese, whose Han values take its language.
    const struct {
        const char* what;
        std::vector<int> order;
        const char* catalog;
        const char* chinese_face;
    } exports[] = {
        {"in order", {0, 1, 2, 3}, "", "CJKsc"},
        {"the other way round", {3, 2, 1, 0}, "", "CJKsc"},
        {"in a Japanese document", {0, 1, 3}, "/Lang (ja)", "CJKjp"},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.what);
        std::vector<Field> fields;
        for (std::size_t i = 0; i < e.order.size(); ++i) {
            const auto& kind = kinds[e.order[i]];
            const double y = 700 - 60.0 * i;
            fields.push_back({kind.name, {20, y, 380, y + 30}, std::string("/FT /Tx /DA (/F0 14 Tf 0 g)") + kind.entries, kind.value});
        }
        json values = json::array();
        const std::string out = export_form(dir_, "faces", fields_form(fields, values, e.catalog), values);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(qpdf_check_clean(out)) << run_command("qpdf --check '" + out + "'").output;
        auto fonts = appearance_fonts(out);
        for (int k : e.order) {
            const auto& kind = kinds[k];
            SCOPED_TRACE(kind.name);
            const std::string face = std::string(kind.name) == "chinese" ? e.chinese_face : kind.face;
            ASSERT_EQ(fonts[kind.name].size(), 1u);
            EXPECT_NE(fonts[kind.name].begin()->second.find(face), std::string::npos) << fonts[kind.name].begin()->second;
            EXPECT_NE(mutool_text(out).find(kind.value), std::string::npos);
        }
    }
}

TEST_F(FormScripts, TextReadBackIsTheValueAsTyped) {
    const struct {
        const char* what;
        const char* value;
    } cases[] = {
        // No installed font has the private-use character: the fallback
        // font's missing-glyph box is drawn for it, and reads as it.
        {"a character no font has", "A\uE000B"},
        // A vowel sign laid back over its consonant leaves no gap.
        {"a vowel sign under its consonant", "मजकूर"},
        // A compatibility ideograph and a radical drawn with the glyph of a
        // unified ideograph.
        {"glyphs shared by two characters", "\uF900\u8C48 \u2F00\u4E00"},
    };
    std::vector<Field> fields;
    for (const auto& c : cases) fields.push_back(one_line_field(fields.size(), c.value));
    json values = json::array();
    // The harness's log goes to log.txt.
    const std::string out =
        export_form(dir_, "read", fields_form(fields, values), values, "sh -c 'exec \"$0\" 2>log.txt'");
    ASSERT_FALSE(out.empty());
    // The log names the character no font has, and no other.
    const std::string log = read_whole(dir_ / "log.txt");
    EXPECT_NE(log.find("[sheafmill] form value: no installed font draws U+E000"), std::string::npos) << log;
    EXPECT_EQ(log.find("installed font draws U+", log.find("U+E000")), std::string::npos) << log;
    EXPECT_TRUE(qpdf_check_clean(out)) << run_command("qpdf --check '" + out + "'").output;
    const std::string mutool = mutool_text(out);
    const std::string poppler = poppler_text(out, at("read-written.pdf"));
    const Render render = mutool_render(dir_, out);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(mutool.find(std::string(cases[i].value) + "\n"), std::string::npos) << mutool;
        EXPECT_NE(poppler.find(std::string(cases[i].value) + "\n"), std::string::npos) << poppler;
        EXPECT_GT(render.dark(fields[i].rect), 40);
    }
}

TEST_F(FormScripts, ValuesAreSizedAndSpacedByTheFacesTheyAreDrawnIn) {
    // Scripts whose faces reach further above and below the line than
    // Helvetica, the field's font: sized to fit, one line and several.
    const char* values[] = {"ฟื้นฟูปั่นป่วน", "क्षत्रिय ज्ञान", "ཀུན་མཁྱེན"};
    std::vector<Field> fields;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const double y = 700 - 40.0 * i;
        fields.push_back({"one" + std::to_string(i), {20, y, 380, y + 18}, "/FT /Tx", values[i]});
        const double x = 20 + 120.0 * i;
        fields.push_back({"lines" + std::to_string(i), {x, 300, x + 60, 560}, "/FT /Tx /Ff 4096 /DA (/F0 14 Tf 0 g)",
                          std::string(values[i]) + " " + values[i] + " " + values[i]});
    }
    json values_json = json::array();
    const std::string out = export_form(dir_, "sized", fields_form(fields, values_json), values_json);
    ASSERT_FALSE(out.empty());
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name + " " + field.value);
        const std::vector<sheafmill::testing::ReadCharacter> drawn = characters_in(out, field.rect);
        ASSERT_FALSE(drawn.empty());
        // Each character's box, as high as its font reaches, inside the
        // field; the lines of a field apart by at least that height.
        std::vector<double> baselines;
        for (const auto& c : drawn) {
            EXPECT_GE(c.y0, field.rect[1] - 0.01) << c.text;
            EXPECT_LE(c.y1, field.rect[3] + 0.01) << c.text;
            if (baselines.empty() || c.baseline < baselines.back() - 1) baselines.push_back(c.baseline);
        }
        const double height = drawn.front().y1 - drawn.front().y0;
        for (std::size_t l = 1; l < baselines.size(); ++l) EXPECT_GE(baselines[l - 1] - baselines[l], height - 0.01);
        EXPECT_EQ(baselines.size() > 1, field.name.starts_with("lines"));
    }
}

}  // namespace
