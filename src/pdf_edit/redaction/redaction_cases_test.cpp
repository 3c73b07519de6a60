// Redaction of hand-made pages, one per way a page can carry what a region
// covers, judged by poppler and qpdf: the covered text cannot be extracted
// and its bytes are in no object of the file, the words and bytes outside
// the regions are all still there, and the page renders as before outside
// the regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::hex_digits;
using testing::stream_object;

// The parts of a hand-made file: the catalog (object 1) with the catalog
// entries, the page tree's root (object 2) with its kids and entries, a
// 612 × 792 page (object 3) drawing content (object 5) with the resources
// and the page entries, the Helvetica font /F1 (object 4), and extra
// objects from 6 on.
struct FileParts {
    // The page's content, stored as object 5.
    std::string content;
    // Written after /Resources as given, so a reference such as "6 0 R" works too. An empty string
    // leaves /Resources out of the page, which then inherits from the tree (see
    // node_resources_case).
    std::string resources = "<< /Font << /F1 4 0 R >> >>";  // none when empty
    std::string page_entries;
    // Objects numbered from 6 in list order; each case's references must use those numbers.
    std::vector<std::string> extra;
    // Written inside the catalog after /Pages, as /AcroForm, /StructTreeRoot or /Names entries.
    std::string catalog_entries;
    std::string tree_entries;
    // kids and count go into the root node's /Kids and /Count and must agree: a second page object
    // listed in kids needs count 2, as signature_case sets.
    std::string kids = "3 0 R";
    int count = 1;
};

// Builds the five fixed objects in the order of their numbers and appends extra, so the i-th extra
// entry (from 0) becomes object 6 + i.
std::string tree_pdf(const FileParts& parts) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + parts.catalog_entries + " >>",
        "<< /Type /Pages /Kids [" + parts.kids + "] /Count " + std::to_string(parts.count) + " " +
            parts.tree_entries + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R " +
            (parts.resources.empty() ? "" : "/Resources " + parts.resources) + " " + parts.page_entries + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        stream_object("", parts.content),
    };
    bodies.insert(bodies.end(), parts.extra.begin(), parts.extra.end());
    return testing::raw_pdf(bodies);
}

// A page drawing content with /F1 and the extra resources.
std::string page_pdf(const std::string& content, const std::string& resources = "",
                     const std::vector<std::string>& extra = {}, const std::string& page_entries = "",
                     const std::string& catalog_entries = "") {
    // `resources` follows the /F1 font entry inside the page's resource dictionary. Cases that
    // need more fonts pass a /Font entry of their own, which repeats /F1, so the kept line finds
    // /F1 in either dictionary.
    return tree_pdf({content, "<< /Font << /F1 4 0 R >> " + resources + " >>", page_entries, extra, catalog_entries});
}

// Shown at 12 points from x 72, "SECRET" and its letter reach 72 + 4.8
// points a glyph at most: the regions below are cut around such lines.
struct Region {
    // Page user space, origin at the lower left, y up; every region below has x0 < x1 and y0 < y1.
    double x0, y0, x1, y1;  // user space of the page
};

// Turns a user-space rectangle on the 612 × 792 page 1 into the edit's page number and fractions
// measured from the shown page's top left. For example, over_line {70, 695, 135, 713} gives x
// 70/612 ≈ 0.114, y (792 − 713)/792 ≈ 0.100, w 65/612 ≈ 0.106 and h 18/792 ≈ 0.023.
RegionEdit region_edit(const Region& r) {
    return {1, r.x0 / 612, (792 - r.y1) / 792, (r.x1 - r.x0) / 612, (r.y1 - r.y0) / 792};
}

// A line of covered text at 700 from x 72 and kept words elsewhere.
constexpr Region over_line{70, 695, 135, 713};

struct HandCase {
    // Named in the trace of every failed expectation of the case.
    const char* what;
    std::string pdf;
    // User-space rectangles, each made into an edit by region_edit.
    std::vector<Region> regions;
    std::vector<std::string> covered;       // neither extracted nor anywhere in the expanded file
    std::vector<std::string> kept;          // extracted after as before
    std::vector<std::string> kept_bytes{};  // still in the expanded file
    // The render is compared outside this band around the regions (beyond
    // the two pixels that anti-aliasing may change anyway). A stroke cut
    // where it crosses a region's edge at a slant ends square across itself
    // at the edge: the corner of its ink beyond the edge, up to half its
    // width away, goes with the rest. A curve cut at the edge is drawn on as
    // the exact part of it that stays, which poppler flattens at points of
    // its own: next to the cut a pixel may differ by a few levels.
    double band = 0;
};

// `row` repeated `rows` times, top row first: the sample bytes of an 8-bit gray image as wide as
// `row`.
std::string gray_samples(const std::string& row, int rows) {
    std::string out;
    for (int i = 0; i < rows; ++i) out += row;
    return out;
}

// The bytes as ASCIIHexDecode data: a stream whose words show only when
// decoded.
std::string ascii_hex(const std::string& bytes) { return hex_digits(bytes) + ">"; }

// Twelve columns by four rows of gray, each row the bytes SECRETPIXELS; drawn
// 10 points a column from x 72, the region over_line covers SECRET.
const std::string image_samples = gray_samples("SECRETPIXELS", 4);

// Two words the regions never reach: "Keptline" at 72 600, and "Keptright" moved by 300 100 from
// there to 372 700, level with the covered line but clear of every region over it.
const std::string kept_line = " BT /F1 12 Tf 72 600 Td (Keptline) Tj 300 100 Td (Keptright) Tj ET";

// A bitmap font as TeX tool chains write it (object 6, its glyph
// procedures 7 to 11): the y axis flipped by the font matrix, and a box
// reaching from 9 em below the baseline to 1 em above it, which no glyph
// fills. Each glyph is a bar 0.7 em tall standing on the baseline (drawn
// downwards in the flipped space), its box given by "d1" or, with "d0", not.
std::vector<std::string> flipped_bitmap_font(bool boxed_glyphs) {
    // The font, as object 6: widths for codes 67 to 84, with 600 for C (67), E (69), R, S and T
    // (82 to 84) and 0 in between. The glyph procedures follow as objects 7 to 11, in the order C,
    // E, R, S, T.
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 -0.001 0 0] /FontBBox [0 -1000 1000 9000] "
        "/Resources << >> /Encoding << /Type /Encoding /Differences [67 /C 69 /E 82 /R /S /T] >> /FirstChar 67 "
        "/LastChar 84 /Widths [600 0 600 0 0 0 0 0 0 0 0 0 0 0 0 600 600 600] "
        "/CharProcs << /C 7 0 R /E 8 0 R /R 9 0 R /S 10 0 R /T 11 0 R >> >>"};
    // Glyph i is a bar from x 50 to 550 − 40i thousandths of an em, so C reaches 550 and T 390.
    // With d1 its box runs from 50 −700 to that edge and 0; with d0 only the 600 advance is given.
    for (int glyph = 0; glyph < 5; ++glyph) {
        // Each glyph a little narrower than the one before, so that they
        // differ on the render.
        const std::string right = std::to_string(550 - 40 * glyph);
        const std::string width = std::to_string(500 - 40 * glyph);
        const std::string start = boxed_glyphs ? "600 0 50 -700 " + right + " 0 d1" : "600 0 d0";
        objects.push_back(stream_object("", start + " 50 -700 " + width + " 700 re f"));
    }
    return objects;
}

