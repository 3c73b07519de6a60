// Reading content into operations that are written back as they were read.
#include "pdf_edit/redaction/scrub_content.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Pl_Buffer.hh>

namespace sheafmill {
namespace {

namespace fs = std::filesystem;

// Parses the content, passes every operation through unchanged_operation and encodes the result. A
// failure is returned as text with a prefix, so EXPECT_EQ prints which stage failed.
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

// The encoder puts one operation on each line, while operands keep their own text. So "+3" and
// "5." are not normalized, escapes and "#" stay, and "]TJ" only gains the separating blank.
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

// The operand must run exactly from "BI" to the end of the data. On writing back, the newline in
// front of the real "EI" comes out as a single space.
TEST(ParseContent, KeepsInlineImageBytes) {
    // The data holds bytes that look like an end marker but are not one.
    const std::string data = std::string(
        "\x00"
        "EIx\xff\n(",
        7);
    const std::string image = "BI /W 7 /H 1 /BPC 8 /CS /G /F [/AHx] ID " + data;
    Result<std::vector<ParsedOperation>> parsed = parse_content("q " + image + " EI Q");
    ASSERT_TRUE(parsed) << parsed.error();
    // Three operations: q, the image as "EI", and Q.
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_EQ((*parsed)[1].op, "EI");
    ASSERT_EQ((*parsed)[1].operands.size(), 1u);
    EXPECT_EQ((*parsed)[1].operands[0].raw, image);
    EXPECT_EQ(round_trip("q " + image + "\nEI Q"), "q\n" + image + " EI\nQ");
}

// Checks the decoded fields: "/F#31" has bytes "F1", "(x\051)" has bytes "x)", a real equals 0.1f,
// and the array keeps its two elements.
TEST(ParseContent, ReadsValues) {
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

// Every case must fail; the last check pins the exact message, including the offset of the stray
// bracket.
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
    EXPECT_EQ(parsed.error(), "unexpected ] at offset 4");
}

// Counts all the text a value keeps, its elements included, to measure what parsing holds in
// memory.
std::size_t kept_bytes(const ContentValue& value) {
    std::size_t size = value.raw.size() + value.bytes.size();
    for (const ContentValue& item : value.items) size += kept_bytes(item);
    return size;
}

// Each closed array once kept the text of all it held, so deep nesting kept
// the square of its size.
TEST(ParseContent, DeepNestingKeepsMemoryLinear) {
    // Two arrays 20000 deep. With only two levels built into values, the kept text stays within
    // twice the content's size. The four operations are BT, TJ, d and ET, and the round trip keeps
    // every bracket.
    const std::size_t depth = 20000;
    const std::string nested = std::string(depth, '[') + "(x)" + std::string(depth, ']');
    const std::string content = "BT " + nested + " TJ " + nested + " 0 d ET";
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 4u);
    std::size_t kept = 0;
    for (const ParsedOperation& operation : *parsed) {
        for (const ContentValue& value : operation.operands) kept += kept_bytes(value);
    }
    EXPECT_LE(kept, 2 * content.size());
    EXPECT_EQ(round_trip(content), "BT\n" + nested + " TJ\n" + nested + " 0 d\nET");
}

// Blanks and a comment alone give an empty list, not an error.
TEST(ParseContent, EmptyContentHasNoOperations) {
    Result<std::vector<ParsedOperation>> parsed = parse_content("  \n% only a comment");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->empty());
}

// What qpdf reads from content, gathered into operations as parse_content
// gathers them: operands left after the last operator are dropped, and an
// inline image becomes one "EI" operation whose operand runs from "BI" to
// the end of the data, less one blank in front of "EI".
struct QpdfOperand {
    QPDFObjectHandle object;
    std::string raw;
};

struct QpdfOperation {
    std::string op;
    std::vector<QpdfOperand> operands;
};

// Receives qpdf's parsed objects one by one, each with its offset and length, and groups them the
// way parse_content does, so the two readings can be compared operation by operation.
class QpdfOperations : public QPDFObjectHandle::ParserCallbacks {
  public:
    explicit QpdfOperations(std::string_view content) : content_(content) {}

    // After "BI" every object goes to inside_image until "EI". Otherwise an operator closes the
    // pending operands, and any other object becomes an operand with its source text cut from the
    // content.
    void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override {
        if (image_start_) {
            inside_image(object, offset + length);
        } else if (object.isOperator() && object.getOperatorValue() == "BI") {
            image_start_ = offset;
        } else if (object.isOperator()) {
            operations.push_back({object.getOperatorValue(), std::move(operands_)});
            operands_.clear();
        } else {
            operands_.push_back({object, std::string(content_.substr(offset, length))});
        }
    }

