// Glyph widths of simple and composite fonts, as the scrub measures them.
#include "pdf_edit/redaction/scrub_fonts.hpp"

#include <gtest/gtest.h>

#include <map>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/appearance_font.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Copies the widths into an ordered map, so a case compares equal whatever the hash order, and a
// failure prints the codes in order.
std::map<std::uint32_t, double> sorted(const FontMetrics& metrics) {
    return {metrics.widths.begin(), metrics.widths.end()};
}

// One W-array case: a label printed on failure, the array as PDF text for the fixture to parse,
// and the widths expected by code.
struct CidWidthsCase {
    const char* what;
    const char* w;
    std::map<std::uint32_t, double> expected;
};

// Worked traces: "[10 12 300]" fills codes 10, 11 and 12 with 300; in "[5 3 100 8 [40]]" the
// reversed range 5..3 is dropped but the walk goes on to "8 [40]"; "[0 65536 1 ...]" spans 65537
// codes and is dropped, while "[0 65535 1]" spans exactly 65536 and is kept.
TEST(ReadCidWidths, WalksListsAndRanges) {
    const CidWidthsCase cases[] = {
        {"a list", "[1 [500 600]]", {{1, 500}, {2, 600}}},
        {"a range", "[10 12 300]", {{10, 300}, {11, 300}, {12, 300}}},
        {"list then range", "[1 [500] 5 6 250]", {{1, 500}, {5, 250}, {6, 250}}},
        {"zero and negative widths in a list count", "[1 [0 -5 7]]", {{1, 0}, {2, -5}, {3, 7}}},
        {"non-numbers in a list are skipped", "[1 [/x 7]]", {{2, 7}}},
        {"a later entry replaces an earlier one", "[1 [500 600] 2 2 900]", {{1, 500}, {2, 900}}},
        {"a reversed range is skipped", "[5 3 100 8 [40]]", {{8, 40}}},
        {"a range over 65536 codes is skipped", "[0 65536 1 9 [2]]", {{9, 2}}},
        {"the longest range is kept", "[0 65535 1]", {}},  // size checked below
        {"a malformed start ends the walk", "[/x 1 [5] 2 [6]]", {}},
        {"a missing width ends the walk", "[1 2]", {}},
        {"a lone start ends the walk", "[1 [5] 4]", {{1, 5}}},
        {"a range without a number width ends it", "[1 2 /w 3 [4]]", {}},
        {"codes are clamped at zero", "[-3 [7]]", {{0, 7}}},
    };
    for (const CidWidthsCase& c : cases) {
        // A fresh fixture for each case, so no object of one case is seen by the next.
        Fixture f;
        FontMetrics metrics;
        read_cid_widths(ObjectReader(f.qpdf()), f.parse(c.w), metrics);
        // This case is found by its label, and its expected map is empty because 65536 entries are
        // not listed; only the count is checked. Renaming the label would compare the result with
        // the empty map and fail.
        if (std::string(c.what) == "the longest range is kept") {
            EXPECT_EQ(metrics.widths.size(), 65536u);
            continue;
        }
        EXPECT_EQ(sorted(metrics), c.expected) << c.what;
    }
}

// Both levels are references: the list in the W array is indirect, and its first width is indirect
// too, so each must be resolved to give 1 → 42 and 2 → 43.
TEST(ReadCidWidths, FollowsReferences) {
    Fixture f;
    QPDFObjectHandle width = f.qpdf().makeIndirectObject(QPDFObjectHandle::newInteger(42));
    // unparse of an indirect object gives its reference text, so parsing the built string yields a
    // reference rather than a copy.
    QPDFObjectHandle list = f.qpdf().makeIndirectObject(f.parse("[" + width.unparse() + " 43]"));
    FontMetrics metrics;
    read_cid_widths(ObjectReader(f.qpdf()), f.parse("[1 " + list.unparse() + "]"), metrics);
    EXPECT_EQ(sorted(metrics), (std::map<std::uint32_t, double>{{1, 42}, {2, 43}}));
}

