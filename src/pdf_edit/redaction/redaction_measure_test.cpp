// Redaction of hand-made pages whose glyphs are measured where they are
// drawn: a region drawn tightly over one word as poppler places it takes
// exactly that word, whatever sets the font, whatever the font's height,
// widths and codes, and the page renders as before outside the region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::ShownRect;
using testing::same_place;
using testing::stream_object;
using testing::TempDir;
using testing::Word;

// The DejaVu Sans program that the set-up installs, found through fontconfig.
const std::string& dejavu_sans() {
    static const std::string program = [] {
        std::string path = testing::run_command("fc-match -f '%{file}' 'DejaVu Sans:style=Book'").output;
        return testing::read_file(path);
    }();
    return program;
}

// A 612 × 792 page (object 3) drawing content (object 4) with the
// resources; objects from 5 on are extra.
std::string page_pdf(const std::string& content, const std::string& resources,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources +
            " >> >>",
        stream_object("", content),
    };
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return testing::raw_pdf(bodies);
}

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";

// DejaVu Sans as a simple TrueType font (object `at`, its descriptor and
// program the two after it) with the descriptor's height and the entries.
std::vector<std::string> dejavu_simple(int at, int ascent, int descent, const std::string& entries = "") {
    const std::string next = std::to_string(at + 1), program = std::to_string(at + 2);
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding " + entries +
                " /FontDescriptor " + next + " 0 R >>",
            "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
            "/ItalicAngle 0 /Ascent " +
                std::to_string(ascent) + " /Descent " + std::to_string(descent) + " /CapHeight 729 /StemV 80 "
                "/FontFile2 " + program + " 0 R >>",
            stream_object("", dejavu_sans())};
}