// A line of the bitmap font under the region, another word of it beside.
HandCase bitmap_font_case(const char* what, bool boxed_glyphs) {
    // SECRET lies under over_line from 72; after 200 0 Td, CREST starts at 272, outside it.
    return {what,
            page_pdf("BT /T3 12 Tf 72 700 Td (SECRET) Tj 200 0 Td (CREST) Tj ET" + kept_line,
                     "/Font << /F1 4 0 R /T3 6 0 R >>", flipped_bitmap_font(boxed_glyphs)),
            {over_line},
            {"SECRET"},
            {"Keptline", "Keptright", "CREST"}};
}

std::vector<HandCase> hand_cases() {
    // The objects of the vertical writing case, 6 to 8: a Type0 font with Identity-V encoding, its
    // CIDFont, and a ToUnicode map for codes 1 to 10.
    const std::string vertical_font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V /DescendantFonts [7 0 R] "
        "/ToUnicode 8 0 R >>";
    const std::string cid_font =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /DW 1000 /CIDToGIDMap /Identity >>";
    const std::string to_unicode = stream_object(
        "",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "10 beginbfchar <0001> <0053> <0002> <0045> <0003> <0043> <0004> <0052> <0005> <0054> <0006> <0051>\n"
        "<0007> <004B> <0008> <0050> <0009> <0056> <000A> <0058> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end");
    // Each case lists, in order: what it shows, the file, its regions, the covered words, the kept
    // words, the kept bytes and the band; the trailing fields may be left out. In "a word running
    // off the page", the region ends at the page's right edge at 612 while "Z" lies wholly beyond
    // it, so the string "(Z)" must stay in the file although no reader shows it.
    return {
        {"text in a form XObject",
         page_pdf("/Fm0 Do" + kept_line, "/XObject << /Fm0 6 0 R >>",
                  {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
                                 ">> >>",
                                 "BT /F1 12 Tf 72 700 Td (SECRETA) Tj 200 0 Td (Keptform) Tj ET")}),
         {over_line},
         {"SECRETA"},
         {"Keptline", "Keptright", "Keptform"}},
        {"text in a nested form XObject, each drawn with its own matrix",
         page_pdf("q 1 0 0 1 0 -100 cm /Fm0 Do Q" + kept_line, "/XObject << /Fm0 6 0 R >>",
                  {stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 992] /Resources << /XObject << /Fm1 7 0 "
                                 "R >> >>",
                                 "/Fm1 Do"),
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 1200] /Matrix [1 0 0 1 0 -100] "
                                 "/Resources << /Font << /F1 4 0 R >> >>",
                                 "BT /F1 12 Tf 72 900 Td (SECRETB) Tj 200 0 Td (Keptnested) Tj ET")}),
         {over_line},
         {"SECRETB"},
         {"Keptline", "Keptright", "Keptnested"}},
        {"text raised into the region by its rise",
         page_pdf("BT /F1 12 Tf 72 640 Td 60 Ts (SECRETC) Tj 0 Ts 200 0 Td (Keptrise) Tj ET" + kept_line),
         {over_line},
         {"SECRETC"},
         {"Keptline", "Keptright", "Keptrise"}},
        {"letter-spaced text under a region tight around its ink",
         page_pdf("BT /F1 12 Tf 12 Tc 72 700 Td (SECRETD) Tj 0 Tc ET" + kept_line),
         {{70, 695, 202, 713}},
         {"SECRETD", "S E C R E T D"},
         {"Keptline", "Keptright"}},
        {"vertical writing",
         page_pdf("BT /F2 12 Tf 300 700 Td [<000100020003000400020005> 3000 <000700020008000500090002000A>] TJ ET" +
                      kept_line,
                  "/Font << /F1 4 0 R /F2 6 0 R >>", {vertical_font, cid_font, to_unicode}),
         {{290, 626, 310, 702}},
         {"<000100020003000400020005>", "SECRET"},  // qpdf writes hexadecimal strings in lower case
         {"Keptline", "Keptright"},
         {"<000700020008000500090002000a>"}},
        {"text shown after ET with the text matrix it left",
         page_pdf("BT /F1 12 Tf 72 700 Td ET (SECRETE) Tj" + kept_line),
         {over_line},
         {"SECRETE"},
         {"Keptline", "Keptright"}},
        {"replacement text in a named property list",
         page_pdf("/Span /MC0 BDC BT /F1 12 Tf 72 700 Td (SECRETF) Tj ET EMC" + kept_line,
                  "/Properties << /MC0 << /ActualText (HIDDENACTUAL) /Alt (HIDDENALT) /Lang (en) >> >>"),
         {over_line},
         {"SECRETF", "HIDDENACTUAL", "HIDDENALT"},
         {"Keptline", "Keptright"}},
        {"the covered part of an image XObject",
         page_pdf("q 120 0 0 40 72 680 cm /Im0 Do Q" + kept_line, "/XObject << /Im0 6 0 R >>",
                  {stream_object("/Type /XObject /Subtype /Image /Width 12 /Height 4 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 image_samples)}),
         {{70, 670, 132, 730}},
         {"SECRET"},
         {"Keptline", "Keptright"},
         {"PIXELS"}},
        {"the covered part of an inline image",
         page_pdf("q 120 0 0 40 72 680 cm BI /W 12 /H 4 /BPC 8 /CS /G ID " + image_samples + " EI Q" + kept_line),
         {{70, 670, 132, 730}},
         {"SECRET"},
         {"Keptline", "Keptright"}},
        // Pixels 306 × 198 points: the region lies inside one of them, which
        // keeps its grey; the fill covers its part under the region.
        {"a 2 x 2 image stretched over the top half of the page",
         page_pdf("q 612 0 0 396 0 396 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (SECRET) Tj ET" + kept_line,
                  "/XObject << /Im0 6 0 R >>",
                  {stream_object("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 "\xc0\xd0\xe0\xf0")}),
         {over_line},
         {"SECRET"},
         {"Keptline", "Keptright"}},
        {"a slide's one-pixel background under a half-transparent overlay",
         page_pdf("q 612 0 0 792 0 0 cm /Bg Do Q q /Half gs 0 0 1 rg 0 0 612 792 re f Q "
                  "BT /F1 12 Tf 72 700 Td (SECRET) Tj ET" + kept_line,
                  "/XObject << /Bg 6 0 R >> /ExtGState << /Half << /ca 0.5 >> >>",
                  {stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8",
                                 "\xff\xe0\x80")}),
         {over_line},
         {"SECRET"},
         {"Keptline", "Keptright"}},
        // The covered "řeřicha" measures 2 x 111 thousandths of 24 points
        // narrower in the font's own widths than at 500 a letter: the word
        // after it shows where it was only when the scrub measures the
        // letters as the font does.
        {"a Czech word in bold Helvetica reached through Differences",
         page_pdf("BT /F2 24 Tf 72 700 Td (SECRET \x80" "e\x80" "i\x82" "ha \x81\x83 Keptafter) Tj ET" + kept_line,
                  "/Font << /F1 4 0 R /F2 6 0 R >>",
                  {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /BaseEncoding "
                   "/WinAnsiEncoding /Differences [128 /rcaron /ecaron /ccaron /scaron] >> >>"}),
         {{70, 690, 258, 725}},
         {"SECRET"},
         {"Keptline", "Keptright", "Keptafter"}},
        // The covered lower-case letters lie past LastChar: each measures
        // 750 by the descriptor, not 500.
        {"a TrueType font whose widths stop before the covered letters",
         page_pdf("BT /F2 12 Tf 72 700 Td (SECRETword Keptafter) Tj ET" + kept_line,
                  "/Font << /F1 4 0 R /F2 6 0 R >>",
                  {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FirstChar 32 "
                   "/LastChar 90 /Widths [" + [] {
                       // Invoked at once: 59 widths of 600, one for each code from FirstChar 32 to
                       // LastChar 90. The covered lower-case letters, whose codes lie above 90,
                       // fall back to the descriptor's /MissingWidth of 750.
                       std::string widths;
                       for (int code = 32; code <= 90; ++code) widths += " 600";
                       return widths;
                   }() + "] /FontDescriptor 7 0 R >>",
                   "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] "
                   "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /MissingWidth 750 >>"}),
         {{70, 690, 145, 713}},
         {"SECRETword"},
         {"Keptline", "Keptright", "Keptafter"}},
        {"a picture and text in a soft mask's group",
         page_pdf("q /GS1 gs 0 g 72 680 120 40 re f Q" + kept_line,
                  "/ExtGState << /GS1 << /SMask << /S /Luminosity /G 6 0 R >> >> >>",
                  {stream_object("/Type /XObject /Subtype /Form /Group << /S /Transparency /CS /DeviceGray >> "
                                 "/BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> /XObject << /Im0 7 0 R >> "
                                 ">>",
                                 "q 120 0 0 40 72 680 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (SECRETL) Tj ET"),
                   stream_object("/Type /XObject /Subtype /Image /Width 12 /Height 4 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 image_samples)}),
         {{70, 670, 132, 730}},
         {"SECRETL", "SECRET"},
         {"Keptline", "Keptright"},
         {"PIXELS"}},
        {"replacement text around a blacked-out image and a scrubbed form",
         page_pdf("/Figure <</Alt (HIDDENFIGURE)>> BDC q 120 0 0 40 72 680 cm /Im0 Do Q EMC "
                  "/Span /MC0 BDC /Fm0 Do EMC" + kept_line,
                  "/XObject << /Im0 6 0 R /Fm0 7 0 R >> /Properties << /MC0 << /ActualText (HIDDENFORM) >> >>",
                  {stream_object("/Type /XObject /Subtype /Image /Width 12 /Height 4 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 image_samples),
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
                                 ">> >>",
                                 "BT /F1 12 Tf 72 690 Td (SECRETM) Tj ET")}),
         {{70, 670, 132, 730}},
         {"HIDDENFIGURE", "HIDDENFORM", "SECRETM", "SECRET"},
         {"Keptline", "Keptright"},
         {"PIXELS"}},
        {"the texts of an annotation and its popup",
         page_pdf("" + kept_line, "",
                  {"<< /Type /Annot /Subtype /Text /Rect [80 700 100 712] /Contents (SECRETG) /RC "
                   "(<p>SECRETH</p>) /Popup 7 0 R >>",
                   "<< /Type /Annot /Subtype /Popup /Rect [300 300 400 400] /Parent 6 0 R /Contents (SECRETI) "
                   "/RC (<p>SECRETJ</p>) >>"},
                  "/Annots [6 0 R 7 0 R]"),
         {{70, 680, 135, 716}},  // with the icon that readers draw for the note
         {"SECRETG", "SECRETH", "SECRETI", "SECRETJ"},
         {"Keptline", "Keptright"}},
        {"a field's value in the parent field, all of whose widgets are covered",
         page_pdf("" + kept_line, "",
                  {"<< /FT /Tx /T (covered) /V (SECRETK) /Kids [7 0 R 8 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [75 698 100 708] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [105 698 130 708] >>",
                   "<< /FT /Tx /T (shown) /V (Keptvalue) /Kids [10 0 R 11 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [80 700 90 705] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [400 400 450 420] >>",
                   "<< /Fields [6 0 R 9 0 R] >>"},
                  "/Annots [7 0 R 8 0 R 10 0 R 11 0 R]", "/AcroForm 12 0 R"),
         {over_line},
         {"SECRETK"},
         {"Keptline", "Keptright"},
         {"Keptvalue"}},
        {"a link's address",
         page_pdf("" + kept_line, "",
                  {"<< /Type /Annot /Subtype /Link /Rect [80 700 100 712] /A 7 0 R /PA 7 0 R >>",
                   "<< /S /URI /URI (https://example.com/SECRETL) >>"},
                  "/Annots [6 0 R]"),
         {over_line},
         {"SECRETL"},
         {"Keptline", "Keptright"}},
        {"every value entry of covered fields, and the form's XFA data",
         page_pdf("" + kept_line, "",
                  {"<< /FT /Ch /T (choice) /Opt [(SECRETOPTION) (SECRETOTHER)] /V (SECRETM) /DV (SECRETM) /I [1] "
                   "/TU (SECRETN) /Kids [7 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [75 698 100 708] /MK << /CA (SECRETO) "
                   "/RC (SECRETO) /AC (SECRETO) /BG [1 1 1] >> >>",
                   "<< /FT /Btn /T (check) /V /SECRETP /DV /SECRETP /Kids [9 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [105 698 130 708] /AS /SECRETP >>",
                   "<< /FT /Tx /T (rich) /V (SECRETQ) /RV (<p>SECRETQ</p>) /Type /Annot /Subtype /Widget "
                   "/Rect [80 700 90 705] >>",
                   "<< /Fields [6 0 R 8 0 R 10 0 R] /XFA [(datasets) 12 0 R] >>",
                   stream_object("", "<xfa:datasets><rich>SECRETR</rich></xfa:datasets>")},
                  "/Annots [7 0 R 9 0 R 10 0 R]", "/AcroForm 11 0 R"),
         {over_line},
         {"SECRETM", "SECRETN", "SECRETO", "SECRETP", "SECRETQ", "SECRETR", "SECRETOPTION", "SECRETOTHER"},
         {"Keptline", "Keptright"}},
        {"the note that a covered popup shows",
         page_pdf("" + kept_line, "",
                  {"<< /Type /Annot /Subtype /Square /Rect [400 400 450 450] /Contents (SECRETS) /RC "
                   "(<p>SECRETS</p>) /Popup 7 0 R >>",
                   "<< /Type /Annot /Subtype /Popup /Rect [80 700 100 712] /Parent 6 0 R >>"},
                  "/Annots [6 0 R 7 0 R]"),
         {over_line},
         {"SECRETS"},
         {"Keptline", "Keptright"}},
        {"the replacement texts and associated files of the structure elements of removed content",
         page_pdf("/Formula <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (SECRETV) Tj ET EMC /P <</MCID 1>> BDC" +
                      kept_line + " EMC /Fm0 Do",
                  "/XObject << /Fm0 13 0 R >>",
                  {"<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R] /ParentTree 7 0 R >>",
                   "<< /Nums [0 [8 0 R 9 0 R] 1 [10 0 R]] >>",
                   "<< /Type /StructElem /S /Formula /P 6 0 R /Pg 3 0 R /K 0 /Alt (SECRETW) /ActualText (SECRETX) "
                   "/E (SECRETY) /AF [11 0 R] >>",
                   "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 1 /Alt (Keptalt) >>",
                   "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K << /Type /MCR /MCID 0 /Stm 13 0 R >> "
                   "/Alt (SECRETFMALT) >>",
                   "<< /Type /Filespec /F (eq.xml) /AFRelationship /Source /EF << /F 12 0 R >> >>",
                   stream_object("/Type /EmbeddedFile", "<math>SECRETZ</math>"),
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /StructParents 1 /Resources "
                                 "<< /Font << /F1 4 0 R >> >>",
                                 "/Figure <</MCID 0>> BDC BT /F1 12 Tf 72 698 Td (SECRETF) Tj ET EMC")},
                  "/StructParents 0", "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >>"),
         {over_line},
         {"SECRETV", "SECRETW", "SECRETX", "SECRETY", "SECRETZ", "SECRETF"},
         {"Keptline", "Keptright"},
         {"Keptalt"}},
        {"the titles of a covered heading's element and of the section above it",
         page_pdf("/H1 <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (SECRETHEAD) Tj ET EMC /P <</MCID 1>> BDC" +
                      kept_line + " EMC",
                  "",
                  {"<< /Type /StructTreeRoot /K [7 0 R 10 0 R] /ParentTree 9 0 R >>",
                   "<< /Type /StructElem /S /Sect /P 6 0 R /T (SECRETSECTION) /K [8 0 R] >>",
                   "<< /Type /StructElem /S /H1 /P 7 0 R /Pg 3 0 R /K 0 /T (SECRETTITLE) >>",
                   "<< /Nums [0 [8 0 R 11 0 R]] >>",
                   "<< /Type /StructElem /S /Sect /P 6 0 R /T (Keptsection) /K [11 0 R] >>",
                   "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K 1 /T (Keptparagraph) >>"},
                  "/StructParents 0", "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >>"),
         {{60, 680, 200, 725}},
         {"SECRETHEAD", "SECRETSECTION", "SECRETTITLE"},
         {"Keptline", "Keptright"},
         {"Keptsection", "Keptparagraph"}},
        {"the MathML of a covered equation, named by its element, the embedded files and the page and catalog",
         page_pdf("/Formula <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (SECRETEQ) Tj ET EMC /Formula <</MCID 1>> BDC BT "
                  "/F1 12 Tf 72 500 Td (Keptequation) Tj ET EMC" +
                      kept_line,
                  "",
                  {"<< /Type /StructTreeRoot /K [7 0 R 8 0 R] /ParentTree 9 0 R >>",
                   "<< /Type /StructElem /S /Formula /P 6 0 R /Pg 3 0 R /K 0 /AF [10 0 R] >>",
                   "<< /Type /StructElem /S /Formula /P 6 0 R /Pg 3 0 R /K 1 /AF [12 0 R] >>",
                   "<< /Nums [0 [7 0 R 8 0 R]] >>",
                   "<< /Type /Filespec /F (eq1.mml) /UF (eq1.mml) /AFRelationship /Supplement /EF << /F 11 0 R /UF "
                   "11 0 R >> >>",
                   stream_object("/Type /EmbeddedFile /Subtype /application#2Fmathml+xml /Filter /ASCIIHexDecode",
                                 ascii_hex("<math><mi>SECRETMATH</mi></math>")),
                   "<< /Type /Filespec /F (eq2.mml) /UF (eq2.mml) /AFRelationship /Supplement /EF << /F 16 0 R >> >>",
                   "<< /Kids [14 0 R 15 0 R] >>",
                   "<< /Limits [(eq1.mml) (eq1.mml)] /Names [(eq1.mml) 10 0 R] >>",
                   "<< /Limits [(eq2.mml) (eq2.mml)] /Names [(eq2.mml) 12 0 R] >>",
                   stream_object("/Type /EmbeddedFile /Filter /ASCIIHexDecode",
                                 ascii_hex("<math><mi>Keptmath</mi></math>"))},
                  "/StructParents 0 /AF [10 0 R 12 0 R]",
                  "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Names << /EmbeddedFiles 13 0 R >> "
                  "/AF [10 0 R 12 0 R]"),
         {{60, 680, 250, 725}},
         {"SECRETEQ", "SECRETMATH", "eq1.mml"},
         {"Keptline", "Keptright", "Keptequation"},
         {"Keptmath", "eq2.mml"}},
        {"the MathML of a covered equation that an element whose content is not covered names too",
         page_pdf("/Formula <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (SECRETEQ) Tj ET EMC" + kept_line, "",
                  {"<< /Type /StructTreeRoot /K [7 0 R 8 0 R] /ParentTree 9 0 R >>",
                   "<< /Type /StructElem /S /Formula /P 6 0 R /Pg 3 0 R /K 0 /AF [10 0 R] >>",
                   "<< /Type /StructElem /S /Formula /P 6 0 R /K [] /AF [10 0 R] >>",
                   "<< /Nums [0 [7 0 R]] >>",
                   "<< /Type /Filespec /F (eq1.mml) /EF << /F 11 0 R >> >>",
                   stream_object("/Type /EmbeddedFile", "<math><mi>Sharedmath</mi></math>")},
                  "/StructParents 0 /AF [10 0 R]",
                  "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Names << /EmbeddedFiles << /Names "
                  "[(Sharedkey) 10 0 R] >> >>"),
         {{60, 680, 250, 725}},
         {"SECRETEQ"},
         {"Keptline", "Keptright"},
         {"Sharedmath", "Sharedkey"}},
        {"the macOS viewer's private copy of a covered annotation, with its texts and appearance",
         page_pdf("" + kept_line, "",
                  {"<< /Type /Annot /Subtype /FreeText /Rect [80 690 180 712] /Contents (SECRETNOTE) /DA (/Helv 12 "
                   "Tf 0 g) /AP << /N 7 0 R >> /AAPL:AKExtras << /AAPL:AKAnnotationObject 8 0 R "
                   "/AAPL:AKPDFAnnotationDictionary << /Type /Annot /Subtype /FreeText /Rect [80 690 180 712] "
                   "/Contents (SECRETCOPY) /AP << /N 9 0 R >> >> >> >>",
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 22] /Resources << /Font << /F1 4 0 R "
                                 ">> >>",
                                 "BT /F1 12 Tf 4 6 Td (SECRETAP) Tj ET"),
                   stream_object("", "bplist00 SECRETARCHIVE"),
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 22] /Resources << /Font << /F1 4 0 R "
                                 ">> >>",
                                 "BT /F1 12 Tf 4 6 Td (SECRETCOPYAP) Tj ET"),
                   "<< /Type /Annot /Subtype /Text /Rect [400 300 420 320] /Contents (Keptnote) /AAPL:AKExtras "
                   "<< /AAPL:AKPDFAnnotationDictionary << /Contents (Keptcopy) >> >> >>"},
                  "/Annots [6 0 R 10 0 R]"),
         {{60, 680, 250, 725}},
         {"SECRETNOTE", "SECRETCOPY", "SECRETAP", "SECRETARCHIVE", "AAPL:AKAnnotationObject"},
         {"Keptline", "Keptright"},
         {"Keptnote", "Keptcopy"}},
        bitmap_font_case("a Type3 bitmap font with a flipped matrix and a box ten em tall, its glyphs giving "
                         "their boxes",
                         true),
        bitmap_font_case("a Type3 bitmap font with a flipped matrix and a box ten em tall, its glyphs giving no "
                         "boxes",
                         false),
        // S to H reach 560 to 617.3, Z 624.7: H straddles the page's right
        // edge, its centre off the page; Z lies wholly off it.
        {"a word running off the page",
         page_pdf("BT /F1 12 Tf 560 700 Td (SECRETHZ) Tj ET" + kept_line),
         {{540, 690, 612, 715}},
         {"SECRETH", "HZ"},
         {"Keptline", "Keptright"},
         {"(Z)"}},
        {"a filled square under a region, another beside it",
         page_pdf("0.2 0.4 0.6 rg 80 698 30 10 re f 300 400 30 10 re f 0 g" + kept_line),
         {over_line},
         {"80 698 30 10 re"},
         {"Keptline", "Keptright"},
         {"300 400 30 10 re"}},
        {"a stroke drawn under a region, as a signature is",
         page_pdf("q 1.5 w 0 0 1 RG 75 700 m 90 710 100 696 120 709 c 125 711 l S Q" + kept_line),
         {over_line},
         {"90 710 100 696 120 709 c", "125 711 l"},
         {"Keptline", "Keptright"}},
        // An O as outlines set it, an outer and an inner circle filled by
        // the even-odd rule, its left half under the region.
        {"a letter-shaped outline across the region's edge",
         page_pdf("q 0.1 0.5 0.1 rg 127 704 m 127 708.418 130.582 712 135 712 c 139.418 712 143 708.418 143 704 c "
                  "143 699.582 139.418 696 135 696 c 130.582 696 127 699.582 127 704 c h 130 704 m 130 706.762 "
                  "132.238 709 135 709 c 137.762 709 140 706.762 140 704 c 140 701.238 137.762 699 135 699 c "
                  "132.238 699 130 701.238 130 704 c h f* Q" +
                  kept_line),
         {over_line},
         {"127 708.418 130.582 712 135 712 c", "132.238 709 135 709 c"},
         {"Keptline", "Keptright"}},
        // The same O further right: the region's edge cuts its curves.
        {"a letter-shaped outline whose curves the region's edge cuts",
         page_pdf("q 0.1 0.5 0.1 rg 130 704 m 130 708.418 133.582 712 138 712 c 142.418 712 146 708.418 146 704 c "
                  "146 699.582 142.418 696 138 696 c 133.582 696 130 699.582 130 704 c h 133 704 m 133 706.762 "
                  "135.238 709 138 709 c 140.762 709 143 706.762 143 704 c 143 701.238 140.762 699 138 699 c "
                  "135.238 699 133 701.238 133 704 c h f* Q" +
                  kept_line),
         {over_line},
         {"130 708.418 133.582 712 138 712 c", "135.238 709 138 709 c"},
         {"Keptline", "Keptright"},
         {},
         1},
        {"a thick line crossing the region's edge at a slant",
         page_pdf("q 4 w 0 0 1 RG 40 690 m 100.25 708 l 250.5 650 l S Q" + kept_line),
         {over_line},
         {"100.25 708 l"},
         {"Keptline", "Keptright"},
         {"250.5 650 l"},
         2},
        {"a dashed line across the region",
         page_pdf("q 2 w 0 0 1 RG [7 3] 2 d 40 704 m 250 704 l S Q" + kept_line),
         {over_line},
         {"40 704 m 250 704 l"},
         {"Keptline", "Keptright"}},
        {"a filled and stroked rectangle across the region's edge",
         page_pdf("q 1 0 0 rg 0 0 1 RG 3 w 100 699 80 10 re B Q" + kept_line),
         {over_line},
         {"100 699 80 10 re"},
         {"Keptline", "Keptright"}},
        {"a tagged figure drawn as a path, with its replacement text",
         page_pdf("/Figure <</MCID 0>> BDC 0.5 g 80 698 m 120 698 l 100 711 l h f EMC /P <</MCID 1>> BDC" +
                      kept_line + " EMC",
                  "",
                  {"<< /Type /StructTreeRoot /K [8 0 R 9 0 R] /ParentTree 7 0 R >>",
                   "<< /Nums [0 [8 0 R 9 0 R]] >>",
                   "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K 0 /Alt (SECRETFIGALT) >>",
                   "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 1 /Alt (Keptalt) >>"},
                  "/StructParents 0", "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >>"),
         {over_line},
         {"SECRETFIGALT", "100 711 l"},
         {"Keptline", "Keptright"},
         {"Keptalt"}},
        {"a shading painted under a region",
         page_pdf("q 60 620 200 120 re W n /Sh0 sh Q" + kept_line,
                  "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 260 0] /Function << "
                  "/FunctionType 2 /Domain [0 1] /C0 [1 0.8 0.2] /C1 [0.2 0.4 1] /N 1 >> >> >>"),
         {over_line},
         {},
         {"Keptline", "Keptright"}},
        {"the page's thumbnail and the authoring program's private copy of it",
         page_pdf("" + kept_line, "",
                  {stream_object("/Width 12 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "SECRETTHUMB!"),
                   "<< /Designer << /LastModified (D:2020) /Private (SECRETU) >> >>"},
                  "/Thumb 6 0 R /PieceInfo 7 0 R"),
         {over_line},
         {"SECRETTHUMB", "SECRETU"},
         {"Keptline", "Keptright"}},
    };
}

// True when the point lies on any region grown by `margin` on every side; a negative margin
// shrinks it, so over_line with −1 becomes 71 to 134 by 696 to 712.
bool near_region(const std::vector<Region>& regions, double x, double y, double margin) {
    return std::ranges::any_of(regions, [&](const Region& r) {
        return r.x0 - margin <= x && x <= r.x1 + margin && r.y0 - margin <= y && y <= r.y1 + margin;
    });
}

// For each hand-made case, exports the file twice, as baseline and as redacted output, with the
// case's regions. It then checks the written file with qpdf, the source fixture, the text and
// bytes of the output, the paths and words on its page, and its render against the baseline's.
TEST(RedactHandMadePages, NothingCoveredSurvivesAndNothingElseChanges) {
    for (const HandCase& c : hand_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = dir.write("source.pdf", c.pdf);
        const fs::path baseline = dir.path() / "baseline.pdf";
        const fs::path output = dir.path() / "redacted.pdf";
        PdfEdits edits;
        for (const Region& r : c.regions) edits.redactions.push_back(region_edit(r));
        // An empty string is taken as a successful export of both files.
        ASSERT_EQ(testing::export_twice(c.pdf, edits, baseline, output), "");
        const std::string written = testing::read_file(output);
        EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;

        // The fixture shows what it should before the export.
        const std::string text_before = testing::without_blanks(testing::page_text(source, 1));
        const std::string expanded_before = testing::expanded(source);
        // At least one covered word must be in the source's text or in its expanded bytes, with
        // blanks removed from the text side, so that "S E C R E T D" matches SECRETD. The shading
        // case covers no word and passes this check empty.
        EXPECT_TRUE(c.covered.empty() || std::ranges::any_of(c.covered, [&](const std::string& w) {
            return testing::contains(text_before, testing::without_blanks(w)) || testing::contains(expanded_before, w);
        }));

        const std::string text = testing::without_blanks(testing::page_text(output, 1));
        const std::string expanded_after = testing::expanded(output);
        // A covered word must leave both the extracted text and every object of the expanded file.
        for (const std::string& word : c.covered) {
            EXPECT_FALSE(testing::contains(text, testing::without_blanks(word))) << word << " in " << text;
            EXPECT_EQ(testing::occurrences(expanded_after, word), 0u) << word;
        }
        // Each kept word must have been extracted from the source too, so that finding it after
        // the export means something.
        for (const std::string& word : c.kept) {
            EXPECT_TRUE(testing::contains(text_before, word)) << word;
            EXPECT_TRUE(testing::contains(text, word)) << word << " missing from " << text;
        }
        // Bytes kept outside the regions, such as the uncovered PIXELS columns, must still appear
        // at least once in the expanded output.
        for (const std::string& bytes : c.kept_bytes) {
            EXPECT_GT(testing::occurrences(expanded_after, bytes), 0u) << bytes;
        }

        // No line art inside the regions, and every word outside them where it was.
        std::vector<testing::ShownRect> shown;
        // The regions in the top-left coordinates that the traced points and words use; over_line
        // becomes y 79 to 97.
        for (const Region& r : c.regions) shown.push_back({r.x0, 792 - r.y1, r.x1, 792 - r.y0});
        const testing::TracedPaths drawn = testing::traced_paths(output, 1);
        // A path point inside a region means line art under it survived the scrub.
        for (const testing::ShownPoint& p : testing::points_inside(drawn.points, shown)) {
            ADD_FAILURE() << "a path point at " << p.x << " " << p.y << " (shown) inside a region";
        }
        const std::vector<testing::Word> words_after = testing::words_on_page(output, 1);
        // Baseline words that meet a region are skipped; every other word must be found at the
        // same place after the export.
        for (const testing::Word& word : testing::words_on_page(baseline, 1)) {
            if (std::ranges::any_of(shown, [&](const testing::ShownRect& r) { return testing::intersects(r, word.box); }))
                continue;
            EXPECT_TRUE(std::ranges::any_of(words_after, [&](const testing::Word& w) { return testing::same_place(w, word); }))
                << word.text << " at " << word.box.x0 << " " << word.box.y0;
        }

        // The same picture outside the regions, black inside.
        const testing::GrayImage before_image = testing::render(dir, baseline, 1, "before");
        const testing::GrayImage after_image = testing::render(dir, output, 1, "after");
        // Renders are expected at 612 × 792 pixels, one per point, so pixel (x, y) has its centre
        // at user space (x + 0.5, 792 − y − 0.5), row 0 at 791.5.
        ASSERT_EQ(before_image.width, 612);
        ASSERT_EQ(after_image.width, 612);
        ASSERT_EQ(after_image.height, 792);
        std::size_t changed = 0, not_black = 0;
        for (int y = 0; y < 792; ++y) {
            for (int x = 0; x < 612; ++x) {
                const double ux = x + 0.5, uy = 792 - (y + 0.5);
                // Pixels well inside a region (shrunk by 1) must be black within 8 levels, and
                // pixels beyond 2 + band of every region must not change. The ring in between is
                // not checked: for the thick slanted line, band 2 leaves 4 points unchecked around
                // the region.
                if (near_region(c.regions, ux, uy, -1)) {
                    if (after_image.at(x, y) > 8) ++not_black;
                } else if (!near_region(c.regions, ux, uy, 2 + c.band) &&
                           before_image.at(x, y) != after_image.at(x, y)) {
                    ++changed;
                }
            }
        }
        // Counted over the whole page, so a single stray pixel fails the case.
        EXPECT_EQ(changed, 0u);
        EXPECT_EQ(not_black, 0u);
    }
}

// Copies of what a page shows that a file keeps beside the page's content:
// blacking out page 1 whole leaves none of them in the file, and a region
// over the corner word alone keeps every one.
struct CopyCase {
    // Named in the trace of both the whole-page and the corner runs.
    const char* what;
    std::string pdf;
    std::vector<std::string> shown;      // of page 1, outside the corner region
    std::vector<std::string> in_part{};  // under the corner region
    std::vector<std::string> kept{};     // of the other pages
};

// The region over all of page 1's 612 × 792 media box.
constexpr Region whole_page{0, 0, 612, 792};
// Fits around corner_word, drawn from 72 100, and nothing else on page 1.
constexpr Region corner{70, 95, 160, 113};
// Appended to a case's page content, or drawn inside its form; under corner, it is the in_part
// word of every case.
const std::string corner_word = " BT /F1 12 Tf 72 100 Td (Cornerword) Tj ET";

// A text string as UTF-16, big-endian with its byte order mark, written in
// hexadecimal.
std::string utf16_string(const std::string& ascii) {
    // Each ASCII character becomes two bytes, a zero then itself, after the FE FF mark; "AB"
    // becomes the bytes FE FF 00 41 00 42, written in hexadecimal between angle brackets.
    std::string bytes = "\xFE\xFF";
    for (char c : ascii) bytes += std::string{'\0', c};
    return "<" + hex_digits(bytes) + ">";
}

// A form XObject drawing content with /F1.
std::string text_form(const std::string& content) {
    // A full-page form whose resources give /F1 as object 4, the page's Helvetica.
    return stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>",
                         content);
}

// A signature's encoded value as a DER sequence of the certificates it
// carries, and the zero bytes that fill the rest of its reserved space.
std::string signature_value(const std::string& certificates) {
    // 0x30 is DER's SEQUENCE tag, and 0x82 says two length bytes follow, big-endian, so the length
    // is held whole only below 65 536 bytes of certificates; the certificates here are a few dozen
    // bytes.
    const std::size_t n = certificates.size();
    return std::string{'\x30', '\x82', static_cast<char>(n >> 8), static_cast<char>(n & 255)} + certificates;
}

// The SHA-1 digest of the bytes, 20 of them, written through hex_digits; the VRI keys of
// signature_case are made with it.
std::string upper_hex_sha1(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr);
    return hex_digits(std::string(reinterpret_cast<const char*>(digest), size));
}