// DW 800 replaces the Type0 default of 1000, so code 3, absent from W, measures 800.
TEST(FontMetrics, Type0UsesDescendantDefaultAndWidths) {
    Fixture f;
    FontMetrics m = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /DescendantFonts [<< /DW 800 /W [1 [500 600]] >>] >>"));
    EXPECT_TRUE(m.two_byte);
    EXPECT_EQ(m.default_width, 800);
    EXPECT_EQ(m.width_of(1), 500);
    EXPECT_EQ(m.width_of(2), 600);
    EXPECT_EQ(m.width_of(3), 800);

    // Without DescendantFonts the metrics still read as two-byte with width 1000, because
    // read_type0_metrics sets both before it looks for a descendant.
    FontMetrics bare = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 >>"));
    EXPECT_TRUE(bare.two_byte);
    EXPECT_EQ(bare.width_of(7), 1000);
    EXPECT_TRUE(bare.widths.empty());
}

// FirstChar 65 places the first width at code 65; the entries 0, -3 and /x are expected to leave
// codes 66 to 68 at the default of 500.
TEST(FontMetrics, SimpleFontsReadFirstCharAndPositiveWidths) {
    Fixture f;
    FontMetrics m =
        font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /TrueType /FirstChar 65 /Widths [600 0 -3 /x 250.5] >>"));
    EXPECT_FALSE(m.two_byte);
    EXPECT_EQ(m.width_of(65), 600);
    EXPECT_EQ(m.width_of(66), 500);  // zero, negative and non-numbers keep the default
    EXPECT_EQ(m.width_of(67), 500);
    EXPECT_EQ(m.width_of(68), 500);
    EXPECT_EQ(m.width_of(69), 250.5);

    // Without FirstChar the widths are expected to start at code 0.
    FontMetrics no_first = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type1 /Widths [700] >>"));
    EXPECT_EQ(no_first.width_of(0), 700);
}

struct StandardWidthCase {
    const char* what;
    const char* font;
    std::uint32_t code;
    double width;
};

