// Text boxes: layout, the operators drawn, fonts and what readers make of them.
#include "pdf_edit/text_boxes.hpp"

#include <gtest/gtest.h>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Builds a box on page 1 from page fractions, with y measured down from the top as the expected
// numbers show; color and background keep their initialisers.
TextBoxEdit box(double x, double y, double w, double h, std::string text, double font_size) {
    TextBoxEdit b;
    b.pageNumber = 1;
    b.x = x, b.y = y, b.w = w, b.h = h;
    b.text = std::move(text);
    b.fontSize = font_size;
    return b;
}

// The content one box appends to a 612 × 792 page.
std::string drawn(const TextBoxEdit& edit) {
    // A fresh one-page fixture per call, so the font name in every expected string is the first
    // free one, /SmTb.
    Fixture f;
    auto page = f.page("page");
    f.set_pages({page});
    Status drawn = draw_text_boxes(f.qpdf(), {edit});
    EXPECT_TRUE(drawn) << drawn.error();
    return testing::last_content(page);
}

// First case traced: left 0.1 × 612 = 61.2, width 0.3 × 612 = 183.6, top 792 − 79.2 = 712.8. Two
// lines at leading 1.2 × 16 = 19.2 plus 6 give 44.4, more than 0.05 × 792 = 39.6, so the box grows
// down to 668.4. The first baseline is 15 below the top, at 697.8, and the text starts 3 in, at
// 64.2.
TEST(DrawTextBoxes, WorkedExamplesByteForByte) {
    // Sizes 0 and 100 both give 0.55 × 39.6 = 21.78. The long line widens its box to 203.424,
    // placed to end at 612. Three lines at y 0.99 need 63.6, so the box sits on 0 with its
    // baseline at 48.6.
    struct Case {
        const char* what;
        TextBoxEdit edit;
        std::string content;
    } cases[] = {
        {"two lines grow the box", box(0.1, 0.1, 0.3, 0.05, "Hello\nWorld", 16),
         "\nq\n1 1 1 rg\n61.2 668.4 183.6 44.4 re\nf\nBT\n/SmTb 16 Tf\n0.06666667 0.09411765 0.15294118 rg\n"
         "19.2 TL\n64.2 697.8 Td\n(Hello) Tj\nT*\n(World) Tj\nET\nQ"},
        {"size 0 is fitted to the box", box(0.1, 0.1, 0.3, 0.05, "Hi", 0),
         "\nq\n1 1 1 rg\n61.2 673.2 183.6 39.6 re\nf\nBT\n/SmTb 21.78 Tf\n0.06666667 0.09411765 0.15294118 rg\n"
         "26.136 TL\n64.2 693.465 Td\n(Hi) Tj\nET\nQ"},
        {"size 100 is fitted to the box", box(0.1, 0.1, 0.3, 0.05, "Hi", 100),
         "\nq\n1 1 1 rg\n61.2 673.2 183.6 39.6 re\nf\nBT\n/SmTb 21.78 Tf\n0.06666667 0.09411765 0.15294118 rg\n"
         "26.136 TL\n64.2 693.465 Td\n(Hi) Tj\nET\nQ"},
        {"a long line moves the box left", box(0.9, 0.5, 0.05, 0.05, "A fairly long line of text here", 16),
         "\nq\n1 1 1 rg\n408.576 356.4 203.424 39.6 re\nf\nBT\n/SmTb 16 Tf\n0.06666667 0.09411765 0.15294118 rg\n"
         "19.2 TL\n411.576 381 Td\n(A fairly long line of text here) Tj\nET\nQ"},
        {"three lines at the bottom move the box up", box(0.1, 0.99, 0.3, 0.05, "a\nb\nc", 16),
         "\nq\n1 1 1 rg\n61.2 0 183.6 63.6 re\nf\nBT\n/SmTb 16 Tf\n0.06666667 0.09411765 0.15294118 rg\n"
         "19.2 TL\n64.2 48.6 Td\n(a) Tj\nT*\n(b) Tj\nT*\n(c) Tj\nET\nQ"},
    };
    // c.what names the failing case, since every case shares this one assertion.
    for (const Case& c : cases) EXPECT_EQ(drawn(c.edit), c.content) << c.what;
}

