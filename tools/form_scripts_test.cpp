// Filled values in many scripts through the export command, on hand-made
// forms whose default appearance names fonts of every kind: the value is
// drawn in the field's own font when that font has its glyphs, else in an
// installed font embedded for it, and mutool, which draws only the stored
// appearances, reads and shows every value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

// The names of the fonts of each widget's normal appearance, by field name.
std::map<std::string, std::set<std::string>> appearance_fonts(const std::string& file) {
    json all = json::parse(run_command("qpdf --no-warn --json --json-key=qpdf '" + file + "'").output, nullptr, false);
    std::map<std::string, std::set<std::string>> fonts;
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
        for (const auto& [font, ref] : font_dictionary.items()) fonts[name].insert(font);
    }
    return fonts;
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
        std::map<std::string, std::set<std::string>> fonts = appearance_fonts(out);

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
                const std::set<std::string>& used = fonts[std::string(script.name) + "-" + kind.name];
                if (font.own.contains(script.name)) EXPECT_EQ(used, std::set<std::string>{"/F0"});
                else EXPECT_FALSE(used.contains("/F0")) << "the field's own font cannot show the value";
                EXPECT_FALSE(used.empty());
            }
        }
    }
}

}  // namespace