// Each case names a standard font and an encoding; the code's glyph name picks the standard width.
// For example, "Differences [65 /B /space]" names code 65 B and code 66 space, giving 667 and 250
// in Times-Roman. Under a base encoding, Differences changes only the codes it lists, so 0x92
// still comes from WinAnsi.
TEST(FontMetrics, StandardFontsWithoutWidthsUseTheirStandardWidths) {
    const StandardWidthCase cases[] = {
        {"Helvetica, WinAnsi", "/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 'A', 667},
        {"WinAnsi quotesingle", "/BaseFont /Helvetica /Encoding /WinAnsiEncoding", '\'', 191},
        {"Standard quoteright", "/BaseFont /Helvetica", '\'', 222},
        {"WinAnsi upper half", "/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 0xE9, 556},      // eacute
        {"MacRoman upper half", "/BaseFont /Times-Roman /Encoding /MacRomanEncoding", 0x8E, 444},  // eacute
        {"Differences", "/BaseFont /Times-Roman /Encoding << /Differences [65 /B /space] >>", 'A', 667},
        {"Differences go on counting", "/BaseFont /Times-Roman /Encoding << /Differences [65 /B /space] >>",
         'B', 250},
        {"base encoding under Differences",
         "/BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /A] >>", 0x92,
         333},
        {"bold", "/BaseFont /Helvetica-Bold", 'A', 722},
        {"oblique keeps the upright widths", "/BaseFont /Helvetica-BoldOblique", 'A', 722},
        {"Times italic", "/BaseFont /Times-Italic", 'A', 611},
        {"Arial stands for Helvetica", "/BaseFont /ABCDEF+Arial,Bold", 'A', 722},
        {"Times New Roman", "/BaseFont /TimesNewRomanPSMT", 'a', 444},
        {"Courier", "/BaseFont /Courier-Bold", 'i', 600},
        {"a code without a glyph", "/BaseFont /Helvetica", 0x80, 500},
        {"other fonts keep 500", "/BaseFont /Symbol", 'A', 500},
        {"listed widths win", "/BaseFont /Helvetica /FirstChar 65 /Widths [900]", 'A', 900},
        {"listed widths win for other codes too", "/BaseFont /Helvetica /FirstChar 65 /Widths [900]", 'B',
         500},
        // Letters beyond Windows Latin, as Central European and Baltic text
        // reaches them through "Differences".
        {"Central European rcaron", "/BaseFont /Helvetica-Bold /Encoding << /Differences [128 /rcaron] >>", 128,
         389},
        {"Central European ecaron", "/BaseFont /Helvetica-Bold /Encoding << /Differences [128 /ecaron] >>", 128,
         556},
        {"Central European ccaron", "/BaseFont /Helvetica-Bold /Encoding << /Differences [128 /ccaron] >>", 128,
         556},
        {"Central European scaron", "/BaseFont /Helvetica-Bold /Encoding << /Differences [128 /scaron] >>", 128,
         556},
        {"Central European lcaron", "/BaseFont /Helvetica /Encoding << /Differences [128 /lcaron] >>", 128, 299},
        {"Hungarian ohungarumlaut", "/BaseFont /Times-Roman /Encoding << /Differences [128 /ohungarumlaut] >>",
         128, 500},
        {"Baltic amacron", "/BaseFont /Times-Bold /Encoding << /Differences [128 /amacron] >>", 128, 500},
        {"Baltic Ncommaaccent", "/BaseFont /Times-Italic /Encoding << /Differences [128 /Ncommaaccent] >>", 128,
         667},
        {"Courier has no glyph of that name", "/BaseFont /Courier /Encoding << /Differences [128 /notaglyph] >>",
         128, 500},
    };
    // One fixture serves every case: each font is a direct dictionary and font_metrics keeps no
    // cache between calls.
    Fixture f;
    for (const StandardWidthCase& c : cases) {
        FontMetrics m =
            font_metrics(ObjectReader(f.qpdf()), f.parse(std::string("<< /Type /Font /Subtype /Type1 ") + c.font + " >>"));
        EXPECT_EQ(m.width_of(c.code), c.width) << c.what;
    }
}

// MissingWidth from the descriptor is the width of every code that has no positive listed width,
// whether the entry is zero, past the array, past LastChar or before FirstChar.
TEST(FontMetrics, CodesWithoutAWidthTakeTheMissingWidth) {
    Fixture f;
    // A TrueType font whose widths stop at Z; its descriptor gives 750.
    const std::string descriptor = "/FontDescriptor << /Type /FontDescriptor /MissingWidth 750 >>";
    FontMetrics m = font_metrics(ObjectReader(f.qpdf()),
                                 f.parse("<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 90 "
                                         "/Widths [667 0] " + descriptor + " >>"));
    EXPECT_EQ(m.width_of('A'), 667);
    EXPECT_EQ(m.width_of('B'), 750);  // a zero entry
    EXPECT_EQ(m.width_of('C'), 750);  // past the end of the array
    EXPECT_EQ(m.width_of('a'), 750);  // past LastChar
    EXPECT_EQ(m.width_of(' '), 750);  // before FirstChar

    // Type3 widths are in glyph space: 50 and the missing width 40 go through the matrix scale
    // 0.01 and into thousandths, giving 50 × 0.01 × 1000 = 500 and 400.
    FontMetrics type3 = font_metrics(ObjectReader(f.qpdf()),
                                     f.parse("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 "
                                             "/Widths [50] /FontDescriptor << /MissingWidth 40 >> >>"));
    EXPECT_NEAR(type3.width_of('A'), 500, 1e-3);
    EXPECT_NEAR(type3.width_of('B'), 400, 1e-3);  // through the font matrix too

    // A standard font's own widths come before MissingWidth; only a code with no standard glyph,
    // such as 0x80, falls back to 750.
    FontMetrics standard = font_metrics(ObjectReader(f.qpdf()),
                                        f.parse("<< /Subtype /Type1 /BaseFont /Helvetica " + descriptor + " >>"));
    EXPECT_EQ(standard.width_of('A'), 667);  // the standard widths come first
    EXPECT_EQ(standard.width_of(0x80), 750);
}

// The scrub and the form appearances read a simple font alike: the same
// width for every code.
TEST(FontMetrics, TheScrubAndTheFormAppearancesMeasureAFontAlike) {
    // Fonts chosen to cover Differences, a partial Widths array with MissingWidth, MacRoman,
    // PDFDocEncoding and an unknown base font.
    const char* fonts[] = {
        "/Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [128 /rcaron /ecaron /ccaron "
        "/scaron] >>",
        "/Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 90 /Widths [667 0 722] /FontDescriptor << "
        "/MissingWidth 750 >>",
        "/Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding",
        "/Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [278 278] /Encoding /WinAnsiEncoding",
        "/Subtype /Type1 /BaseFont /Courier /Encoding /PDFDocEncoding",
        "/Subtype /Type1 /BaseFont /Unknown",
    };
    for (const char* entries : fonts) {
        Fixture f;
        // The font is made indirect so both readers are handed the same object.
        QPDFObjectHandle font = f.qpdf().makeIndirectObject(f.parse(std::string("<< /Type /Font ") + entries + " >>"));
        const FontMetrics scrub = font_metrics(ObjectReader(f.qpdf()), font);
        const AppearanceFont appearance(font);
        // All 256 one-byte codes; the appearance width is scaled by 1000 to compare in
        // thousandths.
        for (int code = 0; code < 256; ++code) {
            EXPECT_DOUBLE_EQ(appearance.width(std::string(1, static_cast<char>(code))) * 1000, scrub.width_of(code))
                << entries << ": code " << code;
        }
    }
}

// has_direct_name matches only a name held directly, so a Subtype behind a reference does not
// select the Type0 path: the font reads as one-byte with its listed widths.
TEST(FontMetrics, SubtypeBehindAReferenceIsNotFollowed) {
    Fixture f;
    QPDFObjectHandle name = f.qpdf().makeIndirectObject(QPDFObjectHandle::newName("/Type0"));
    QPDFObjectHandle font = f.parse("<< /FirstChar 1 /Widths [300] >>");
    // replaceKey puts the reference itself in as the value of /Subtype.
    font.replaceKey("/Subtype", name);
    FontMetrics m = font_metrics(ObjectReader(f.qpdf()), font);
    EXPECT_FALSE(m.two_byte);
    EXPECT_EQ(m.width_of(1), 300);
    EXPECT_EQ(m.width_of(2), 500);
}

// 50 × 0.01 × 1000 = 500 and 72 × 0.01 × 1000 = 720.
TEST(FontMetrics, Type3WidthsGoThroughTheFontMatrix) {
    Fixture f;
    FontMetrics m = font_metrics(ObjectReader(f.qpdf()),
        f.parse("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50 72] >>"));
    EXPECT_NEAR(m.width_of(65), 500, 1e-3);
    EXPECT_NEAR(m.width_of(66), 720, 1e-3);
}

TEST(FontMetrics, HeightComesFromTheDescriptorOrTheType3Box) {
    Fixture f;
    FontMetrics described = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /TrueType /FontDescriptor << /Ascent 905 /Descent -212 >> >>"));
    EXPECT_EQ(described.ascent, 905);
    EXPECT_EQ(described.descent, -212);
    // Ascent 0 fails use_height's test of ascent above zero, so both values keep the defaults,
    // even though a Descent of 5 alone would be turned into -5.
    FontMetrics odd = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type1 /FontDescriptor << /Ascent 0 /Descent 5 >> >>"));
    EXPECT_EQ(odd.ascent, 800);  // unusable values keep the defaults
    EXPECT_EQ(odd.descent, -200);
    // Through d = 0.01 the box's y values -10 and 70 become -0.1 and 0.7 em, that is -100 and 700
    // thousandths.
    FontMetrics type3 = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type3 /FontBBox [0 -10 50 70] /FontMatrix [0.01 0 0 0.01 0 0] >>"));
    EXPECT_NEAR(type3.ascent, 700, 1e-3);
    EXPECT_NEAR(type3.descent, -100, 1e-3);
    // A composite font's height comes from its first descendant's descriptor, not from the Type0
    // dictionary.
    FontMetrics composite = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /DescendantFonts [<< /FontDescriptor << /Ascent 880 /Descent -120 >> "
                          ">>] >>"));
    EXPECT_EQ(composite.ascent, 880);
    EXPECT_EQ(composite.descent, -120);
}

// Bitmap fonts of TeX tool chains flip the y axis and give a box ten em
// tall: each glyph is measured by the box its procedure gives with "d1",
// else by a height that a font could have.
TEST(FontMetrics, Type3HeightsComeFromEachGlyphsOwnBox) {
    Fixture f;
    // Makes a stream holding the given glyph procedure and gives its reference text for the font
    // being built.
    auto procedure = [&](const std::string& text) { return f.qpdf().newStream(text).unparse(); };
    // The matrix's d of -0.001 flips y. Codes 65 to 68 name A to D: A's "d1" box spans y -700..0,
    // giving 0..700; B uses "d0" and so gives no box; C's box spans 20 em and fails
    // could_be_glyph; D's "d1" has five operands and glyph_box wants six.
    auto type3 = [&](const std::string& box) {
        return font_metrics(
            ObjectReader(f.qpdf()),
            f.parse("<< /Subtype /Type3 /FontMatrix [0.001 0 0 -0.001 0 0] /FontBBox " + box +
                    " /Encoding << /Differences [65 /A /B /C /D] >> /FirstChar 65 /Widths [600 600 600 600] "
                    "/CharProcs << /A " + procedure("600 0 50 -700 550 0 d1 50 -700 500 700 re f") + " /B " +
                    procedure("600 0 d0 50 -700 500 700 re f") + " /C " + procedure("600 0 0 -20000 600 0 d1") +
                    " /D " + procedure("600 0 0 -700 600 d1") + " >> >>"));
    };
    auto expect_height = [](const GlyphHeight& h, double descent, double ascent, const char* what) {
        // The matrix is read at single precision.
        EXPECT_NEAR(h.descent, descent, 1e-3) << what;
        EXPECT_NEAR(h.ascent, ascent, 1e-3) << what;
    };

    // The font's box through its matrix: from 9 em below the baseline to 1
    // em above it, which no font's glyphs fill.
    const FontMetrics tall = type3("[0 -1000 1000 9000]");
    // Flipped, the box's y values -1000 and 9000 become 1000 and -9000; a descent of -9000 is past
    // the -1500 limit, so the font keeps 800 and -200.
    expect_height({tall.descent, tall.ascent}, -200, 800, "the font");
    expect_height(tall.height_of({65, "A"}), 0, 700, "a glyph with its own box");
    expect_height(tall.height_of({66, "B"}), -200, 800, "a glyph without a box");
    expect_height(tall.height_of({67, "C"}), -200, 800, "a glyph's box twenty em tall");
    expect_height(tall.height_of({68, "D"}), -200, 800, "a d1 short of operands");
    // Here -800 and 200 flip to an ascent of 800 and a descent of -200, which use_height accepts;
    // the result happens to equal the defaults.
    const FontMetrics flipped = type3("[0 -800 1000 200]");
    expect_height({flipped.descent, flipped.ascent}, -200, 800, "a box a font could have, flipped");
    // -900 and 300 flip to 900 and -300, which are accepted; B, having no box of its own, takes
    // the font's height.
    expect_height(type3("[0 -900 1000 300]").height_of({66, "B"}), -300, 900, "a glyph without a box");
}

TEST(FontMetrics, VerticalFontsReadW2AndDW2) {
    Fixture f;
    // The name ends in "-V", so the font is vertical. DW2 gives vy 900 and w1y -1100 with no vx.
    // W2 gives triples for codes 1 and 2 from the list and -800, 300, 800 for the range 5..7; code
    // 8 falls back to DW2.
    FontMetrics vertical = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /DW2 [900 -1100] /W2 [1 "
                          "[-500 250 880 -600 260 870] 5 7 -800 300 800] >>] >>"));
    EXPECT_TRUE(vertical.vertical);
    EXPECT_EQ(vertical.default_vertical.w1y, -1100);
    EXPECT_EQ(vertical.default_vertical.vy, 900);
    EXPECT_FALSE(vertical.default_vertical.vx);
    EXPECT_EQ(vertical.vertical_of(1).w1y, -500);
    EXPECT_EQ(vertical.vertical_of(1).vx, 250);
    EXPECT_EQ(vertical.vertical_of(2).vy, 870);
    EXPECT_EQ(vertical.vertical_of(6).w1y, -800);
    EXPECT_EQ(vertical.vertical_of(8).w1y, -1100);

    // With an empty descendant the VerticalMetric defaults of -1000 and 880 stand.
    FontMetrics defaults = font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /Encoding /UniJIS-UCS2-V /DescendantFonts [<< >>] >>"));
    EXPECT_TRUE(defaults.vertical);
    EXPECT_EQ(defaults.vertical_of(1).w1y, -1000);
    EXPECT_EQ(defaults.vertical_of(1).vy, 880);

    // An empty CMap stream whose dictionary has WMode 1: writes_vertically reads the stream's
    // dictionary, not its data.
    QPDFObjectHandle cmap = f.qpdf().newStream("");
    cmap.getDict().replaceKey("/WMode", QPDFObjectHandle::newInteger(1));
    EXPECT_TRUE(font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /Encoding " + cmap.unparse() + " >>")).vertical);
    EXPECT_FALSE(font_metrics(ObjectReader(f.qpdf()), f.parse("<< /Subtype /Type0 /Encoding /Identity-H >>")).vertical);
}

// page_fonts reads the page's resources first and skips names already found, so the page's Type0
// F1 beats the inherited Type1 F1, while F2 comes only from the parent.
TEST(PageFontMetrics, OwnFontsWinOverInheritedOnes) {
    Fixture f;
    QPDFObjectHandle page = f.page("x", "/Resources << /Font << /F1 << /Subtype /Type0 >> >> >>");
    f.set_pages(
        {page},
        "/Resources << /Font << /F1 << /Subtype /Type1 >> /F2 << /Subtype /Type1 /Widths [321] >> >> >>");
    PageFontMetrics fonts = page_font_metrics(ObjectReader(f.qpdf()), page.getObjGen());
    ASSERT_TRUE(fonts.contains("F1"));
    ASSERT_TRUE(fonts.contains("F2"));
    EXPECT_TRUE(fonts.at("F1").two_byte);
    EXPECT_EQ(fonts.at("F2").width_of(0), 321);
}

TEST(PageFontMetrics, PageWithoutFontsHasNone) {
    Fixture f;
    // "/Font 3" is no dictionary, so no font is added.
    QPDFObjectHandle page = f.page("x", "/Resources << /Font 3 >>");
    f.set_pages({page});
    EXPECT_TRUE(page_font_metrics(ObjectReader(f.qpdf()), page.getObjGen()).empty());
    // An object number with no page behind it also gives an empty map.
    EXPECT_TRUE(page_font_metrics(ObjectReader(f.qpdf()), QPDFObjGen(999, 0)).empty());
}

// One reader for many pages and forms: a font object is measured once and
// gives every page the same metrics; fonts given as direct dictionaries are
// each measured for themselves.
TEST(FontMetricsReader, GivesEachFontItsOwnMetricsAcrossPages) {
    Fixture f;
    // One indirect font listed on both pages under different names, next to a direct dictionary
    // that both pages call D.
    QPDFObjectHandle shared = f.qpdf().makeIndirectObject(f.parse("<< /Subtype /Type1 /Widths [111] >>"));
    QPDFObjectHandle first = f.page("x", "/Resources << /Font << /F1 " + shared.unparse() +
                                             " /D << /Subtype /Type1 /Widths [222] >> >> >>");
    QPDFObjectHandle second = f.page("y", "/Resources << /Font << /F9 " + shared.unparse() +
                                              " /D << /Subtype /Type1 /Widths [333] >> >> >>");
    f.set_pages({first, second});
    const ObjectReader read(f.qpdf());
    FontMetricsReader fonts(read);
    // The second round measures the shared font from the reader's cache. The direct D dictionaries
    // reuse one slot that each call overwrites, so each page must still show its own width because
    // the map copies the metrics before the next font is read.
    for (int round = 0; round < 2; ++round) {
        PageFontMetrics one = fonts.page_fonts(first.getObjGen());
        PageFontMetrics two = fonts.page_fonts(second.getObjGen());
        ASSERT_TRUE(one.contains("F1") && one.contains("D") && two.contains("F9") && two.contains("D"));
        EXPECT_EQ(one.at("F1").width_of(0), 111);
        EXPECT_EQ(two.at("F9").width_of(0), 111);
        EXPECT_EQ(one.at("D").width_of(0), 222);
        EXPECT_EQ(two.at("D").width_of(0), 333);
        // resource_fonts is given the page's direct Resources dictionary, not a page, and must
        // agree with page_fonts.
        EXPECT_EQ(fonts.resource_fonts(second.getKey("/Resources")).at("D").width_of(0), 333);
    }
}

}  // namespace
}  // namespace sheafmill