TEST(DrawTextBoxes, BackgroundColourAndCharacters) {
    // Empty text still draws one empty line. A transparent background drops the rectangle and its
    // fill, and #f00 gives 1 0 0.
    TextBoxEdit plain = box(0.1, 0.1, 0.3, 0.05, "", 16);
    plain.background = "transparent";
    plain.color = "#f00";
    EXPECT_EQ(drawn(plain), "\nq\nBT\n/SmTb 16 Tf\n1 0 0 rg\n19.2 TL\n64.2 697.8 Td\n() Tj\nET\nQ");

    // A carriage return is dropped wherever it stands; characters are cut to
    // their low 8 bits and escaped as the string syntax needs.
    TextBoxEdit odd = box(0.1, 0.1, 0.3, 0.05, "(a)\r\nb\rc\\ \xE2\x82\xAC \xC3\xA9", 16);
    // Still a white background despite the blanks and capitals. In the expected text the
    // parentheses and backslash are escaped, the carriage returns are gone so b and c join, and
    // each multibyte character is reduced to one byte.
    odd.background = "  WHITE ";
    EXPECT_EQ(drawn(odd), "\nq\n1 1 1 rg\n61.2 668.4 183.6 44.4 re\nf\nBT\n/SmTb 16 Tf\n"
                          "0.06666667 0.09411765 0.15294118 rg\n19.2 TL\n64.2 697.8 Td\n(\\(a\\)) Tj\nT*\n"
                          "(bc\\\\ \xAC \xE9) Tj\nET\nQ");
}

TEST(LayoutTextBox, FontSizeRules) {
    // Boxes here are 0.5 × 792 = 396 high, so a fitted size would be 0.55 × 396 = 217.8, which is
    // why the cap of 72 shows.
    const PageBox page{0, 0, 612, 792};
    struct Case {
        double font_size;
        std::string text;
        double w;
        double size;
    } cases[] = {
        {16, "short", 0.5, 16},
        {3, "short", 0.5, 72},    // fitted: 0.55 of the box height, at most 72
        {80, "short", 0.5, 72},   // taken, then drawn at 72 at most
        {96, "short", 0.5, 72},
        // Far too wide for the page: shrunk so the line and 6 fit, never below 4.
        {40, std::string(400, 'W'), 0.5, 4},
    };
    for (const Case& c : cases) {
        TextBoxLayout layout = layout_text_box(box(0, 0, c.w, 0.5, c.text, c.font_size), page);
        EXPECT_NEAR(layout.size, c.size, 1e-9) << c.font_size;
    }
    // Sixty m's at size s span 60 × 0.833 × s = 49.98 s. With 6 added, the line fits 612 only up
    // to about s = 12.12, so the box widens to the page and the size drops, but not to the floor
    // of 4.
    TextBoxLayout wide = layout_text_box(box(0, 0, 0.1, 0.1, std::string(60, 'm'), 40), page);
    EXPECT_LE(text_width_helvetica(std::string(60, 'm'), wide.size) + 6, 612 + 1e-9);
    EXPECT_NEAR(wide.width, 612, 1e-9);
    EXPECT_GT(wide.size, 4);
}

TEST(TextBoxHelpers, WidthsLinesAndColours) {
    struct Width {
        std::string text;
        double thousandths;
    } widths[] = {
        {" ", 278}, {"0", 556}, {"i", 222}, {"m", 833}, {"W", 944}, {"@", 1015}, {"'", 191}, {"`", 333},
        {"~", 584}, {"\x7F", 556}, {"\xC2\xA9", 556}, {"\xC3\x87", 722}, {"\xC3\xA9", 556}, {"\xC3\xAC", 222},
        {"\xC3\x86", 556}, {"\xC3\xBF", 500}, {"\xE2\x82\xAC", 556}, {"\n", 556}, {"Hello", 2278},
    };
    // Widths are thousandths of the size, so at size 10 each expectation is thousandths / 100.
    // Hello is the sum 722 + 556 + 222 + 222 + 556.
    for (const Width& w : widths) EXPECT_NEAR(text_width_helvetica(w.text, 10), w.thousandths / 100.0, 1e-9) << w.text;

    using Lines = std::vector<std::string>;
    // Empty text gives one empty line, which is why an empty box still draws "() Tj".
    EXPECT_EQ(split_text_lines(""), Lines{""});
    EXPECT_EQ(split_text_lines("a\n"), (Lines{"a", ""}));
    EXPECT_EQ(split_text_lines("a\n\nb"), (Lines{"a", "", "b"}));

    struct Color {
        const char* text;
        RgbColor rgb;
    } colors[] = {
        {"#abc", {0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f}},
        {"abc", {0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f}},
        {" ABC ", {0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f}},
        {"##ff0000", {1, 0, 0}},
        {"red", {0.067f, 0.094f, 0.153f}},
        {"#12345", {0.067f, 0.094f, 0.153f}},
        {"#ggg", {0.067f, 0.094f, 0.153f}},
        {"", {0.067f, 0.094f, 0.153f}},
    };
    // Compared exactly: short forms double each digit (abc is aabbcc), and results must equal
    // value / 255.0f and the fallback literals bit for bit.
    for (const Color& c : colors) {
        RgbColor got = parse_hex_color(c.text);
        EXPECT_EQ(got.r, c.rgb.r) << c.text;
        EXPECT_EQ(got.g, c.rgb.g) << c.text;
        EXPECT_EQ(got.b, c.rgb.b) << c.text;
    }
}