// DejaVu Sans as a composite font whose codes the embedded CMap cuts
// (object `at`; its CIDFont, CMap, ToUnicode, descriptor and program the
// five after it). cid_to_gid maps its CIDs to DejaVu's glyphs.
std::vector<std::string> dejavu_composite(int at, const std::string& cmap, const std::string& to_unicode,
                                          const std::string& widths, const std::string& cid_to_gid) {
    auto ref = [&](int offset) { return std::to_string(at + offset) + " 0 R"; };
    return {
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding " + ref(2) + " /DescendantFonts [" +
            ref(1) + "] /ToUnicode " + ref(3) + " >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
            ref(4) + " /DW 1000 /W " + widths + " /CIDToGIDMap " + ref(6) + " >>",
        stream_object("/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                      "/Supplement 0 >>",
                      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + cmap +
                          "\nendcmap CMapName currentdict /CMap defineresource pop end end"),
        stream_object("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + to_unicode +
                              "\nendcmap CMapName currentdict /CMap defineresource pop end end"),
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
            ref(5) + " >>",
        stream_object("", dejavu_sans()),
        stream_object("", cid_to_gid),
    };
}

// DejaVu Sans's glyph of a printable ASCII character: the space is glyph 3
// and the others follow in order.
int dejavu_glyph(char c) { return c - 29; }

// A CIDToGIDMap: CID c shows the glyph of character chars[c], two bytes a CID.
std::string cid_to_gid_map(const std::string& chars) {
    std::string map;
    for (char c : chars) {
        const int glyph = c == 0 ? 0 : dejavu_glyph(c);
        map += static_cast<char>(glyph >> 8);
        map += static_cast<char>(glyph & 0xFF);
    }
    return map;
}

// Widths for CIDs 32 to 126 as a "W" list: narrow letters 300, wide ones
// 900, the others 600.
std::string varied_widths(int first_cid) {
    std::string list = std::to_string(first_cid) + " [";
    for (char c = 32; c < 127; ++c) {
        const bool narrow = std::string("Iilt").find(c) != std::string::npos;
        const bool wide = std::string("MWm").find(c) != std::string::npos;
        list += narrow ? "300 " : wide ? "900 " : "600 ";
    }
    return list + "]";
}

std::string printable_ascii_by_code() {
    std::string chars(256, '\0');
    for (int c = 32; c < 127; ++c) chars[c] = static_cast<char>(c);
    return chars;
}

// Poppler measures a TrueType font without widths as if it were Helvetica;
// pdf.js and MuPDF use the program's advances, as the scrub does.
enum class Judge { poppler, mupdf };

struct MeasureCase {
    const char* what;
    std::string pdf;
    std::string word;  // to take out with a region over its box
    Judge judge = Judge::poppler;
};

std::vector<MeasureCase> measure_cases() {
    // Two lines 14 points apart in a 12-point font 1.55 em tall: each line's
    // boxes reach into the other's.
    const std::string two_lines =
        "BT /F1 12 Tf 72 700 Td (Alpha Bravo Charlie) Tj 0 -14 Td (Delta Echo Foxtrot) Tj ET";
    const std::string tall_fonts = "/Font << /F1 5 0 R >>";
    std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c < 127; ++c) widths += "600 ";
    const std::vector<std::string> tall = dejavu_simple(5, 1100, -450, widths + "]");

    // One-byte codes 0x20 to 0x7E and two-byte codes 0x8020 to 0x807E, the
    // latter 300 units wider: "BRAVO" in two-byte codes between one-byte
    // words.
    std::string chars = printable_ascii_by_code();
    chars.resize(512, '\0');
    for (int c = 32; c < 127; ++c) chars[256 + c] = static_cast<char>(c);
    const std::string mixed_cmap =
        "2 begincodespacerange <00> <7F> <8000> <80FF> endcodespacerange\n"
        "2 begincidrange <20> <7E> 32 <8020> <807E> 288 endcidrange";
    const std::string mixed_unicode =
        "2 begincodespacerange <00> <7F> <8000> <80FF> endcodespacerange\n"
        "2 beginbfrange <20> <7E> <0020> <8020> <807E> <0020> endbfrange";
    std::string two_byte_bravo;
    for (char c : std::string("BRAVO")) two_byte_bravo += std::string("\x80", 1) + c;

    return {
        {"a tall font, a word of the lower line",
         page_pdf(two_lines, tall_fonts, tall), "Echo"},
        {"a tall font, a word of the upper line",
         page_pdf(two_lines, tall_fonts, tall), "Bravo"},
        {"a font set by a graphics state",
         page_pdf("BT /F1 12 Tf /GS1 gs 72 700 Td (Alpha Bravo Charlie) Tj ET",
                  "/Font << /F1 5 0 R >> /ExtGState << /GS1 << /Font [6 0 R 14] >> >>", {helvetica, courier}),
         "Bravo"},
        {"a form taking over the font and size of the page",
         page_pdf("BT /F2 16 Tf ET /Fm0 Do", "/Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Fm0 7 0 R >>",
                  {helvetica, courier,
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                                 "BT 72 700 Td (Alpha Bravo Charlie) Tj ET")}),
         "Bravo"},
        {"an embedded TrueType font without widths",
         page_pdf("BT /F1 12 Tf 72 700 Td (Illicit Wombat Mimicry) Tj ET", tall_fonts, dejavu_simple(5, 928, -236)),
         "Wombat", Judge::mupdf},
        {"a composite font with one-byte codes",
         page_pdf("BT /F1 12 Tf 72 700 Td (Illicit Wombat Mimicry) Tj ET", "/Font << /F1 5 0 R >>",
                  dejavu_composite(5, "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                      "1 begincidrange <00> <FF> 0 endcidrange",
                                   "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                   "1 beginbfrange <20> <7E> <0020> endbfrange",
                                   "[" + varied_widths(32) + "]",
                                   cid_to_gid_map(printable_ascii_by_code()))),
         "Wombat"},
        {"a composite font with one- and two-byte codes",
         page_pdf("BT /F1 12 Tf 72 700 Td (Alpha " + two_byte_bravo + " Charlie) Tj ET", "/Font << /F1 5 0 R >>",
                  dejavu_composite(5, mixed_cmap, mixed_unicode, "[" + varied_widths(32) + " 288 382 1000]",
                                   cid_to_gid_map(chars))),
         "BRAVO"},
    };
}