namespace sheafmill {
namespace {

// DejaVu Sans, which the set-up installs, found through fontconfig.
std::string dejavu_program() {
    // Asks fontconfig for the file of DejaVu Sans and reads its bytes, so this test needs
    // fontconfig and that font on the machine.
    return testing::read_file(testing::run_command("fc-match -f '%{file}' 'DejaVu Sans:style=Book'").output);
}

// The descriptor's Ascent and Descent of 0 fail use_height, so read_font_height reports no height;
// with no Widths listed, both widths and height come from the embedded program.
TEST(FontMetrics, ASimpleFontWithoutWidthsMeasuresItsEmbeddedProgram) {
    Fixture f;
    QPDFObjectHandle program = f.qpdf().newStream(dejavu_program());
    QPDFObjectHandle descriptor = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /Ascent 0 /Descent 0 >>"));
    descriptor.replaceKey("/FontFile2", program);
    const struct {
        const char* what;
        const char* font;
    } cases[] = {
        {"by the glyph names of its encoding", "<< /Subtype /TrueType /BaseFont /DejaVuSans /Encoding "
                                               "<< /Differences [65 /W /i] >> >>"},
        {"by its own character map", "<< /Subtype /TrueType /BaseFont /DejaVuSans >>"},
        {"by the Unicode values of its encoding's names",
         "<< /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding >>"},
    };
    for (const auto& c : cases) {
        QPDFObjectHandle font = f.parse(c.font);
        font.replaceKey("/FontDescriptor", descriptor);
        const FontMetrics m = font_metrics(ObjectReader(f.qpdf()), font);
        // The case is chosen by its label's prefix: Differences [65 /W /i] makes codes 65 and 66 W
        // and i, while the other two cases leave them as A and B.
        const bool by_names = std::string(c.what).starts_with("by the glyph names");
        // DejaVu Sans (2048 units to the em): "W" 988.77, "i" 277.83, "A"
        // 684.08 and "B" 686.04 thousandths, held in whole thousandths.
        EXPECT_EQ(m.width_of(65), by_names ? 988 : 684) << c.what;
        EXPECT_EQ(m.width_of(66), by_names ? 277 : 686) << c.what;
        // Code 105 is i in all three cases, since the Differences change only codes 65 and 66.
        EXPECT_EQ(m.width_of(105), 277) << c.what;
        // The descriptor's height is none a font could have: the program's.
        EXPECT_NEAR(m.ascent, 928.2, 0.1) << c.what;
        EXPECT_NEAR(m.descent, -235.8, 0.1) << c.what;
    }
}

}  // namespace
}  // namespace sheafmill