TEST(DrawTextBoxes, OneFontPerPageAndOneStreamPerBox) {
    Fixture f;
    auto first = f.page("first");
    // Because the resources are shared, the second page's font has to take /SmTb2.
    auto second = f.page("second");  // shares the fixture's resources with the first
    f.set_pages({first, second});
    std::vector<TextBoxEdit> boxes = {box(0.1, 0.1, 0.3, 0.05, "one", 16), box(0.1, 0.3, 0.3, 0.05, "two", 16),
                                      box(0.1, 0.5, 0.3, 0.05, "three", 16), box(0, 0, 1, 1, "skipped", 16),
                                      box(0, 0, 1, 1, "skipped", 16)};
    boxes[2].pageNumber = 2;
    // Page numbers count from 1, so 0 and 3 fall outside this two-page document and are skipped,
    // not treated as errors.
    boxes[3].pageNumber = 0;
    boxes[4].pageNumber = 3;
    ASSERT_TRUE(draw_text_boxes(f.qpdf(), boxes));

    EXPECT_EQ(first.getKey("/Contents").getArrayNItems(), 3);
    EXPECT_EQ(second.getKey("/Contents").getArrayNItems(), 2);
    QPDFObjectHandle fonts = f.resources().getKey("/Font");
    ASSERT_TRUE(fonts.hasKey("/SmTb"));
    ASSERT_TRUE(fonts.hasKey("/SmTb2"));
    EXPECT_FALSE(fonts.hasKey("/SmTb3"));
    EXPECT_TRUE(testing::contains(testing::last_content(second), "/SmTb2 16 Tf"));
    QPDFObjectHandle font = fonts.getKey("/SmTb");
    EXPECT_EQ(font.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type1");

    // The written file must pass qpdf's check and read back through pdftotext without the skipped
    // boxes' text.
    std::string bytes = testing::written(f.qpdf());
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    std::string text = testing::pdftotext(bytes);
    for (const char* word : {"one", "two", "three"}) EXPECT_TRUE(testing::contains(text, word)) << text;
    EXPECT_FALSE(testing::contains(text, "skipped"));
}

TEST(DrawTextBoxes, ReadersSeeLatin1LettersAsTyped) {
    Fixture f;
    auto page = f.page("page");
    f.set_pages({page});
    // Input and expected text are the same UTF-8, so the single bytes drawn must read back as
    // those letters.
    ASSERT_TRUE(draw_text_boxes(f.qpdf(), {box(0.1, 0.1, 0.5, 0.05, "caf\xC3\xA9 \xC3\x87" "a 'q' `g`", 16)}));
    std::string text = testing::pdftotext(testing::written(f.qpdf()));
    EXPECT_TRUE(testing::contains(text, "caf\xC3\xA9 \xC3\x87" "a 'q' `g`")) << text;
}

TEST(DrawTextBoxes, FailuresEndTheStage) {
    Fixture f;
    // Built without a MediaBox, and removing /Parent below leaves none to inherit.
    auto no_box = f.page("no box", "", false);
    auto odd = f.page("odd resources", "/Resources 3");
    f.set_pages({no_box, odd});
    no_box.removeKey("/Parent");
    TextBoxEdit edit = box(0, 0, 0.5, 0.5, "x", 16);
    // The first failure ends the call with its message; an empty list succeeds.
    Status missing = draw_text_boxes(f.qpdf(), {edit});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "page missing MediaBox");
    edit.pageNumber = 2;
    Status resources = draw_text_boxes(f.qpdf(), {edit});
    ASSERT_FALSE(resources);
    EXPECT_EQ(resources.error(), "page Resources has unexpected type");
    EXPECT_TRUE(draw_text_boxes(f.qpdf(), {}));
}

}  // namespace
}  // namespace sheafmill
