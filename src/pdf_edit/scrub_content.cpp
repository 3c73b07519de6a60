/*
 * Turns page content text into operations, each an operator word with the operand values that came
 * before it, using qpdf's tokenizer. Every operand keeps its raw text, so an operation passed back
 * unchanged writes out byte for byte as it was read. Arrays and dictionaries become values with
 * items, but only two levels deep; anything deeper survives only inside its enclosing element's
 * raw text. An inline image from BI to EI is taken whole as one operand of an "EI" operation.
 * Errors carry the byte offset where reading failed, and helpers at the end turn parsed values
 * back into operands for the encoder.
 */
#include "pdf_edit/scrub_content.hpp"

#include <charconv>
#include <iterator>
#include <memory>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <system_error>
#include <utility>

namespace sheafmill {
namespace {

using Token = QPDFTokenizer::Token;

// The offset counts from the start of the content: "unexpected ]" at 4 gives "unexpected ] at
// offset 4".
std::string at_offset(const std::string& what, qpdf_offset_t offset) {
    return what + " at offset " + std::to_string(offset);
}

// A leading '+' is skipped because from_chars refuses it. Text that does not parse whole as a
// 64-bit integer, such as 99999999999999999999, is read again as a double, giving 1e20.
double read_integer(const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] =
        std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
    if (ec == std::errc{} && end == text.data() + text.size()) return static_cast<double>(value);
    double wide = 0;  // too long for 64 bits: still a number
    std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), wide);
    return wide;
}

// Reals are held at single precision, as the object model holds them.
double read_real(const std::string& text) {
    double value = 0;
    std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
    // For example, 0.1 becomes 0.100000001490116…, the float nearest to 0.1.
    return static_cast<double>(static_cast<float>(value));
}

// Every value keeps the token's raw text. Names drop the leading slash of the decoded value, so
// /F#31 gives F1. Strings hold their decoded bytes and record whether they were written in hex.
ContentValue scalar(const Token& token) {
    ContentValue value;
    value.raw = token.getRawValue();
    switch (token.getType()) {
        case QPDFTokenizer::tt_integer:
            value.kind = ContentValue::Kind::integer;
            value.number = read_integer(token.getValue());
            break;
        case QPDFTokenizer::tt_real:
            value.kind = ContentValue::Kind::real;
            value.number = read_real(token.getValue());
            break;
        case QPDFTokenizer::tt_bool:
            value.kind = ContentValue::Kind::boolean;
            break;
        case QPDFTokenizer::tt_null:
            value.kind = ContentValue::Kind::null;
            break;
        case QPDFTokenizer::tt_name:
            value.kind = ContentValue::Kind::name;
            value.bytes = token.getValue().substr(1);
            break;
        case QPDFTokenizer::tt_string:
            value.kind = ContentValue::Kind::string;
            value.bytes = token.getValue();
            // Only a hex string's raw text starts with '<'; a literal one starts with '('.
            value.hex = value.raw.starts_with('<');
            break;
        // Words and any other token types become other and carry only their raw text.
        default:
            value.kind = ContentValue::Kind::other;
            break;
    }
    return value;
}

// Reads the content once, left to right. Operands gather in operands_ and move into operations_
// whenever an operator word arrives at top level, while open_ holds the array or dictionary
// operand still being built.
class ContentParser {
  public:
    // content_ only views the caller's text, which must outlive the parser. The tokenizer reads a
    // copy with the same offsets, so offsets from input_ index content_ directly.
    explicit ContentParser(std::string_view content)
        : content_(content), input_(std::make_shared<BufferInputSource>("content", std::string(content))) {
        // With allowEOF, the end of input arrives as a tt_eof token instead of an error.
        tokenizer_.allowEOF();
        tokenizer_.includeIgnorable();  // else a comment that ends the content reads as a bad token
    }

    Result<std::vector<ParsedOperation>> run() {
        while (true) {
            Token token = next_token();
            // getLastOffset gives where the token just read began; it is used in messages and as
            // an array's start.
            const qpdf_offset_t start = input_->getLastOffset();
            switch (token.getType()) {
                case QPDFTokenizer::tt_eof:
                    // Operands still pending at the end, with nothing open, are dropped without
                    // error.
                    if (!open_.empty()) return fail("array or dictionary not closed", start);
                    return std::move(operations_);
                case QPDFTokenizer::tt_bad:
                    return fail(token.getErrorMessage(), start);
                case QPDFTokenizer::tt_array_open:
                    open(ContentValue::Kind::array, start);
                    break;
                case QPDFTokenizer::tt_dict_open:
                    open(ContentValue::Kind::dictionary, start);
                    break;
                case QPDFTokenizer::tt_array_close:
                    if (!close(ContentValue::Kind::array)) return fail("unexpected ]", start);
                    break;
                case QPDFTokenizer::tt_dict_close:
                    if (!close(ContentValue::Kind::dictionary)) return fail("unexpected >>", start);
                    break;
                case QPDFTokenizer::tt_word:
                    if (!open_.empty()) {
                        add(scalar(token));  // not an operator inside an array: kept as it stands
                    } else if (token.getValue() == "BI") {
                        // BI hands control to inline_image, which consumes everything through EI.
                        if (auto image = inline_image(start); !image) return std::unexpected(image.error());
                    } else {
                        finish_operation(token.getValue());
                    }
                    break;
                default:
                    add(scalar(token));
                    break;
            }
        }
    }

  private:
    // An array or dictionary being read, plus the offset of its opening bracket, from which its
    // raw text is cut when it closes.
    struct Open {
        ContentValue value;
        qpdf_offset_t start;
    };

