// Glyph-by-glyph removal: which glyphs go, and how the text that stays keeps
// its place.
#include "pdf_edit/redaction/scrub_interpreter.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// F1: every code 500, one byte, 800 above and 200 below the baseline. F2:
// composite, code 1 is 500, code 2 is 600, every other code 1000. F3:
// composite and vertical, every glyph 1000 wide and 1000 down, its
// horizontal origin 880 below its vertical one, 880 above and 120 below.
PageFontMetrics test_fonts() {
    // F2 gives only codes 1 and 2 their own widths. Any other code, such as 3 or 0x20, takes
    // default_width, so at size 10 codes 1, 2 and 3 advance 5, 6 and 10.
    FontMetrics composite;
    composite.two_byte = true;
    composite.default_width = 1000;
    composite.widths = {{1, 500}, {2, 600}};
    // F3 advances downwards. At size 10, a run placed at 100 700 puts its glyphs at 700 to 690,
    // 690 to 680 and 680 to 670, with centres at 695, 685 and 675, which is where the
    // vertical-writing regions aim.
    FontMetrics vertical;
    vertical.two_byte = true;
    vertical.default_width = 1000;
    vertical.vertical = true;
    vertical.ascent = 880;
    vertical.descent = -120;
    // The map is built fresh on each call. Code that holds a FontMetrics pointer, such as
    // ReplacingHooks or StartsFromTheTextStateItIsGiven, keeps its own copy so that the pointer
    // stays valid.
    return {{"F1", FontMetrics{}}, {"F2", composite}, {"F3", vertical}};
}

// Turns a failed encoding into text, so a failure shows up as a differing string in EXPECT_EQ
// instead of a read of a missing value.
std::string encoded_or_error(const Result<std::string>& encoded) {
    return encoded ? *encoded : "encode error: " + encoded.error();
}

// The scrubbed content as text, written straight from the operations it
// keeps; the text must be the one its owned operations encode to.
std::string scrub(const std::string& content, const std::vector<PdfRect>& regions) {
    // A parse failure comes back as text that no expected string matches, so the case fails with
    // the parser's message.
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    if (!parsed) return "parse error: " + parsed.error();
    // *parsed is an lvalue, so the overload that refers to the operations is chosen. parsed lives
    // in this frame until both encodings are done, which ScrubbedContent needs. With an empty
    // DrawnContent and no hooks, only glyphs and line art can change.
    Result<ScrubbedContent> scrubbed = scrub_content(*parsed, test_fonts(), regions, {}, nullptr);
    if (!scrubbed) return "scrub error: " + scrubbed.error();
    // The same result is written twice: once straight from the kept operand texts, and once from
    // the owned copies that scrub_operations gives. When they differ, the case fails showing both
    // texts.
    const std::string direct = encoded_or_error(encode_scrubbed(*scrubbed));
    const std::string owned =
        encoded_or_error(encode_content(scrub_operations(*parsed, test_fonts(), regions)));
    if (direct != owned) return "written straight: " + direct + "\nwritten from copies: " + owned;
    return direct;
}

// Every operation passed through as it was read.
std::string encoded_unchanged(const std::vector<ParsedOperation>& operations) {
    // Builds the text that an untouched content encodes to, to compare with what encode_scrubbed
    // writes when nothing was removed.
    std::vector<ContentOperation> copies;
    for (const ParsedOperation& operation : operations) copies.push_back(unchanged_operation(operation));
    return encoded_or_error(encode_content(copies));
}

// With /F1 10 Tf at 100 700, A, B and C advance 5 each, their boxes reach
// from 698 to 708 and their centres stand at 102.5, 107.5 and 112.5, 703:
// this covers the centre of B only.
constexpr PdfRect over_b{104, 699, 111, 710};
const std::string abc = "BT /F1 10 Tf 100 700 Td (ABC) Tj ET";
// The encoder separates operations with newlines. B's advance of 5 (500 thousandths at size 10)
// becomes -500 in the array; a number is subtracted in thousandths of text space, so -500 moves 5
// to the right and C still starts at 110.
const std::string abc_without_b = "BT\n/F1 10 Tf\n100 700 Td\n[(A) -500(C)] TJ\nET";

// One table row: a label printed on failure, the content, the regions in user space, and the exact
// text expected.
struct ScrubCase {
    const char* what;
    std::string content;
    std::vector<PdfRect> regions;
    std::string expected;
};