// MuPDF's words of page 1: its characters, a word ending at each blank.
std::vector<Word> mupdf_words(const fs::path& pdf) {
    const std::string text = testing::run_command("mutool draw -q -F stext -o - " + testing::quoted(pdf) + " 1").output;
    std::regex glyph(R"re(<char quad="([-0-9.]+) ([-0-9.]+) [-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)"[^>]* c="([^"]*)"/>)re");
    std::vector<Word> words;
    bool open = false;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), glyph); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[5].str() == " ") {
            open = false;
            continue;
        }
        const ShownRect box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
        if (!open) words.push_back({"", box});
        open = true;
        Word& word = words.back();
        word.text += m[5].str();
        word.box = {std::min(word.box.x0, box.x0), std::min(word.box.y0, box.y0), std::max(word.box.x1, box.x1),
                    std::max(word.box.y1, box.y1)};
    }
    return words;
}

// MuPDF's rendering of page 1 at 72 dpi, one gray byte per pixel.
testing::GrayImage mupdf_render(const TempDir& dir, const fs::path& pdf, const std::string& name) {
    const fs::path out = dir.path() / (name + ".pgm");
    testing::run_command("mutool draw -q -r 72 -c gray -o " + testing::quoted(out) + " " + testing::quoted(pdf) +
                         " 1");
    const std::string pgm = testing::read_file(out);
    testing::GrayImage image;
    std::istringstream header(pgm);
    std::string magic;
    int depth = 0;
    header >> magic >> image.width >> image.height >> depth;
    const auto data = static_cast<std::size_t>(header.tellg()) + 1;
    if (magic != "P5" || pgm.size() < data + static_cast<std::size_t>(image.width) * image.height) return {};
    image.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(data), pgm.end());
    return image;
}

TEST(RedactWhereDrawn, ARegionOverAWordTakesThatWordAlone) {
    for (const MeasureCase& c : measure_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = dir.write("source.pdf", c.pdf);
        auto words_of = [&](const fs::path& pdf) {
            return c.judge == Judge::poppler ? testing::words_on_page(pdf, 1) : mupdf_words(pdf);
        };
        auto render = [&](const fs::path& pdf, const std::string& name) {
            return c.judge == Judge::poppler ? testing::render(dir, pdf, 1, name) : mupdf_render(dir, pdf, name);
        };
        const std::vector<Word> before = words_of(source);
        const auto target = std::ranges::find(before, c.word, &Word::text);
        ASSERT_NE(target, before.end()) << "the fixture does not show " << c.word;
        const ShownRect box = target->box;

        PdfEdits edits;
        edits.redactions.push_back({1, box.x0 / 612, box.y0 / 792, (box.x1 - box.x0) / 612, (box.y1 - box.y0) / 792});
        const fs::path baseline = dir.path() / "baseline.pdf";
        const fs::path output = dir.path() / "redacted.pdf";
        ASSERT_EQ(testing::export_twice(c.pdf, edits, baseline, output), "");
        EXPECT_TRUE(testing::qpdf_check_clean(testing::read_file(output)));

        // Exactly the word is gone; every other word is still where it was.
        const std::vector<Word> after = words_of(output);
        EXPECT_TRUE(std::ranges::none_of(after, [&](const Word& w) { return w.text == c.word; }));
        for (const Word& word : before) {
            if (&word == &*target) continue;
            EXPECT_TRUE(std::ranges::any_of(after, [&](const Word& w) { return same_place(w, word); }))
                << "lost " << word.text;
        }
        EXPECT_EQ(after.size() + 1, before.size());

        // The same picture outside the region, black inside.
        const testing::GrayImage before_image = render(baseline, "before");
        const testing::GrayImage after_image = render(output, "after");
        ASSERT_EQ(before_image.width, 612);
        ASSERT_EQ(before_image.width, after_image.width);
        ASSERT_EQ(before_image.height, after_image.height);
        const testing::RenderChange change = testing::render_change(before_image, after_image, {box});
        EXPECT_EQ(change.changed_outside, 0u);
        EXPECT_EQ(change.not_black_inside, 0u);
    }
}

}  // namespace
}  // namespace sheafmill