    // The next token that is not a blank or a comment.
    Token next_token() {
        while (true) {
            // Passing true returns malformed input as tt_bad, which run reports with its offset,
            // rather than throwing.
            Token token = tokenizer_.readToken(input_, "content", true);
            if (token.getType() != QPDFTokenizer::tt_space && token.getType() != QPDFTokenizer::tt_comment) {
                return token;
            }
        }
    }

    std::unexpected<std::string> fail(const std::string& what, qpdf_offset_t offset) const {
        return std::unexpected(at_offset(what, offset));
    }

    void add(ContentValue value) {
        if (!inner_.empty()) return;  // part of an element's text, which is kept whole
        if (open_.empty()) {
            operands_.push_back(std::move(value));
        } else {
            open_.back().value.items.push_back(std::move(value));
        }
    }

    // Once two levels are open, deeper brackets only record their kind in inner_. For example, in
    // [[[1]]] the first [ opens the operand, the second its element, the third goes to inner_, and
    // the 1 is dropped.
    void open(ContentValue::Kind kind, qpdf_offset_t start) {
        if (open_.size() == kept_levels) {
            inner_.push_back(kind);
            return;
        }
        ContentValue value;
        value.kind = kind;
        open_.push_back({std::move(value), start});
    }

    // A close must match the innermost open kind, so in [1 >> the >> meets an array and fails. In
    // [[[1]]], the first ] pops inner_, the second closes the element with raw [[1]], and the
    // third closes the operand with raw [[[1]]].
    bool close(ContentValue::Kind kind) {
        if (!inner_.empty()) {
            if (inner_.back() != kind) return false;
            inner_.pop_back();
            return true;
        }
        if (open_.empty() || open_.back().value.kind != kind) return false;
        Open done = std::move(open_.back());
        open_.pop_back();
        // tell is just past the closing bracket, so raw runs from the opening bracket through the
        // closing one.
        done.value.raw = std::string(content_.substr(done.start, input_->tell() - done.start));
        add(std::move(done.value));
        return true;
    }

    // The operands move into a vector of their own size; the one that
    // gathers them keeps its room for the next operation.
    void finish_operation(std::string op) {
        std::vector<ContentValue> operands(std::make_move_iterator(operands_.begin()),
                                           std::make_move_iterator(operands_.end()));
        operations_.push_back({std::move(op), std::move(operands)});
        operands_.clear();
    }

    // From "BI" through the image's data to "EI": the text up to the blank in
    // front of "EI" becomes one operand, so the image is written back byte
    // for byte.
    Status inline_image(qpdf_offset_t begin) {
        // The tokens between BI and ID are skipped rather than parsed; they survive only in the
        // raw text.
        while (true) {
            Token token = next_token();
            if (token.getType() == QPDFTokenizer::tt_eof || token.getType() == QPDFTokenizer::tt_bad) {
                return fail("inline image without ID", begin);
            }
            if (token.isWord("ID")) break;
        }
        // This makes the next token the image data, up to the EI that ends it.
        tokenizer_.expectInlineImage(input_);
        Token data = next_token();
        if (data.getType() != QPDFTokenizer::tt_inline_image) return fail("inline image without EI", begin);
        qpdf_offset_t data_end = input_->tell();
        Token end = next_token();
        if (!end.isWord("EI")) return fail("inline image without EI", begin);
        // One blank before EI is trimmed so the raw text ends with the data; the encoder supplies
        // the separator before EI.
        if (data_end > begin && is_blank(content_[data_end - 1])) --data_end;
        ContentValue image;
        image.kind = ContentValue::Kind::other;
        image.raw = std::string(content_.substr(begin, data_end - begin));
        // The image joins whatever operands are still pending, and the operation is named EI.
        operands_.push_back(std::move(image));
        finish_operation("EI");
        return {};
    }

    // The PDF white-space characters.
    static bool is_blank(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    std::string_view content_;
    std::shared_ptr<InputSource> input_;
    QPDFTokenizer tokenizer_;
    // An operand keeps its text and its elements, and an element its text;
    // what an element holds is only matched up to its end. Keeping every
    // level would copy the text of deep nesting once per level.
    static constexpr std::size_t kept_levels = 2;
    std::vector<Open> open_;                  // the operand, and the element of it, being read
    std::vector<ContentValue::Kind> inner_;  // arrays and dictionaries opened inside that element
    std::vector<ContentValue> operands_;
    std::vector<ParsedOperation> operations_;
};

}  // namespace

// Exceptions from qpdf's input or tokenizer become an error holding their message.
Result<std::vector<ParsedOperation>> parse_content(std::string_view content) {
    try {
        return ContentParser(content).run();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Gives back the value's text exactly as it was read.
ContentOperand unchanged_operand(const ContentValue& value) { return ContentOperand::raw(value.raw); }

// Keeps the original form with the new bytes: a hex string stays hex and a literal string stays
// literal.
ContentOperand string_in_form_of(const ContentValue& value, std::string bytes) {
    return value.hex ? ContentOperand::hex_string(std::move(bytes))
                     : ContentOperand::literal_string(std::move(bytes));
}

// The operator and every operand are written exactly as they were read.
ContentOperation unchanged_operation(const ParsedOperation& operation) {
    ContentOperation out{operation.op, {}};
    out.operands.reserve(operation.operands.size());
    for (const ContentValue& value : operation.operands) out.operands.push_back(unchanged_operand(value));
    return out;
}

// Yields the number only for values that is_number accepts; a name such as F1 gives nullopt.
std::optional<double> object_as_number(const ContentValue& value) {
    if (!value.is_number()) return std::nullopt;
    return value.number;
}

}  // namespace sheafmill