TEST(ScrubOperations, WorkedExamples) {
    // Worked numbers: with 0.5 Tc, the double quote's B advances 5 plus 0.5 and is written -550.
    // With 30 Tw, each space in A B C adds 5 plus 30, putting C at 180 to 185 with its centre at
    // 182.5. With 50 Tz, each glyph advances 2.5, so B's centre is at 103.75, yet its number stays
    // -500 because array numbers are scaled too.
    const ScrubCase cases[] = {
        {"a glyph in the middle of a Tj", abc, {over_b}, abc_without_b},
        {"a Tj wholly inside", abc, {{99, 699, 116, 710}}, "BT\n/F1 10 Tf\n100 700 Td\n[-1500] TJ\nET"},
        {"a pending removal goes in front of an existing number",
         "BT /F1 10 Tf 100 700 Td [(AB) -200 (CD)] TJ ET",
         {over_b},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -500 -200(CD)] TJ\nET"},
        {"hexadecimal strings stay hexadecimal",
         "BT /F1 10 Tf 100 700 Td <414243> Tj ET",
         {over_b},
         "BT\n/F1 10 Tf\n100 700 Td\n[<41> -500<43>] TJ\nET"},
        {"' becomes T* and TJ",
         "BT /F1 10 Tf 12 TL 100 712 Td (ABC) ' ET",
         {over_b},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\nT*\n[(A) -500(C)] TJ\nET"},
        {"the double quote becomes Tw, Tc, T* and TJ",
         "BT /F1 10 Tf 12 TL 100 712 Td 1 0.5 (ABC) \" ET",
         {over_b},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n1 Tw\n0.5 Tc\nT*\n[(A) -550(C)] TJ\nET"},
        {"the double quote reads its word spacing from the first operand",
         "BT /F1 10 Tf 12 TL 100 712 Td 30 0 (A B C) \" ET",
         {{181, 699, 184, 710}},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n30 Tw\n0 Tc\nT*\n[(A B ) -500] TJ\nET"},
        {"' losing nothing stays",
         "BT /F1 10 Tf 12 TL 100 712 Td (ABC) ' ET",
         {{0, 0, 1, 1}},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n(ABC) '\nET"},
        {"the double quote losing nothing stays",
         "BT /F1 10 Tf 12 TL 100 712 Td 1 0.5 (ABC) \" ET",
         {{0, 0, 1, 1}},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n1 0.5 (ABC) \"\nET"},
        {"horizontal scaling 0 removes without numbers",
         "BT /F1 10 Tf 0 Tz 100 700 Td (ABC) Tj ET",
         {{99, 699, 101, 710}},
         "BT\n/F1 10 Tf\n0 Tz\n100 700 Td\n[] TJ\nET"},
        {"font size 0 removes without numbers",
         "BT /F1 0 Tf 100 700 Td (ABC) Tj ET",
         {{99, 699, 101, 701}},
         "BT\n/F1 0 Tf\n100 700 Td\n[] TJ\nET"},
        {"horizontal scaling enters advance and number",
         "BT /F1 10 Tf 50 Tz 100 700 Td (ABC) Tj ET",
         {{103, 699, 104, 710}},
         "BT\n/F1 10 Tf\n50 Tz\n100 700 Td\n[(A) -500(C)] TJ\nET"},
        {"composite font widths from DW and W",
         "BT /F2 10 Tf 100 700 Td <000100020003> Tj ET",
         {{107, 699, 109, 710}},
         "BT\n/F2 10 Tf\n100 700 Td\n[<0001> -600<0003>] TJ\nET"},
        {"an odd last byte is a one-byte code",
         "BT /F2 10 Tf 100 700 Td <000102> Tj ET",
         {{107, 699, 109, 710}},
         "BT\n/F2 10 Tf\n100 700 Td\n[<0001> -600] TJ\nET"},
        {"word spacing on code 32 of a one-byte font",
         "BT /F1 10 Tf 100 Tw 100 700 Td (A B) Tj ET",
         {{211, 699, 214, 710}},
         "BT\n/F1 10 Tf\n100 Tw\n100 700 Td\n[(A ) -500] TJ\nET"},
        {"no word spacing for a two-byte font",
         "BT /F2 10 Tf 100 Tw 100 700 Td <00200041> Tj ET",
         {{114, 699, 116, 710}},
         "BT\n/F2 10 Tf\n100 Tw\n100 700 Td\n[<0020> -1000] TJ\nET"},
        {"Q without q changes nothing, q left open is harmless",
         "q 1 0 0 1 50 0 cm Q Q " + abc + " q",
         {over_b},
         "q\n1 0 0 1 50 0 cm\nQ\nQ\n" + abc_without_b + "\nq"},
        {"Q restores font and size",
         "BT /F1 10 Tf q /F2 20 Tf Q 100 700 Td (ABC) Tj ET",
         {over_b},
         "BT\n/F1 10 Tf\nq\n/F2 20 Tf\nQ\n100 700 Td\n[(A) -500(C)] TJ\nET"},
        {"text outside BT ... ET is judged with the text matrix as it stands",
         "100 700 Td (ABC) Tj BT ET (ABC) Tj",
         {{0, 0, 1000, 1000}},
         "100 700 Td\n[-1500] TJ\nBT\nET\n[-1500] TJ"},
        {"text outside BT ... ET elsewhere stays",
         "100 700 Td (ABC) Tj",
         {{0, 0, 50, 50}},
         "100 700 Td\n(ABC) Tj"},
        {"a font the page lacks measures 500",
         "BT /F9 10 Tf 100 700 Td (ABC) Tj ET",
         {over_b},
         "BT\n/F9 10 Tf\n100 700 Td\n[(A) -500(C)] TJ\nET"},
        {"cm and Tm place the glyphs",
         "2 0 0 2 0 0 cm BT /F1 5 Tf 1 0 0 1 50 350 Tm (ABC) Tj ET",
         {over_b},
         "2 0 0 2 0 0 cm\nBT\n/F1 5 Tf\n1 0 0 1 50 350 Tm\n[(A) -500(C)] TJ\nET"},
        {"a point region on a glyph's centre counts", abc, {{107.5, 703, 107.5, 703}}, abc_without_b},
        {"a centre on the region's edge counts",
         abc,
         {{102.5, 699, 104, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[-500(BC)] TJ\nET"},
        {"a region over part of a glyph but not its centre leaves it",
         abc,
         {{103, 699, 104.9, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n(ABC) Tj\nET"},
        {"regions over the top or the bottom of the glyphs leave them",
         abc,
         {{99, 703.5, 116, 712}, {99, 690, 116, 702.5}},
         "BT\n/F1 10 Tf\n100 700 Td\n(ABC) Tj\nET"},
        {"the centre of the height lies between descent and ascent",
         abc,
         {{106, 690, 109, 703}},
         abc_without_b},
        {"letter spacing: the box is the glyph, not its spacing",
         "BT /F1 10 Tf 12 Tc 100 700 Td (SECRET) Tj ET",
         {{185.5, 699, 189.5, 707}},
         "BT\n/F1 10 Tf\n12 Tc\n100 700 Td\n[(SECRE) -1700] TJ\nET"},
        {"letter spacing: a region over the gap after a glyph leaves it",
         "BT /F1 10 Tf 12 Tc 100 700 Td (SECRET) Tj ET",
         {{106, 699, 116, 707}},
         "BT\n/F1 10 Tf\n12 Tc\n100 700 Td\n(SECRET) Tj\nET"},
        {"vertical writing: glyphs go down from the current point",
         "BT /F3 10 Tf 100 700 Td <000100020003> Tj <0001> Tj ET",
         {{96, 682, 104, 688}, {96, 662, 104, 668}},
         "BT\n/F3 10 Tf\n100 700 Td\n[<0001> 1000<0003>] TJ\n[1000] TJ\nET"},
        {"vertical writing: positive array numbers move down",
         "BT /F3 10 Tf 100 700 Td [<0001> 1000 <0002>] TJ ET",
         {{96, 672, 104, 678}},
         "BT\n/F3 10 Tf\n100 700 Td\n[<0001> 1000 1000] TJ\nET"},
        {"vertical writing: a region beside the column leaves it",
         "BT /F3 10 Tf 100 700 Td <000100020003> Tj ET",
         {{105.5, 600, 120, 710}},
         "BT\n/F3 10 Tf\n100 700 Td\n<000100020003> Tj\nET"},
        {"following runs keep their place",
         "BT /F1 10 Tf 100 700 Td (ABC) Tj (DEF) Tj ET",
         {over_b, {121, 699, 124, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -500(C)] TJ\n[(D) -500(F)] TJ\nET"},
        {"array numbers move the glyphs after them",
         "BT /F1 10 Tf 100 700 Td [(A) -1000 (B)] TJ ET",
         {{117, 699, 118, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -1000 -500] TJ\nET"},
        {"TD sets the leading that T* uses",
         "BT /F1 10 Tf 100 712 Td 0 -12 TD (ABC) Tj T* (ABC) Tj ET",
         {over_b},
         "BT\n/F1 10 Tf\n100 712 Td\n0 -12 TD\n[(A) -500(C)] TJ\nT*\n(ABC) Tj\nET"},
        {"rise lifts the glyphs away from a region at the baseline",
         "BT /F1 10 Tf 3 Tr 50 Ts 100 700 Td (ABC) Tj ET",
         {over_b},
         "BT\n/F1 10 Tf\n3 Tr\n50 Ts\n100 700 Td\n(ABC) Tj\nET"},
        {"rise lifts the glyphs into a region above the baseline",
         "BT /F1 10 Tf 3 Tr 50 Ts 100 700 Td (ABC) Tj ET",
         {{106, 749, 109, 757}},
         "BT\n/F1 10 Tf\n3 Tr\n50 Ts\n100 700 Td\n[(A) -500(C)] TJ\nET"},
        {"q and Q keep the rise",
         "BT /F1 10 Tf q 50 Ts Q 100 700 Td (ABC) Tj ET",
         {over_b},
         "BT\n/F1 10 Tf\nq\n50 Ts\nQ\n100 700 Td\n[(A) -500(C)] TJ\nET"},
        {"no regions, nothing removed", abc, {}, "BT\n/F1 10 Tf\n100 700 Td\n(ABC) Tj\nET"},
        {"other operations pass as they were written",
         "0.25 0 0 RG [3 1] 0 d BI /W 1 /H 1 /BPC 8 /CS /G ID x EI " + abc,
         {over_b},
         "0.25 0 0 RG\n[3 1] 0 d\nBI /W 1 /H 1 /BPC 8 /CS /G ID x EI\n" + abc_without_b},
    };
    // More traces: composite <000100020003> puts code 2 at 105 to 111, centre 108, and it goes as
    // -600. With 100 Tw, the space pushes B to 210 to 215. A two-byte <0020> gets no word spacing,
    // so 0041 spans 110 to 120 and goes as -1000. In SECRET with 12 Tc, each glyph advances 17, so
    // T spans 185 to 190 and goes as -1700.
    for (const ScrubCase& c : cases) {
        // The streamed label names the failing row among the many checked in this one test.
        EXPECT_EQ(scrub(c.content, c.regions), c.expected) << c.what;
    }
}

// Removing B empties the Span: ActualText, Alt, E and Contents go, while Lang and Type stay, and
// the dictionary is rewritten with single spaces. With the tiny region nothing goes, and the
// dictionary keeps its spelling.
TEST(ScrubOperations, MarkedContentThatLostGlyphsLosesItsReplacementText) {
    // A header's text as its pagination artifact repeats it ("Contents")
    // goes as well; the language tag stays.
    const std::string marked =
        "/Span <</ActualText (ABC) /Lang (en) /Alt (x) /E (y) /Contents <414243> /Type /Pagination>> BDC " + abc +
        " EMC";
    EXPECT_EQ(scrub(marked, {over_b}), "/Span << /Lang (en) /Type /Pagination >> BDC\n" + abc_without_b + "\nEMC");
    EXPECT_EQ(scrub(marked, {{0, 0, 1, 1}}),
              "/Span <</ActualText (ABC) /Lang (en) /Alt (x) /E (y) /Contents <414243> /Type /Pagination>> "
              "BDC\nBT\n/F1 10 Tf\n100 700 Td\n(ABC) Tj\nET\nEMC");
    // Only the sequences still open around the removal are touched.
    const std::string closed_before = "/Span <</ActualText (Q)>> BDC EMC " + abc;
    EXPECT_EQ(scrub(closed_before, {over_b}), "/Span <</ActualText (Q)>> BDC\nEMC\n" + abc_without_b);
    // The outer Span loses its ActualText even though a BMC, which has no properties to clear,
    // lies between it and the removed glyph.
    const std::string nested = "/Span <</ActualText (O)>> BDC /P BMC " + abc + " EMC EMC";
    EXPECT_EQ(scrub(nested, {over_b}), "/Span << >> BDC\n/P BMC\n" + abc_without_b + "\nEMC\nEMC");
}

TEST(EncodeScrubbed, WritesKeptOperationsAsTheirUnchangedCopies) {
    // Contents whose operands keep unusual spellings, with regions that take
    // nothing away.
    const char* untouched[] = {
        "",
        "q 1 0 0 1 0 0 cm\r\n0 g Q",
        "0.123456789 -.5 5. +3 w [ (A)  -250 (B) ]TJ <41 42 4> Tj /A#20B gs",
        "/Span <</MCID 3 /Alt (x)>>BDC true null d0 EMC",
        "[[1 2][3]] d BI /W 1 /H 1 /BPC 8 /CS /G ID x EI 0 g % comment\n1 w",
        "BT /F1 10 Tf 100 700 Td (a\\)b\\101) Tj ET 0 g 1 2 (left over)",
    };
    for (const char* content : untouched) {
        Result<std::vector<ParsedOperation>> parsed = parse_content(content);
        ASSERT_TRUE(parsed) << content;
        const std::vector<PdfRect> far_away{{500, 500, 501, 501}};
        // Both the empty list and a region at 500 500 leave every glyph, since F1's text sits at
        // 100 700, so each content must come out as the parser read it.
        for (const std::vector<PdfRect>& regions : {std::vector<PdfRect>{}, far_away}) {
            Result<ScrubbedContent> scrubbed =
                scrub_content(*parsed, test_fonts(), regions, {}, nullptr);
            ASSERT_TRUE(scrubbed) << content;
            // No glyph, XObject, image or property list was touched, so changed must stay false.
            EXPECT_FALSE(scrubbed->changed) << content;
            EXPECT_EQ(encoded_or_error(encode_scrubbed(*scrubbed)), encoded_unchanged(*parsed)) << content;
        }
    }
}

TEST(EncodeScrubbed, MixesKeptAndNewOperationsInOrder) {
    // The scrub helper compares the text written straight with the text of
    // the owned copies; these contents put changed operations first, last,
    // next to each other and between kept ones.
    const std::string paths = "0 0 m 10.50 0 l 10 10 20 20 30 30 c h f";
    const std::string paths_written = "0 0 m\n10.50 0 l\n10 10 20 20 30 30 c\nh\nf";
    // The quote row turns one input operation into four new ones (Tw, Tc, T*, TJ) followed by a
    // kept stretch. The last row puts a rewritten BDC and an untouched one in the same output.
    const ScrubCase cases[] = {
        {"a change first", "/F1 10 Tf 100 700 Td (ABC) Tj " + paths, {over_b},
         "/F1 10 Tf\n100 700 Td\n[(A) -500(C)] TJ\n" + paths_written},
        {"a change last", paths + " BT /F1 10 Tf 100 700 Td (ABC) Tj", {over_b},
         paths_written + "\nBT\n/F1 10 Tf\n100 700 Td\n[(A) -500(C)] TJ"},
        {"changes next to each other",
         "BT /F1 10 Tf 100 700 Td (ABC) Tj (DEF) Tj ET",
         {over_b, {121, 699, 124, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -500(C)] TJ\n[(D) -500(F)] TJ\nET"},
        {"a change between kept stretches", paths + " " + abc + " " + paths, {over_b},
         paths_written + "\n" + abc_without_b + "\n" + paths_written},
        {"one operation becoming four",
         "BT /F1 10 Tf 12 TL 100 712 Td 1 0.5 (ABC) \" ET " + paths,
         {over_b},
         "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n1 Tw\n0.5 Tc\nT*\n[(A) -550(C)] TJ\nET\n" + paths_written},
        {"a marked-content sequence that changed and one that did not",
         "/Span <</Alt (x)>> BDC " + abc + " EMC /Span <</Alt (y)>> BDC " + paths + " EMC",
         {over_b},
         "/Span << >> BDC\n" + abc_without_b + "\nEMC\n/Span <</Alt (y)>> BDC\n" + paths_written + "\nEMC"},
    };
    for (const ScrubCase& c : cases) {
        EXPECT_EQ(scrub(c.content, c.regions), c.expected) << c.what;
    }
}

// Draws XObject Old as New and leaves Gone out; inline images become one
// with other data. Everything else stays.
class ReplacingHooks final : public ScrubHooks {
  public:
    // An empty list leaves Gone out, a list of one Do draws New in place of Old, and nullopt keeps
    // every other XObject. The matrix and text state passed in are not used.
    Result<std::optional<std::vector<ContentOperation>>> xobject(const ParsedOperation& operation,
                                                                 const Matrix&, const TextState&) override {
        using Drawn = std::optional<std::vector<ContentOperation>>;
        // The name is compared without its slash, as the operand's bytes are read here.
        const std::string& name = operation.operands.at(0).bytes;
        if (name == "Old") return Drawn(std::vector<ContentOperation>{{"Do", {ContentOperand::name("New")}}});
        if (name == "Gone") return Drawn(std::vector<ContentOperation>{});
        return Drawn();
    }
    // Every inline image is replaced, so any content holding one counts as changed. The raw
    // operand holds the image's text up to its data, and the output shows it followed by EI.
    Result<std::optional<ContentOperation>> inline_image(const ParsedOperation&, const Matrix&) override {
        return std::optional<ContentOperation>(ContentOperation{"EI", {ContentOperand::raw("BI /W 1 ID y")}});
    }
    // No named property lists occur in these contents, so nothing is reported as changed.
    Result<bool> drop_named_replacement_text(const std::string&) override { return false; }
    // GS2 sets font F2 at 10 points; Masked draws a soft mask that lost pixels.
    Result<GraphicsStateUse> graphics_state(const ParsedOperation& operation, const Matrix&) override {
        // GS2 points into this object's fonts_, which lives as long as the hooks and so outlasts
        // each scrub they are passed to. Masked swaps the gs for /Copy gs. Any other name, such as
        // GS1, changes nothing.
        const std::string& name = operation.operands.at(0).bytes;
        if (name == "GS2") return GraphicsStateUse{&fonts_.at("F2"), 10, std::nullopt};
        if (name == "Masked")
            return GraphicsStateUse{nullptr, std::nullopt,
                                    std::vector<ContentOperation>{{"gs", {ContentOperand::name("Copy")}}}};
        return GraphicsStateUse{};
    }

  private:
    // Kept as a member, not a temporary, so the pointer that GS2 hands out stays valid.
    const PageFontMetrics fonts_ = test_fonts();
};

// With no regions, every change here comes from the hooks, so changed must be true. The straight
// and the owned encodings must both give the expected text.
TEST(EncodeScrubbed, WritesWhatTheHooksReplaceBetweenKeptOperations) {
    const struct {
        const char* what;
        const char* content;
        const char* expected;
    } cases[] = {
        {"a replaced XObject between kept operations", "q /Old Do Q", "q\n/New Do\nQ"},
        {"a dropped XObject does not come back with the operations after it", "0 g /Gone Do 1 g /Gone Do",
         "0 g\n1 g"},
        {"only the dropped one goes", "/Gone Do /Kept Do", "/Kept Do"},
        {"a replaced inline image", "0 g BI /W 1 ID x EI 1 g", "0 g\nBI /W 1 ID y EI\n1 g"},
    };
    for (const auto& c : cases) {
        Result<std::vector<ParsedOperation>> parsed = parse_content(c.content);
        ASSERT_TRUE(parsed) << c.what;
        ReplacingHooks hooks;
        Result<ScrubbedContent> scrubbed = scrub_content(*parsed, test_fonts(), {}, {}, &hooks);
        ASSERT_TRUE(scrubbed) << c.what;
        EXPECT_TRUE(scrubbed->changed) << c.what;
        EXPECT_EQ(encoded_or_error(encode_scrubbed(*scrubbed)), c.expected) << c.what;
        // owned_operations flattens the kept stretches into copies; encoding those must give the
        // same text as encode_scrubbed.
        EXPECT_EQ(encoded_or_error(encode_content(owned_operations(*scrubbed))), c.expected) << c.what;
    }
}

// Regions are empty, so only hook replacements clear Alt and ActualText. MCID stays in the
// dictionary, and a kept XObject leaves its BDC as written.
TEST(ScrubOperations, MarkedContentAroundAReplacedDrawingLosesItsReplacementText) {
    const struct {
        const char* what;
        const char* content;
        const char* expected;
    } cases[] = {
        {"an XObject drawn as a copy", "/Figure <</Alt (a photo) /MCID 2>> BDC /Old Do EMC",
         "/Figure << /MCID 2 >> BDC\n/New Do\nEMC"},
        {"an XObject left out", "/Figure <</ActualText (x)>> BDC q /Gone Do Q EMC", "/Figure << >> BDC\nq\nQ\nEMC"},
        {"an inline image", "/Figure <</Alt (a chart)>> BDC BI /W 1 ID x EI EMC",
         "/Figure << >> BDC\nBI /W 1 ID y EI\nEMC"},
        {"an XObject kept as it was", "/Figure <</Alt (a logo)>> BDC /Kept Do EMC",
         "/Figure <</Alt (a logo)>> BDC\n/Kept Do\nEMC"},
        {"a soft mask drawn as a copy", "/Figure <</Alt (a photo)>> BDC /Masked gs 0 0 9 9 re f EMC",
         "/Figure << >> BDC\n/Copy gs\n0 0 9 9 re\nf\nEMC"},
    };
    for (const auto& c : cases) {
        Result<std::vector<ParsedOperation>> parsed = parse_content(c.content);
        ASSERT_TRUE(parsed) << c.what;
        ReplacingHooks hooks;
        Result<ScrubbedContent> scrubbed = scrub_content(*parsed, test_fonts(), {}, {}, &hooks);
        ASSERT_TRUE(scrubbed) << c.what;
        EXPECT_EQ(encoded_or_error(encode_scrubbed(*scrubbed)), c.expected) << c.what;
    }
}

// Expected order follows discovery. MCID 0 comes first. MCID 1 is absent, because its text at 300
// lies away from over_b. Then the outer Sect 5 comes before the inner Span 3. The repeated 0 is
// not listed again, 7 is listed for the replaced Old, and 8 is absent because Kept stays.
TEST(ScrubOperations, ReportsTheMarkedContentIdsThatLostSomething) {
    const std::string content =
        "/P <</MCID 0>> BDC " + abc + " EMC "                              // loses B
        "/P <</MCID 1>> BDC BT /F1 10 Tf 300 700 Td (ABC) Tj ET EMC "       // loses nothing
        "/Sect <</MCID 5>> BDC /Span <</MCID 3 /Lang (en)>> BDC " + abc +  // nested, both lose
        " EMC EMC /P <</MCID 0>> BDC " + abc + " EMC "                     // the same id again
        "/Figure <</MCID 7>> BDC /Old Do EMC /Figure <</MCID 8>> BDC /Kept Do EMC";
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    ASSERT_TRUE(parsed);
    ReplacingHooks hooks;
    // The content stream named in DrawnContent is the object each returned reference carries
    // beside its MCID.
    const QPDFObjGen page(12, 0);
    Result<ScrubbedContent> scrubbed = scrub_content(*parsed, test_fonts(), {over_b}, {{}, {}, page}, &hooks);
    ASSERT_TRUE(scrubbed);
    const std::vector<MarkedContentRef> expected = {{page, 0}, {page, 5}, {page, 3}, {page, 7}};
    EXPECT_EQ(scrubbed->emptied_marked_content, expected);
}

// GS1 gives an empty GraphicsStateUse and changes nothing, so F1 at 20 holds until GS2 sets F2 at
// 10. Code 2 then spans 105 to 111, with its centre at 108 inside 107 to 109, and goes as -600.
TEST(ScrubOperations, MeasuresWithTheFontOfAGraphicsState) {
    // GS2 sets F2 at 10 points, whose codes 1, 2 and 3 advance 5, 6 and 10.
    Result<std::vector<ParsedOperation>> parsed =
        parse_content("BT /F1 20 Tf /GS1 gs /GS2 gs 100 700 Td <000100020003> Tj q /F1 10 Tf Q (x) Tj ET");
    ASSERT_TRUE(parsed);
    ReplacingHooks hooks;
    Result<ScrubbedContent> scrubbed = scrub_content(*parsed, test_fonts(), {{107, 699, 109, 710}}, {}, &hooks);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(encoded_or_error(encode_scrubbed(*scrubbed)),
              "BT\n/F1 20 Tf\n/GS1 gs\n/GS2 gs\n100 700 Td\n[<0001> -600<0003>] TJ\nq\n/F1 10 Tf\nQ\n(x) Tj\nET");
}

TEST(ScrubOperations, StartsFromTheTextStateItIsGiven) {
    // A form drawn inside a text state takes over its font, size and spacing.
    const PageFontMetrics fonts = test_fonts();
    // Code 1 advances 5 plus Tc 1. Code 2 starts at 106 and its box is its width of 6, 106 to 112,
    // hence the centre at 109; the number -700 also carries the spacing.
    TextState inherited;
    inherited.font = &fonts.at("F2");
    inherited.size = 10;
    inherited.char_spacing = 1;
    Result<std::vector<ParsedOperation>> parsed = parse_content("BT 100 700 Td <000100020003> Tj ET");
    ASSERT_TRUE(parsed);
    // Codes 1, 2 and 3 advance 6, 7 and 11: the centre of code 2 at 109.
    Result<ScrubbedContent> scrubbed =
        scrub_content(*parsed, fonts, {{108.5, 699, 109.5, 710}}, {{}, inherited, {}}, nullptr);
    ASSERT_TRUE(scrubbed);
    EXPECT_EQ(encoded_or_error(encode_scrubbed(*scrubbed)), "BT\n100 700 Td\n[<0001> -700<0003>] TJ\nET");
}

// A page shown up to x 112: C's box reaches from 110 to 115, its centre
// off the page at 112.5.
TEST(ScrubOperations, AGlyphRunningOffThePageGoesWhenAllOfItThatShowsIsCovered) {
    // Default matrix, text state and stream, with a shown page that ends at x 112.
    const DrawnContent shown_to_112{{}, {}, {}, PdfRect{0, 0, 112, 792}};
    struct Case {
        const char* what;
        std::vector<PdfRect> regions;
        std::optional<PdfRect> page;
        std::string expected;
    };
    // C's box is 110 to 115 by 698 to 708, and the page shows 110 to 112 of it. The first region
    // covers that part, so C goes as -500. Starting at 699 misses the foot at 698, and ending at
    // 111.5 misses the last half unit. With no page, only the centre at 112.5 counts, which lies
    // outside the region. A page to 200 puts the centre on the page, outside the region.
    const Case cases[] = {
        {"a region over the page's edge", {{109, 690, 112, 720}}, shown_to_112.shown_page,
         "BT\n/F1 10 Tf\n100 700 Td\n[(AB) -500] TJ\nET"},
        {"a region short of the glyph's foot", {{109, 699, 112, 720}}, shown_to_112.shown_page, abc},
        {"a region short of the page's edge", {{109, 690, 111.5, 720}}, shown_to_112.shown_page, abc},
        {"no page known", {{109, 690, 112, 720}}, std::nullopt, abc},
        {"a page that shows all of the glyph", {{109, 690, 112, 720}}, PdfRect{0, 0, 200, 792}, abc},
    };
    for (const Case& c : cases) {
        Result<std::vector<ParsedOperation>> parsed = parse_content(abc);
        ASSERT_TRUE(parsed);
        Result<ScrubbedContent> scrubbed =
            scrub_content(*parsed, test_fonts(), c.regions, {{}, {}, {}, c.page}, nullptr);
        ASSERT_TRUE(scrubbed);
        const std::string written = encoded_or_error(encode_scrubbed(*scrubbed));
        // Unchanged rows compare with the plain copies, because the output separates operations
        // with newlines while abc uses spaces.
        EXPECT_EQ(written, c.expected == abc ? encoded_unchanged(*parsed) : c.expected) << c.what;
    }
}

// The operator "0 g" with its space, and the empty operator, are ones encode_content refuses. With
// no regions, the scrub passes both through as kept operations.
TEST(EncodeScrubbed, RefusesWhatEncodeContentRefuses) {
    // Operators the parser would not give, as a kept operation and as a new one.
    std::vector<ParsedOperation> operations(2);
    operations[0].op = "0 g";
    operations[1].op = "";
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::vector<ParsedOperation> one{operations[i]};
        Result<ScrubbedContent> scrubbed = scrub_content(one, test_fonts(), {}, {}, nullptr);
        ASSERT_TRUE(scrubbed);
        Result<std::string> direct = encode_scrubbed(*scrubbed);
        Result<std::string> owned = encode_content(owned_operations(*scrubbed));
        // Both the kept path and the owned path must fail, with the same message.
        ASSERT_FALSE(direct);
        ASSERT_FALSE(owned);
        EXPECT_EQ(direct.error(), owned.error());
        // Replacing the pieces with a new operation of the same operator tests the
        // written-in-place path. input still refers to one, which is alive here.
        scrubbed->pieces = {ContentOperation{operations[i].op, {}}};
        Result<std::string> added = encode_scrubbed(*scrubbed);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), owned.error());
    }
}

TEST(GlyphCodes, SplitsByFontKind) {
    // Two bytes are read big-endian: 01 02 gives 0x0102. The odd last byte 03 becomes the one-byte
    // code 3, as in the composite-font row with <000102>.
    std::vector<GlyphCode> two = glyph_codes(std::string("\x01\x02\x03", 3), true);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].code, 0x0102u);
    EXPECT_EQ(two[0].bytes, std::string("\x01\x02", 2));
    EXPECT_EQ(two[1].code, 3u);
    EXPECT_EQ(two[1].bytes, "\x03");
    // The literal is split in two because the hex escape would otherwise swallow the following A,
    // which is a hex digit.
    std::vector<GlyphCode> one = single_byte_codes(
        "\xff"
        "A");
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].code, 255u);
    EXPECT_EQ(one[1].code, 65u);
}

TEST(Matrices, MultiplyFirstThenSecond) {
    Matrix scale{2, 0, 0, 2, 0, 0};
    Matrix move{1, 0, 0, 1, 10, 20};
    // multiply(a, b) applies a first: the origin moves to 10 20, then scales to 20 40, which e and
    // f hold.
    Matrix m = multiply(move, scale);  // move, then scale
    EXPECT_EQ(m.e, 20);
    EXPECT_EQ(m.f, 40);
    // Seven numbers still give a matrix from the first six. A name in the fifth place, or only
    // five operands, gives none.
    Result<std::vector<ParsedOperation>> parsed =
        parse_content("1 2 3 4 5 6 7 cm 1 2 3 4 5 /x cm 1 2 3 4 5 cm");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(operands_as_matrix((*parsed)[0].operands));
    EXPECT_FALSE(operands_as_matrix((*parsed)[1].operands));
    EXPECT_FALSE(operands_as_matrix((*parsed)[2].operands));
}

}  // namespace
}  // namespace sheafmill
