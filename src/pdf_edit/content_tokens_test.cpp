// The content tokenizer against qpdf's: the same tokens at the same offsets,
// with the same texts and the same decoded names and strings, up to the end
// or the first token that cannot be read.
#include "pdf_edit/content_tokens.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <random>
#include <vector>

namespace sheafmill {
namespace {

// A token as either tokenizer saw it.
struct Seen {
    // A label that qpdf_type and our_type both produce, so the two tokenizers' kinds compare as
    // plain strings.
    std::string type;
    std::size_t offset = 0;
    std::string text;
    // Empty for every other kind; on our side a name that name_bytes refuses gets "unreadable"
    // here.
    std::string value;  // a name's or a string's bytes

    // Member-wise, so a difference in kind, offset, raw text or decoded value fails the vector
    // comparison; the operator<< below lets gtest print the differing elements.
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    // PrintToString escapes control and high bytes, so texts holding NUL, carriage returns or 0xff
    // stay readable in a failure message.
    return out << seen.type << "@" << seen.offset << " " << ::testing::PrintToString(seen.text) << " -> "
               << ::testing::PrintToString(seen.value);
}

std::string qpdf_type(const QPDFTokenizer::Token& token) {
    switch (token.getType()) {
        case QPDFTokenizer::tt_bad:
            return "bad";
        case QPDFTokenizer::tt_array_open:
            return "[";
        case QPDFTokenizer::tt_array_close:
            return "]";
        case QPDFTokenizer::tt_dict_open:
            return "<<";
        case QPDFTokenizer::tt_dict_close:
            return ">>";
        case QPDFTokenizer::tt_brace_open:
            return "{";
        case QPDFTokenizer::tt_brace_close:
            return "}";
        case QPDFTokenizer::tt_integer:
            return "integer";
        case QPDFTokenizer::tt_real:
            return "real";
        case QPDFTokenizer::tt_bool:
            return "boolean";
        case QPDFTokenizer::tt_null:
            return "null";
        case QPDFTokenizer::tt_name:
            return "name";
        case QPDFTokenizer::tt_string:
            // qpdf has one kind for both strings; the raw text's first byte tells them apart, as
            // hexadecimal strings open with '<'.
            return token.getRawValue().starts_with('<') ? "hex string" : "string";
        case QPDFTokenizer::tt_word:
            return "word";
        default:
            // Space, comment and end tokens are dropped before this is called; any other qpdf kind
            // lands here and then mismatches whatever our side read.
            return "other";
    }
}

// end never gets here, since our_tokens stops on it, so it falls to "other" with any unlisted
// kind.
std::string our_type(ContentToken::Type type) {
    using Type = ContentToken::Type;
    switch (type) {
        case Type::bad:
            return "bad";
        case Type::array_open:
            return "[";
        case Type::array_close:
            return "]";
        case Type::dict_open:
            return "<<";
        case Type::dict_close:
            return ">>";
        case Type::brace_open:
            return "{";
        case Type::brace_close:
            return "}";
        case Type::integer:
            return "integer";
        case Type::real:
            return "real";
        case Type::boolean:
            return "boolean";
        case Type::null:
            return "null";
        case Type::name:
            return "name";
        case Type::literal_string:
            return "string";
        case Type::hex_string:
            return "hex string";
        case Type::word:
            return "word";
        default:
            return "other";
    }
}

std::vector<Seen> qpdf_tokens(const std::string& content) {
    auto input = std::make_shared<BufferInputSource>("content", content);
    QPDFTokenizer tokenizer;
    // allowEOF makes the end of input come back as tt_eof rather than an error, and
    // includeIgnorable returns blanks and comments as tokens, which the loop drops because
    // ContentTokenizer passes over them silently.
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();
    std::vector<Seen> seen;
    while (true) {
        // The true lets an unreadable token come back as tt_bad instead of being thrown.
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        const QPDFTokenizer::token_type_e type = token.getType();
        if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment) continue;
        if (type == QPDFTokenizer::tt_eof) return seen;
        // The source's last offset is where this token began, the same measure as
        // ContentToken::offset.
        Seen one{qpdf_type(token), static_cast<std::size_t>(input->getLastOffset()), token.getRawValue(), ""};
        // qpdf's decoded name keeps its slash; name_bytes gives the bytes without it.
        if (type == QPDFTokenizer::tt_name) one.value = token.getValue().substr(1);
        if (type == QPDFTokenizer::tt_string) one.value = token.getValue();
        seen.push_back(one);
        // Both sides stop at the first bad token, so nothing past it is compared.
        if (type == QPDFTokenizer::tt_bad) return seen;
    }
}

std::vector<Seen> our_tokens(const std::string& content) {
    using Type = ContentToken::Type;
    ContentTokenizer tokenizer(content);
    std::vector<Seen> seen;
    while (true) {
        const ContentToken token = tokenizer.next();
        if (token.type == Type::end) return seen;
        Seen one{our_type(token.type), token.offset, std::string(token.text), ""};
        // A failed Result becomes a fixed text instead of being read, so a mismatch shows in the
        // comparison rather than ending the test.
        if (token.type == Type::name) one.value = name_bytes(token.text).value_or("unreadable");
        if (token.type == Type::literal_string) one.value = literal_string_bytes(token.text);
        if (token.type == Type::hex_string) one.value = hex_string_bytes(token.text);
        seen.push_back(one);
        if (token.type == Type::bad) {
            // The header's rule that every bad token carries a reason is checked here for each one
            // met.
            EXPECT_FALSE(token.error.empty()) << "a bad token says what is wrong";
            return seen;
        }
    }
}

TEST(ContentTokens, ReadsTrickyTokensAsQpdfDoes) {
    using namespace std::string_literals;
    // The inputs with an s suffix are std::string literals, which keep their embedded NUL bytes; a
    // plain literal would end at the first \0.
    const std::string cases[] = {
        // numbers, keywords and words
        "+5 -.5 5. 1.2.3 --5 + - . -. +.5 .5. 007 -0.0 5..",
        "1e5 0x10 5a 12345678901234567890123 -98765432109876543210.5",
        "true false null truex nul True NULL",
        "5(x) 5/F 5[1] 5<41> 5%c\n6 5{}",
        "\\ \xff \x80\x7f q* ' \" ; : , ! @ $ ^ & * _ = | ~ `",
        // blanks: NUL, tab, line feed, vertical tab, form feed, carriage return, space
        "a\0b\tc\nd\ve\ff\rg h"s,
        // names
        "/ /A /A#20B /#41#42 /A#zz /A#2 /A#2z /A# /A#4 /#E9 /A#1F /A##41 /A#2#41 /a%b /a{b /a(b) /A\0B"s,
        "/A#00",
        "/A#2#00 x",
        "/A#0",
        "/A#000",
        // literal strings
        "(a\\nb\\r\\tc\\bd\\fe) (\\101\\7777\\8\\9) (\\0\\00\\000\\0000) (\\1a\\12a\\400)",
        "(a(b)c) (a\\(b) (a\\)b) (\\q\\\\\\)\\() (a\\\nb) (a\\\rb) (a\\\r\nb) (a\\\n\rb)",
        "(a\rb) (a\r\nb) (a\n\rb) (a\r\r\nb) (\r) (\r\n) (a\\\r\\\n)",
        "(\\",
        "(a\\1",
        "(a\\\r",
        "(abc",
        "((x)",
        "(a\\)",
        "(a\\\\)",
        // hexadecimal strings
        "<41 42 4> <4\0 1> <> < 41> <a B> <4\v1\f2\t3\n4\r5 6> <4>"s,
        "<4x>",
        "<4 x",
        "<41",
        "<",
        "<4<>",
        "<4)>",
        "<4(>",
        "<41>>",
        // punctuation
        "{}[]<<>>[[]]<<<<>>>>",
        ")",
        "> x",
        ">",
        ">>",
        "<<",
        "]",
        "[",
        // comments
        "% comment",
        "x%c\ry",
        "%a\fb\vc\0d\ne"s,
        "%",
        "1%\n%\r2",
        // inline images read as any other tokens
        "BI /W 1 /H 1 ID \0EIx\xff\n( EI Q"s,
    };
    for (const std::string& content : cases) {
        // Each text is compared whole; the message prints the text with its escapes, since many of
        // them are mostly blanks and control bytes.
        EXPECT_EQ(our_tokens(content), qpdf_tokens(content)) << ::testing::PrintToString(content);
    }
}

// Text made of the pieces that matter to tokens, at random but the same on
// every run.
std::string random_content(std::mt19937& random) {
    // Some pieces appear twice to be picked more often; the pieces of several bytes, such as
    // "#41", "\\\r" and "\r\n", form escapes and line ends that single bytes would rarely line up
    // to make.
    static const std::vector<std::string> pieces = {
        " ",    "\n",  "\r",  "\t",   "\f",   "\v",   std::string(1, '\0'),
        "(",    "(",   ")",   "\\",   "<",    "<",    ">",
        "[",    "]",   "{",   "}",    "/",    "/",    "%",
        "#",    "0",   "7",   "9",    "a",    "F",    "g",
        "x",    ".",   "+",   "-",    "e",    "true", "null",
        "fals", "BI",  "ID",  "EI",   "\xff", "\x80", "#00",
        "#4",   "#41", "\\1", "\\\r", "\r\n", "12",   "3.5",
        "\\n",  "\\)", "Tj",  "<41>", "(a)",  "/F1",
    };
    // From 1 to 24 pieces, so the texts run from one byte to a few dozen.
    std::uniform_int_distribution<std::size_t> length(1, 24);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::string content;
    for (std::size_t i = length(random); i > 0; --i) content += pieces[piece(random)];
    return content;
}

TEST(ContentTokens, ReadsRandomTextAsQpdfDoes) {
    // A fixed seed makes all 40000 texts the same on every run, so a failing text comes back
    // again.
    std::mt19937 random(20240611);
    int compared = 0;
    for (int i = 0; i < 40000; ++i) {
        const std::string content = random_content(random);
        const std::vector<Seen> expected = qpdf_tokens(content);
        // ASSERT stops at the first mismatch, leaving one failure message instead of thousands.
        ASSERT_EQ(our_tokens(content), expected) << ::testing::PrintToString(content);
        compared += static_cast<int>(expected.size());
    }
    // Counts qpdf's tokens over all texts, so the test also fails if the texts turn out to end
    // almost at once, for example after an early bad token.
    EXPECT_GT(compared, 100000);
}

}  // namespace
}  // namespace sheafmill