// Two signatures, the covered one on page 1 and one on page 2, with
// validation data: each signature's certificate, and the authority's,
// which both carry. The covered one's "VRI" key is the digest of its value
// without padding, the other's of its value as stored.
CopyCase signature_case() {
    // Objects 6 to 15 in order: the covered widget and its signature, the three certificate
    // streams (signer 8, authority 9, witness 10), page 2's widget and its signature, the DSS,
    // page 2 and its content.
    const std::string signer = "CERT CN=SECRETSIGNER O=SECRETORG E=secretmail@example.com";
    const std::string authority = "CERT CN=Keptauthority";
    const std::string witness = "CERT CN=Keptsigner";
    // Fills the reserved space after the covered value. The other value already ends in its
    // padding when it is hashed.
    const std::string padding(32, '\0');
    const std::string covered_value = signature_value(signer + authority);
    const std::string other_value = signature_value(witness + authority) + padding;
    // The covered key is hashed over the value alone, though /Contents stores it with padding, so
    // matching it needs the padding stripped; the other key matches the stored bytes as they are.
    const std::string covered_key = upper_hex_sha1(covered_value);
    const std::string other_key = upper_hex_sha1(other_value);
    // The corner word is the page content. Page 1's widget lies at 72 600 to 200 650, outside
    // corner, so the signer's words are shown unless the whole page is blacked out.
    FileParts parts{corner_word};
    parts.page_entries = "/Annots [6 0 R]";
    parts.kids = "3 0 R 14 0 R";
    parts.count = 2;
    // The fields list both widgets, /DSS is object 13, and /Perms names the covered signature.
    parts.catalog_entries = "/AcroForm << /Fields [6 0 R 11 0 R] /SigFlags 3 >> /DSS 13 0 R /Perms << /DocMDP 7 0 R >>";
    parts.extra = {
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signer) /V 7 0 R /Rect [72 600 200 650] /P 3 0 R /F 4 >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (SECRETSIGNERNAME) /Contents <" +
            hex_digits(covered_value + padding) + "> >>",
        stream_object("", signer),
        stream_object("", authority),
        stream_object("", witness),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (witness) /V 12 0 R /Rect [72 600 200 650] /P 14 0 R /F 4 >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <" + hex_digits(other_value) +
            "> >>",
        "<< /Certs [8 0 R 9 0 R 10 0 R] /VRI << /" + covered_key + " << /Cert [8 0 R 9 0 R] >> /" + other_key +
            " << /Cert [10 0 R 9 0 R] >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 15 0 R /Resources << /Font << /F1 4 0 R >> "
        ">> /Annots [11 0 R] >>",
        stream_object("", "BT /F1 12 Tf 72 700 Td (Pagetwo) Tj ET"),
    };
    // The authority's certificate and the other key stay in every run, since page 2's signature
    // still names them.
    return {"the certificate of a covered signature in the validation data, beside another signature's",
            tree_pdf(parts),
            {"SECRETSIGNER", "SECRETORG", "secretmail@example.com", "SECRETSIGNERNAME", covered_key},
            {"Cornerword"},
            {"Keptsigner", "Keptauthority", other_key, "Pagetwo"}};
}