    void handleEOF() override {}

    std::vector<QpdfOperation> operations;

  private:
    // qpdf hands over the image data as an inline-image object, whose end is noted. When "EI"
    // arrives, the operand is cut from "BI" to that end.
    void inside_image(QPDFObjectHandle object, std::size_t end) {
        if (object.isInlineImage()) image_end_ = end;
        if (!object.isOperator() || object.getOperatorValue() != "EI") return;
        std::size_t data_end = image_end_;
        // The length 6 takes in the literal's terminating NUL, so this set holds the same six
        // blanks as is_blank. Exactly one of them is dropped in front of "EI".
        if (std::string_view(" \n\r\t\f", 6).find(content_[data_end - 1]) != std::string_view::npos) {
            --data_end;
        }
        const std::string image(content_.substr(*image_start_, data_end - *image_start_));
        operands_.push_back({QPDFObjectHandle::newInlineImage(image), image});
        operations.push_back({"EI", std::move(operands_)});
        operands_.clear();
        image_start_.reset();
    }

    std::string_view content_;
    std::vector<QpdfOperand> operands_;
    std::optional<std::size_t> image_start_;
    std::size_t image_end_ = 0;
};

struct QpdfReading {
    std::vector<QpdfOperation> operations;
    bool warned = false;  // about something in the content, which qpdf may then read otherwise
};

