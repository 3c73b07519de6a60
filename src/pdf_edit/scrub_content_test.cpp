// Reading content into operations that are written back as they were read.
#include "pdf_edit/scrub_content.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// Parses, writes each operation back unchanged and encodes; any failure becomes text, so a
// mismatch shows the message.
std::string round_trip(std::string_view content) {
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    if (!parsed) return "error: " + parsed.error();
    std::vector<ContentOperation> out;
    for (const ParsedOperation& operation : *parsed) out.push_back(unchanged_operation(operation));
    Result<std::string> encoded = encode_content(out);
    return encoded ? *encoded : "encode error: " + encoded.error();
}

struct RoundTripCase {
    const char* what;
    std::string content;
    std::string expected;
};

// The encoder writes one operation per line with a space before each operator; operand text,
// escapes and the spacing inside arrays come back as read.
TEST(ParseContent, WritesOperandsBackAsTheyWereWritten) {
    const RoundTripCase cases[] = {
        {"one operation per line", "q 1 0 0 1 0 0 cm\r\n0 g Q", "q\n1 0 0 1 0 0 cm\n0 g\nQ"},
        {"numbers keep their digits", "0.123456789 -.5 5. +3 w", "0.123456789 -.5 5. +3 w"},
        {"literal strings keep their escapes", "(a\\)b\\101\\\nc) Tj", "(a\\)b\\101\\\nc) Tj"},
        {"hexadecimal strings stay hexadecimal", "<41 42 4> Tj", "<41 42 4> Tj"},
        {"names keep their # escapes", "/A#20B gs", "/A#20B gs"},
        {"arrays keep their inner spacing", "[ (A)  -250 (B) ]TJ", "[ (A)  -250 (B) ] TJ"},
        {"dictionaries and booleans", "/Span <</MCID 3 /Alt (x)>>BDC true null d0",
         "/Span <</MCID 3 /Alt (x)>> BDC\ntrue null d0"},
        {"comments are dropped", "0 g % set gray (not a string\n1 w", "0 g\n1 w"},
        {"operands after the last operator are dropped", "0 g 1 2 (x)", "0 g"},
        {"nested arrays", "[[1 2][3]] d", "[[1 2][3]] d"},
    };
    for (const RoundTripCase& c : cases) {
        EXPECT_EQ(round_trip(c.content), c.expected) << c.what;
    }
}

TEST(ParseContent, KeepsInlineImageBytes) {
    // The data holds bytes that look like an end marker but are not one.
    const std::string data = std::string(
        "\x00"
        "EIx\xff\n(",
        7);
    const std::string image = "BI /W 7 /H 1 /BPC 8 /CS /G /F [/AHx] ID " + data;
    // Three operations, q, EI and Q, where EI's one operand is the whole text from BI through the
    // data.
    Result<std::vector<ParsedOperation>> parsed = parse_content("q " + image + " EI Q");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ((*parsed)[1].op, "EI");
    ASSERT_EQ((*parsed)[1].operands.size(), 1u);
    EXPECT_EQ((*parsed)[1].operands[0].raw, image);
    // The newline before EI is trimmed from the raw text, and the encoder writes a space in its
    // place.
    EXPECT_EQ(round_trip("q " + image + "\nEI Q"), "q\n" + image + " EI\nQ");
}

TEST(ParseContent, ReadsValues) {
    // 0.1 compares against its float value, the escape \051 decodes to ')', and #31 in the name
    // decodes to 1.
    Result<std::vector<ParsedOperation>> parsed = parse_content("12 0.1 /F#31 <4142> (x\\051) [1 (y)] Tf");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 1u);
    const std::vector<ContentValue>& v = (*parsed)[0].operands;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(object_as_number(v[0]), 12.0);
    EXPECT_EQ(object_as_number(v[1]), static_cast<double>(0.1f));  // reals are single precision
    EXPECT_EQ(v[2].kind, ContentValue::Kind::name);
    EXPECT_EQ(v[2].bytes, "F1");
    EXPECT_FALSE(object_as_number(v[2]));
    EXPECT_EQ(v[3].bytes, "AB");
    EXPECT_TRUE(v[3].hex);
    EXPECT_EQ(v[4].bytes, "x)");
    EXPECT_FALSE(v[4].hex);
    ASSERT_EQ(v[5].kind, ContentValue::Kind::array);
    ASSERT_EQ(v[5].items.size(), 2u);
    EXPECT_EQ(v[5].items[1].bytes, "y");
}

TEST(ParseContent, RefusesContentThatCannotBeRead) {
    const std::pair<const char*, std::string> cases[] = {
        {"unterminated string", "BT (abc Tj ET"},
        {"array closed without opening", "0 g ] 1 w"},
        {"dictionary closed without opening", "0 g >> 1 w"},
        {"array not closed", "[(a) 1 TJ"},
        {"array closed by >>", "[1 >> d"},
        {"deep array closed by >>", "[[[[1 >> ]]] d"},
        {"deep array not closed", "[[[[1]]] d"},
        {"inline image without end", "BI /W 1 /H 1 ID abc"},
        {"inline image without ID", "BI /W 1 /H 1"},
    };
    for (const auto& [what, content] : cases) {
        EXPECT_FALSE(parse_content(content)) << what;
    }
    Result<std::vector<ParsedOperation>> parsed = parse_content("0 g ] 1 w");
    ASSERT_FALSE(parsed);
    // Offsets count from 0: in "0 g ]" the ] is byte 4.
    EXPECT_EQ(parsed.error(), "unexpected ] at offset 4");
}

// Adds up raw text and decoded bytes over a value and every item nested in it.
std::size_t kept_bytes(const ContentValue& value) {
    std::size_t size = value.raw.size() + value.bytes.size();
    for (const ContentValue& item : value.items) size += kept_bytes(item);
    return size;
}

// Each closed array once kept the text of all it held, so deep nesting kept
// the square of its size.
TEST(ParseContent, DeepNestingKeepsMemoryLinear) {
    // Each nested operand is 40003 bytes and the content 80020. Each operand keeps its raw 40003
    // plus its element's raw 40001, with deeper levels dropped; both operands and the 0 come to
    // 160009, under the 160040 limit.
    const std::size_t depth = 20000;
    const std::string nested = std::string(depth, '[') + "(x)" + std::string(depth, ']');
    const std::string content = "BT " + nested + " TJ " + nested + " 0 d ET";
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    ASSERT_TRUE(parsed) << parsed.error();
    // BT, TJ, d and ET.
    ASSERT_EQ(parsed->size(), 4u);
    std::size_t kept = 0;
    for (const ParsedOperation& operation : *parsed) {
        for (const ContentValue& value : operation.operands) kept += kept_bytes(value);
    }
    EXPECT_LE(kept, 2 * content.size());
    EXPECT_EQ(round_trip(content), "BT\n" + nested + " TJ\n" + nested + " 0 d\nET");
}

TEST(ParseContent, EmptyContentHasNoOperations) {
    // A comment at the very end with no newline must not read as a bad token, and whitespace alone
    // yields nothing.
    Result<std::vector<ParsedOperation>> parsed = parse_content("  \n% only a comment");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->empty());
}

}  // namespace
}  // namespace sheafmill