// A form XObject that the page draws from the page-tree node's resources,
// the page's own being the node's (`shared`) or none (inherited).
CopyCase node_resources_case(const char* what, bool shared) {
    // The page content is only "/Fm0 Do". SECRETNODE at 700 and corner_word both lie in the form,
    // so the corner run needs the form copied, while the whole-page run blacks out all of it.
    FileParts parts{"/Fm0 Do"};
    // With `shared`, the page names the node's object 6 itself; otherwise tree_pdf writes no
    // /Resources and the page inherits object 6 from node 2.
    parts.resources = shared ? "6 0 R" : "";
    parts.tree_entries = "/Resources 6 0 R";
    parts.extra = {"<< /Font << /F1 4 0 R >> /XObject << /Fm0 7 0 R >> >>",
                   text_form("BT /F1 12 Tf 72 700 Td (SECRETNODE) Tj ET" + corner_word)};
    return {what, tree_pdf(parts), {"SECRETNODE"}, {"Cornerword"}};
}

// A paragraph under the corner region and one above it, as elements 7
// (MCID 0) and 8 (MCID 1) whose parent tree array lists them in MCID order
// or the other way round.
CopyCase parent_tree_case(const char* what, const std::string& listed) {
    // Element 7 holds MCID 0 (SECRETTAGGED at 700) and element 8 holds MCID 1 (the corner word);
    // `listed` is the parent tree's array for StructParents 0.
    FileParts parts{"/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (SECRETTAGGED) Tj ET EMC /P <</MCID 1>> BDC" +
                    corner_word + " EMC"};
    parts.page_entries = "/StructParents 0";
    parts.catalog_entries = "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >>";
    parts.extra = {"<< /Type /StructTreeRoot /K [7 0 R 8 0 R] /ParentTree 9 0 R >>",
                   "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 /ActualText (SECRETACTUAL) /Alt (SECRETALT) >>",
                   "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 1 /ActualText (Cornerwordactual) >>",
                   "<< /Nums [0 [" + listed + "]] >>"};
    // Cornerwordactual belongs to the corner word's element, so it is gone once the corner is
    // blacked out, while element 7's texts are shown unless the whole page is.
    return {what, tree_pdf(parts), {"SECRETTAGGED", "SECRETACTUAL", "SECRETALT"}, {"Cornerword", "Cornerwordactual"}};
}