// Content as qpdf reads it, or none when qpdf cannot read it.
std::optional<QpdfReading> qpdf_operations(const std::string& content) {
    // An empty PDF gives qpdf a document to own the stream. Warnings are not printed, but
    // anyWarnings is read afterwards to tell whether qpdf complained.
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.emptyPDF();
    QpdfOperations operations(content);
    try {
        // Content that qpdf refuses throws, and is then not compared at all.
        QPDFObjectHandle::parseContentStream(qpdf.newStream(content), &operations);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return QpdfReading{std::move(operations.operations), qpdf.anyWarnings()};
}

std::string number_text(double number) {
    char text[40];
    // "%.17g" prints enough digits to tell any two doubles apart, so a rounding difference between
    // the readers shows up.
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

// A value told the same way for both readers. Element arrays and
// dictionaries show only the numbers, names and strings they hold, which is
// all parse_content reads of them.
std::string told(const ContentValue& value, int depth) {
    using Kind = ContentValue::Kind;
    switch (value.kind) {
        case Kind::integer:
            return "integer " + number_text(value.number);
        case Kind::real:
            return "real " + number_text(value.number);
        case Kind::boolean:
            return "boolean " + value.raw;
        case Kind::null:
            return "null";
        case Kind::name:
            return "name " + ::testing::PrintToString(value.bytes);
        case Kind::string:  // an element's form is not compared: qpdf does not tell it
            return std::string(value.hex && depth == 0 ? "hex " : "") + "string " +
                   ::testing::PrintToString(value.bytes);
        case Kind::other:
            return "word " + value.raw;
        case Kind::array:
        case Kind::dictionary:
            break;
    }
    std::vector<std::string> items;
    for (const ContentValue& item : value.items) items.push_back(told(item, depth + 1));
    if (value.kind == Kind::array) {
        std::string out = "[";
        for (const std::string& item : items) out += " " + item;
        return out + " ]";
    }
    std::vector<std::string> pairs;
    // Keys and values are paired and sorted, so the comparison does not depend on the order in
    // which each reader lists keys.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) pairs.push_back(items[i] + ": " + items[i + 1]);
    std::ranges::sort(pairs);
    std::string out = "<<";
    for (const std::string& pair : pairs) out += " " + pair;
    return out + " >>";
}

// The qpdf side of told. Reals are cast to float, as read_real rounds them. Elements get an empty
// raw text, so only a top-level string can be told as hex.
std::string told(QPDFObjectHandle object, const std::string& raw, int depth) {
    if (object.isInteger()) return "integer " + number_text(static_cast<double>(object.getIntValue()));
    if (object.isReal()) return "real " + number_text(static_cast<float>(object.getNumericValue()));
    if (object.isBool()) return std::string("boolean ") + (object.getBoolValue() ? "true" : "false");
    if (object.isNull()) return "null";
    if (object.isName()) return "name " + ::testing::PrintToString(object.getName().substr(1));
    if (object.isString()) {
        return std::string(depth == 0 && raw.starts_with('<') ? "hex " : "") + "string " +
               ::testing::PrintToString(object.getStringValue());
    }
    if (object.isOperator()) return "word " + object.getOperatorValue();
    const bool deep = depth > 0;  // its elements' own arrays and dictionaries are not read
    // Below the top level, arrays and dictionaries are skipped, because parse_content keeps them
    // only as raw text.
    if (object.isArray()) {
        std::string out = "[";
        for (QPDFObjectHandle item : object.aitems()) {
            if (deep && (item.isArray() || item.isDictionary())) continue;
            out += " " + told(item, "", depth + 1);
        }
        return out + " ]";
    }
    if (object.isDictionary()) {
        std::vector<std::string> pairs;
        for (auto [key, item] : object.ditems()) {
            if (deep && (item.isArray() || item.isDictionary())) continue;
            pairs.push_back("name " + ::testing::PrintToString(key.substr(1)) + ": " +
                            told(item, "", depth + 1));
        }
        std::ranges::sort(pairs);
        std::string out = "<<";
        for (const std::string& pair : pairs) out += " " + pair;
        return out + " >>";
    }
    // The image is told by its cut text, as parse_content's kind other is told by its raw text.
    if (object.isInlineImage()) return "word " + raw;
    // Every told form from parse_content starts with a known kind, never "unknown", so any other
    // qpdf type fails the comparison.
    return std::string("unknown ") + object.getTypeName();
}

// One line per operand, giving its told form and its written text, then one line for the operator.
// The gtest diff then points at the first operand that differs.
std::vector<std::string> told(const std::vector<ParsedOperation>& operations) {
    std::vector<std::string> out;
    for (const ParsedOperation& operation : operations) {
        for (const ContentValue& value : operation.operands) {
            out.push_back(told(value, 0) + " written " + ::testing::PrintToString(value.raw));
        }
        out.push_back("operator " + operation.op);
    }
    return out;
}

std::vector<std::string> told(const std::vector<QpdfOperation>& operations) {
    std::vector<std::string> out;
    for (const QpdfOperation& operation : operations) {
        for (const QpdfOperand& operand : operation.operands) {
            out.push_back(told(operand.object, operand.raw, 0) + " written " +
                          ::testing::PrintToString(operand.raw));
        }
        out.push_back("operator " + operation.op);
    }
    return out;
}

// parse_content and qpdf read the same operations from the content. Content
// that qpdf warns about is only compared when asked for; false when it is
// not compared.
bool reads_as_qpdf_does(const std::string& content, const std::string& where,
                        bool even_if_qpdf_warns = false) {
    // Content qpdf cannot read is never compared. Content it warns about is compared only when
    // even_if_qpdf_warns is set.
    std::optional<QpdfReading> expected = qpdf_operations(content);
    if (!expected || (expected->warned && !even_if_qpdf_warns)) return false;
    Result<std::vector<ParsedOperation>> parsed = parse_content(content);
    EXPECT_TRUE(parsed) << where << ": " << parsed.error();
    if (parsed) {
        EXPECT_EQ(told(*parsed), told(expected->operations)) << where;
    }
    return true;
}

// The cases cover signs and malformed numbers, integers beyond 64 bits, name escapes, string
// escapes and line ends, blanks inside hex strings, control characters, nesting, comments, inline
// images, trailing operands and empty content. Every case must actually be compared, so qpdf must
// not warn about any of them.
TEST(ParseContent, ReadsAsQpdfDoes) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "q 1 0 0 1 0 0 cm\r\n0 g Q",
        "+5 -.5 5. .5 +.5 -0 007 0.123456789 1.5 3.4028236e38 w",
        "1.2.3 --5 + - . -. 5.. d0",
        "12345678901234567890.5 -0.000000000000000000000000000000000000000000001 w",
        "true false null d0",
        "/ /A /A#20B /#41#42 /#E9 /A#1F /a%b\n/c(x)/d[/e]gs",
        "(a\\nb\\r\\tc\\bd\\fe) (\\101\\7777\\8\\9) (\\0\\00\\000\\0000) (\\1a\\12a\\400) Tj",
        "(a(b)c) (a\\(b) (a\\)b) (\\q\\\\\\)\\() (a\\\nb) (a\\\rb) (a\\\r\nb) (a\\\n\rb) Tj",
        "(a\rb) (a\r\nb) (a\n\rb) (a\r\r\nb) (\r) (\r\n) (a\\\r\\\n) Tj",
        "<41 42 4> <4\0 1> <> < 41> <a B> <4\v1\f2\t3\n4\r5 6> <4> Tj"s,
        "a\0b\tc\nd\ve\ff\rg h"s,
        "[ (A)  -250 (B) ]TJ [1 foo /N (s) <41> true null 1.5] d",
        "[[1 2][3 (x) /n]] d [[1 [2] <</A 3>> 4]] d",
        "/Span <</MCID 3 /Alt (x) /E <4142> /F [1 2] /G <</H 1>> /I true>>BDC EMC",
        "0 g % set gray (not a string\n1 w %\r2 w",
        "q BI /W 7 /H 1 /BPC 8 /CS /G /F [/AHx] ID \0EIx\xff\n( EI Q"s,
        "BI /W 2 /H 1 /BPC 8 /CS /G ID ab\nEI 1 w BI /W 1 /H 1 /BPC 8 /CS /G ID\nx EI",
        "1 2 BI /W 1 /H 1 ID x EI Q",
        "0 g 1 2 (x)",
        "",
    };
    for (const std::string& content : cases) {
        EXPECT_TRUE(reads_as_qpdf_does(content, ::testing::PrintToString(content)))
            << "qpdf warns about " << ::testing::PrintToString(content);
    }
    // qpdf warns that these names will not work, and reads them all the same.
    EXPECT_TRUE(reads_as_qpdf_does("/A#zz /A#2 /A#2z /A# /A##41 /#4g gs", "stray #", true));
}

