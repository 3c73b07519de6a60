// Encoding content operations into content-stream text.
#include "pdf_edit/content_encoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sheafmill {
namespace {

using O = ContentOperand;

// Turns a failed encoding into a test failure with its message, and returns "" so the caller's
// comparison also fails.
std::string encoded(const std::vector<ContentOperation>& operations) {
    Result<std::string> text = encode_content(operations);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

// Each value is first rounded to float; the expected text is that float's shortest plain decimal,
// e.g. 1.0 / 3.0 gives "0.33333334" and 1e-7 gives "0.0000001" without an exponent.
TEST(FormatReal, ShortestPlainDecimalOfTheSinglePrecisionValue) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},           {0.5, "0.5"},          {-0.0, "0"},         {0.0, "0"},
        {61.2, "61.2"},       {0.92, "0.92"},        {1.836, "1.836"},    {203.424, "203.424"},
        {0.06666667, "0.06666667"}, {1e-7, "0.0000001"}, {1e10, "10000000000"}, {-12.25, "-12.25"},
        {1.0 / 3.0, "0.33333334"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_real(static_cast<float>(c.value)), c.text) << c.value;
        // Reads back as the same single-precision value.
        EXPECT_EQ(std::stof(format_real(static_cast<float>(c.value))), static_cast<float>(c.value));
    }
}

TEST(EncodeContent, OneOperationPerLineOperandsThenOperator) {
    // An empty list of operations encodes to empty text, not a lone line feed.
    EXPECT_EQ(encoded({}), "");
    EXPECT_EQ(encoded({{"q", {}}, {"re", real_operands({61.2, 668.4, 183.6, 44.4})}, {"f", {}}, {"Q", {}}}),
              "q\n61.2 668.4 183.6 44.4 re\nf\nQ");
    EXPECT_EQ(encoded({{"Tf", {O::name("SmTb"), O::real(16)}}, {"J", {O::integer(1)}}, {"j", {O::integer(-3)}}}),
              "/SmTb 16 Tf\n1 J\n-3 j");
    // The dictionary writes a blank after "<<" and after each value, then the operator follows the
    // operand's own blank.
    EXPECT_EQ(encoded({{"BDC", {O::name("Span"), O::dictionary({O::name("MCID"), O::integer(0)})}},
                       {"x", {O::boolean(true), O::boolean(false), O::null()}}}),
              "/Span << /MCID 0 >> BDC\ntrue false null x");
}

TEST(EncodeContent, StringsAndNamesEscapedAsThePdfSyntaxRequires) {
    struct Case {
        ContentOperand operand;
        std::string text;
    } cases[] = {
        {O::literal_string(""), "()"},
        {O::literal_string("Hello"), "(Hello)"},
        {O::literal_string("a(b)c\\d"), "(a\\(b\\)c\\\\d)"},
        {O::literal_string("cr\rlf\n"), "(cr\\rlf\\n)"},
        {O::literal_string(std::string("\xAC\x00\xFF", 3)), std::string("(\xAC\x00\xFF)", 5)},
        {O::hex_string(std::string("\x00\x1f\xab", 3)), "<001FAB>"},
        {O::hex_string(""), "<>"},
        {O::name("F1"), "/F1"},
        {O::name("A B#(x)/"), "/A#20B#23#28x#29#2F"},
        {O::name("\xE9"), "/#E9"},
        {O::name(""), "/"},
    };
    // Each operand is written before one blank and the operator "x", so the expected text ends in
    // " x".
    for (const Case& c : cases) EXPECT_EQ(encoded({{"x", {c.operand}}}), c.text + " x");
}

TEST(EncodeContent, ArraysPutBlanksOnlyBeforeNumbersBooleansAndNull) {
    EXPECT_EQ(encoded({{"TJ", {O::array({O::literal_string("A"), O::real(-120), O::literal_string("B")})}}}),
              "[(A) -120(B)] TJ");
    // Blanks go before 2, true, null and 4 only: "null<01>/N[3] 4", because hex strings, names and
    // arrays open with a delimiter.
    EXPECT_EQ(encoded({{"TJ", {O::array({O::real(1), O::integer(2), O::boolean(true), O::null(),
                                         O::hex_string("\x01"), O::name("N"), O::array({O::real(3)}),
                                         O::real(4)})}}}),
              "[1 2 true null<01>/N[3] 4] TJ");
    EXPECT_EQ(encoded({{"d", {O::array({}), O::integer(0)}}}), "[] 0 d");
    // Raw text counts as a regular token, so it gets a blank after the name.
    EXPECT_EQ(encoded({{"x", {O::array({O::name("A"), O::raw("raw")})}}}), "[/A raw] x");
}

TEST(EncodeContent, RawTextAndTheQuoteOperatorsPassThrough) {
    // Raw text is copied without escaping, and the quote operators hold no blank or delimiter, so
    // they pass the operator check.
    EXPECT_EQ(encoded({{"EI", {O::raw("BI /W 1 /H 1 ID \x01\x02")}}, {"'", {O::literal_string("a")}},
                       {"\"", {O::real(1), O::real(2), O::literal_string("b")}}}),
              "BI /W 1 /H 1 ID \x01\x02 EI\n(a) '\n1 2 (b) \"");
}

TEST(EncodeContent, RefusesWhatCannotBeWritten) {
    const std::vector<std::vector<ContentOperation>> bad = {
        {{"w", {O::real(std::numeric_limits<double>::infinity())}}},
        {{"w", {O::real(std::nan(""))}}},
        {{"Tf", {O::name(std::string("a\0b", 3)), O::real(1)}}},
        {{"x", {O::dictionary({O::integer(1), O::integer(2)})}}},
        {{"x", {O::dictionary({O::name("K")})}}},
        {{"", {}}},
        {{"a b", {}}},
        {{"q", {}}, {"[", {}}},
    };
    // Each list must fail as a whole: infinite and NaN reals, a name with a zero byte, a non-name
    // key, a key without a value, an empty operator, a blank inside one, and "[" after a valid
    // "q".
    for (const auto& operations : bad) EXPECT_FALSE(encode_content(operations));
}

}  // namespace
}  // namespace sheafmill