// Each case gives the words page 1 shows outside corner, those under it, and those of other pages;
// only signature_case lists words of a second page.
std::vector<CopyCase> copy_cases() {
    return {
        node_resources_case("a form drawn from resources the page shares with its page-tree node", true),
        node_resources_case("a form drawn from resources the page inherits from its page-tree node", false),
        {"the options of a covered list box, and of a combo box whose only widget is covered",
         page_pdf(corner_word, "",
                  {"<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /Rect [72 600 200 680] /P 3 0 R /Opt "
                   "[(SECRETLISTED) [(SECRETEXPORT) " +
                       utf16_string("SECRETWIDE") + "]] /V (SECRETLISTED) /TI 0 /I [0] /DA (/F1 10 Tf 0 g) >>",
                   "<< /FT /Ch /Ff 131072 /T (combo) /Opt [(SECRETCHOSEN) (SECRETOTHERCHOICE)] /V (SECRETCHOSEN) "
                   "/DA (/F1 10 Tf 0 g) /Kids [8 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [72 500 200 520] /P 3 0 R >>"},
                  "/Annots [6 0 R 8 0 R]", "/AcroForm << /Fields [6 0 R 7 0 R] /DA (/F1 10 Tf 0 g) >>"),
         {"SECRETLISTED", "SECRETEXPORT", "SECRETWIDE", "SECRETCHOSEN", "SECRETOTHERCHOICE"},
         {"Cornerword"}},
        {"the icons and captions of a covered push button",
         page_pdf(corner_word, "",
                  {"<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (button) /Rect [72 600 200 680] /P 3 0 R "
                   "/MK << /I 7 0 R /RI 8 0 R /IX 9 0 R /CA (SECRETCAPTION) /RC (SECRETROLLOVER) /AC (SECRETDOWN) "
                   "/TP 1 >> >>",
                   stream_object("/Type /XObject /Subtype /Form /BBox [0 0 12 1] /Resources << /XObject << /Im0 10 0 "
                                 "R >> >>",
                                 "q 12 0 0 1 0 0 cm /Im0 Do Q"),
                   text_form("BT /F1 12 Tf 2 4 Td (SECRETROLLICON) Tj ET"),
                   text_form("BT /F1 12 Tf 2 4 Td (SECRETDOWNICON) Tj ET"),
                   stream_object("/Type /XObject /Subtype /Image /Width 12 /Height 1 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 "SECRETSAMPLE")},
                  "/Annots [6 0 R]", "/AcroForm << /Fields [6 0 R] >>"),
         {"SECRETCAPTION", "SECRETROLLOVER", "SECRETDOWN", "SECRETROLLICON", "SECRETDOWNICON", "SECRETSAMPLE"},
         {"Cornerword"}},
        {"the file of a covered attachment, listed among the document's embedded files",
         page_pdf(corner_word, "",
                  {"<< /Type /Annot /Subtype /FileAttachment /Rect [72 600 92 620] /P 3 0 R /Contents (note) /Name "
                   "/Paperclip /FS 7 0 R >>",
                   "<< /Type /Filespec /F (SECRETNAME.txt) /UF " + utf16_string("SECRETNAME.txt") +
                       " /Desc (SECRETDESC) /EF << /F 8 0 R >> >>",
                   stream_object("/Type /EmbeddedFile /Filter /ASCIIHexDecode", ascii_hex("SECRETFILECONTENT"))},
                  "/Annots [6 0 R]", "/Names << /EmbeddedFiles << /Names [(SECRETNAME.txt) 7 0 R] >> >>"),
         {"SECRETNAME", "SECRETDESC", "SECRETFILECONTENT"},
         {"Cornerword"}},
        {"the texts in the properties of a header's and a footer's marked content",
         page_pdf("/Artifact << /Type /Pagination /Subtype /Header /Contents (SECRETHEADER) >> BDC BT /F1 12 Tf 72 750 "
                  "Td (SECRETHEADER) Tj ET EMC /Artifact /MC0 BDC BT /F1 12 Tf 72 40 Td (SECRETFOOTER) Tj ET EMC" +
                      corner_word,
                  "/Properties << /MC0 << /Type /Pagination /Subtype /Footer /Contents " +
                      utf16_string("SECRETFOOTTEXT") + " /Title (SECRETTITLE) >> >>"),
         {"SECRETHEADER", "SECRETFOOTER", "SECRETFOOTTEXT", "SECRETTITLE"},
         {"Cornerword"}},
        {"the scripts of a covered check box",
         page_pdf(corner_word, "",
                  {"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [72 600 90 618] /P 3 "
                   "0 R /A << /S /JavaScript /JS (app.alert\\('SECRETACTION'\\);) >> /AA << /U << /S /JavaScript /JS 7 "
                   "0 R >> /Fo << /S /JavaScript /JS (var said = 'Optionprinted SECRETSTATE';) >> >> >>",
                   stream_object("", "this.getField('agree').value = 'SECRETSTREAMJS';")},
                  "/Annots [6 0 R]", "/AcroForm << /Fields [6 0 R] >>"),
         {"SECRETACTION", "SECRETSTATE", "SECRETSTREAMJS"},
         {"Cornerword"}},
        signature_case(),
        {"the validation data of the document's only signature, which no per-signature entry lists",
         page_pdf(corner_word, "",
                  {"<< /Type /Annot /Subtype /Widget /FT /Sig /T (signer) /V 7 0 R /Rect [72 600 200 650] /P 3 0 R >>",
                   "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <" +
                       hex_digits(signature_value("CERT CN=SECRETONLYSIGNER")) + "> >>",
                   stream_object("", "CERT CN=SECRETONLYSIGNER"), stream_object("", "OCSP SECRETRESPONDER"),
                   stream_object("", "CRL SECRETREVOKER")},
                  "/Annots [6 0 R]",
                  "/AcroForm << /Fields [6 0 R] /SigFlags 3 >> /DSS << /Certs [8 0 R] /OCSPs [9 0 R] /CRLs [10 0 R] "
                  ">>"),
         {"SECRETONLYSIGNER", "SECRETRESPONDER", "SECRETREVOKER"},
         {"Cornerword"}},
        parent_tree_case("the texts of structure elements behind a parent tree listed in MCID order", "7 0 R 8 0 R"),
        parent_tree_case("the texts of structure elements behind a compact parent tree, listed in another order",
                         "8 0 R 7 0 R"),
        {"the texts of a structure element whose marked content draws nothing",
         page_pdf("/Span <</MCID 0>> BDC EMC BT /F1 12 Tf 72 700 Td (SECRETDRAWN) Tj ET" + corner_word, "",
                  {"<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 8 0 R >>",
                   "<< /Type /StructElem /S /Span /P 6 0 R /Pg 3 0 R /K 0 /ActualText (SECRETDRAWN) /Alt "
                   "(SECRETEMPTYALT) >>",
                   "<< /Nums [0 [7 0 R]] >>"},
                  "/StructParents 0", "/StructTreeRoot 6 0 R /MarkInfo << /Marked true >>"),
         {"SECRETDRAWN", "SECRETEMPTYALT"},
         {"Cornerword"}},
    };
}

// Every copy case runs four times: page 1 whole or only the corner, each through both export
// roads.
TEST(RedactCopiesOfAPage, APageBlackedOutWholeLeavesNoCopyAndAPartKeepsWhatLiesOutside) {
    for (const CopyCase& c : copy_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = dir.write("source.pdf", c.pdf);
        const std::string before = testing::expanded(source);
        for (const std::vector<std::string>* words : {&c.shown, &c.in_part, &c.kept}) {
            // Every listed word must be spelled in the source before any export, so its absence
            // afterwards comes from the redaction.
            for (const std::string& word : *words) EXPECT_TRUE(testing::spelled(before, word)) << word;
        }
        for (const auto& [whole, road] : {std::pair{true, testing::ExportRoad::whole_source},
                                          std::pair{false, testing::ExportRoad::whole_source},
                                          std::pair{true, testing::ExportRoad::assembled},
                                          std::pair{false, testing::ExportRoad::assembled}}) {
            SCOPED_TRACE(whole ? "page 1 blacked out whole" : "the corner word blacked out");
            SCOPED_TRACE(road == testing::ExportRoad::assembled ? "assembled" : "as a whole source");
            // The same two paths serve every run, so each run overwrites the previous run's files.
            const fs::path baseline = dir.path() / "baseline.pdf";
            const fs::path output = dir.path() / "redacted.pdf";
            PdfEdits edits;
            edits.redactions.push_back(region_edit(whole ? whole_page : corner));
            ASSERT_EQ(testing::export_twice(c.pdf, edits, baseline, output, road), "");
            const std::string written = testing::read_file(output);
            EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;
            const std::string after = testing::expanded(output);
            const std::string text = testing::without_blanks(testing::page_text(output, 1));
            for (const std::string& word : c.shown) {
                // Words shown outside the corner survive exactly when the whole page was not
                // blacked out; with the whole page covered, they must also be gone from the
                // extracted text.
                EXPECT_EQ(testing::spelled(after, word), !whole) << word;
                if (whole) EXPECT_FALSE(testing::contains(text, word)) << word << " in " << text;
            }
            // Words under the corner are covered in both runs, so they must be gone either way.
            for (const std::string& word : c.in_part) EXPECT_FALSE(testing::spelled(after, word)) << word;
            // Other pages' words stay whichever region page 1 gets.
            for (const std::string& word : c.kept) EXPECT_TRUE(testing::spelled(after, word)) << word;
        }
    }
}

}  // namespace
}  // namespace sheafmill