// Every page's content and every form's in the sample files.
std::string text_of(const Buffer& data) {
    // The buffer's bytes taken as a string; NUL bytes in the data stay in it.
    return std::string(reinterpret_cast<const char*>(data.getBuffer()), data.getSize());
}

// A page's content comes through pipeContents, which joins its streams; a form's comes through its
// decoded stream data. An exception stops reading that file but keeps what was already gathered.
std::vector<std::pair<std::string, std::string>> corpus_contents(const fs::path& file) {
    std::vector<std::pair<std::string, std::string>> contents;
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    try {
        qpdf.processFile(file.string().c_str());
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
            Pl_Buffer buffer("page");
            page.pipeContents(&buffer);
            contents.emplace_back("page " + std::to_string(++number),
                                  text_of(*buffer.getBufferSharedPointer()));
        }
        for (QPDFObjectHandle object : qpdf.getAllObjects()) {
            if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            contents.emplace_back("form " + object.unparse(),
                                  text_of(*object.getStreamData(qpdf_dl_generalized)));
        }
    } catch (const std::exception&) {
        // what qpdf cannot read or decode is not compared
    }
    return contents;
}

// The test is skipped when the sample folder is missing. More than 20 comparisons are required, so
// that a folder of unreadable or warned-about files cannot pass quietly.
TEST(ParseContent, ReadsTheSampleFilesAsQpdfDoes) {
    const fs::path corpus(SHEAFMILL_CORPUS);
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus folder " << corpus;
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        for (const auto& [what, content] : corpus_contents(entry.path())) {
            if (reads_as_qpdf_does(content, entry.path().filename().string() + " " + what)) ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

// Offsets point at the start of the offending token, at the outermost unclosed bracket, or at "BI"
// for inline images. "[[[(a) <4x>]]] TJ" reports 7, where the bad hex string starts, even though
// it lies deeper than the kept levels.
TEST(ParseContent, SaysWhatCannotBeReadAndWhere) {
    const std::pair<std::string, std::string> cases[] = {
        {"0 g ] 1 w", "unexpected ] at offset 4"},
        {"0 g >> 1 w", "unexpected >> at offset 4"},
        {"[1 >> d", "unexpected >> at offset 3"},
        {"q [1 [2] 3 TJ", "array not closed at offset 2"},
        {"<</A [1 [[2]]", "dictionary not closed at offset 0"},
        {"BT (abc Tj ET", "unterminated string at offset 3"},
        {"(a\\) Tj", "unterminated string at offset 0"},
        {"1 <41 4x> Tj", "invalid character in hexadecimal string at offset 2"},
        {"1 <41", "unterminated hexadecimal string at offset 2"},
        {"1 ) w", "unexpected ) at offset 2"},
        {"1 > w", "unexpected > at offset 2"},
        {"1 >", "unexpected > at offset 2"},
        {"/A#00 gs", "null character in name at offset 0"},
        {"[[[(a) <4x>]]] TJ", "invalid character in hexadecimal string at offset 7"},
        {"q BI /W 1 /H 1 ID abc", "inline image without EI at offset 2"},
        {"q BI /W 1 /H 1", "inline image without ID at offset 2"},
        {"q BI /W 1 (x ID abc EI", "inline image without ID at offset 2"},
    };
    for (const auto& [content, error] : cases) {
        Result<std::vector<ParsedOperation>> parsed = parse_content(content);
        ASSERT_FALSE(parsed) << content;
        EXPECT_EQ(parsed.error(), error) << content;
    }
}

}  // namespace
}  // namespace sheafmill
