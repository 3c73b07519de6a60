/*
 * Turns content-stream text into operations whose operands each keep the exact text they were
 * written with. ContentParser pulls tokens from ContentTokenizer and gathers operands until a word
 * outside any array or dictionary closes them into an operation. Open arrays and dictionaries sit
 * on a stack until their closing bracket, and "BI" hands over to a reader that takes a whole
 * inline image as one raw operand. Only the first two levels of nesting become values: deeper
 * brackets are only matched, and their text stays inside the raw text of the element holding them.
 * parse_content turns any exception into an error message, and the remaining functions give parsed
 * values back to the encoder unchanged.
 */
#include "pdf_edit/redaction/scrub_content.hpp"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <utility>

#include "pdf_edit/content_tokens.hpp"

namespace sheafmill {
namespace {

using Type = ContentToken::Type;

// Builds every parse error, e.g. "unexpected ]" at 4 gives "unexpected ] at offset 4".
std::string at_offset(std::string_view what, std::size_t offset) {
    return std::string(what) + " at offset " + std::to_string(offset);
}

// from_chars does not accept a leading '+', so it is stepped over. An integer that fits in 64 bits
// is read exactly. One that overflows, such as "12345678901234567890", fails the first read and is
// read again as a double, about 1.2345678901234567e19, instead of becoming 0.
double read_integer(std::string_view text) {
    const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* last = text.data() + text.size();
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc{} && end == last) return static_cast<double>(value);
    double wide = 0;  // too long for 64 bits: still a number
    std::from_chars(first, last, wide);
    return wide;
}

// Reals are held at single precision, as the object model holds them.
double read_real(std::string_view text) {
    // The '+' is skipped for the same reason as in read_integer. Rounding through float gives
    // "0.1" the value of 0.1f rather than the nearest double.
    double value = 0;
    std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
    return static_cast<double>(static_cast<float>(value));
}

// Every kind keeps its raw text so that an unchanged operand is written back byte for byte; only
// numbers, names and strings also get decoded fields. Arrays and dictionaries are not built here,
// and any other token type is kept as kind other.
ContentValue scalar(const ContentToken& token) {
    ContentValue value;
    value.raw = std::string(token.text);
    switch (token.type) {
        case Type::integer:
            value.kind = ContentValue::Kind::integer;
            value.number = read_integer(token.text);
            break;
        case Type::real:
            value.kind = ContentValue::Kind::real;
            value.number = read_real(token.text);
            break;
        case Type::boolean:
            value.kind = ContentValue::Kind::boolean;
            break;
        case Type::null:
            value.kind = ContentValue::Kind::null;
            break;
        case Type::name:
            value.kind = ContentValue::Kind::name;
            value.bytes =
                name_bytes(token.text).value_or("");  // the tokenizer has refused names it cannot read
            break;
        case Type::literal_string:
            value.kind = ContentValue::Kind::string;
            value.bytes = literal_string_bytes(token.text);
            break;
        case Type::hex_string:
            value.kind = ContentValue::Kind::string;
            value.bytes = hex_string_bytes(token.text);
            value.hex = true;
            break;
        default:
            value.kind = ContentValue::Kind::other;
            break;
    }
    return value;
}

bool is_word(const ContentToken& token, std::string_view word) {
    return token.type == Type::word && token.text == word;
}

class ContentParser {
  public:
    explicit ContentParser(std::string_view content) : content_(content), tokens_(content) {}

    // At the end of the content, a bracket still open fails and reports where the outermost one
    // began. For example, "q [1 [2] 3 TJ" gives "array not closed at offset 2".
    Result<std::vector<ParsedOperation>> run() {
        while (true) {
            const ContentToken token = tokens_.next();
            switch (token.type) {
                case Type::end:
                    if (!open_.empty()) {
                        return fail(not_closed(open_.front().value.kind), open_.front().start);
                    }
                    return std::move(operations_);
                case Type::bad:
                    return fail(token.error, token.offset);
                case Type::array_open:
                    open(ContentValue::Kind::array, token.offset);
                    break;
                case Type::dict_open:
                    open(ContentValue::Kind::dictionary, token.offset);
                    break;
                case Type::array_close:
                    if (!close(ContentValue::Kind::array, end_of(token))) {
                        return fail("unexpected ]", token.offset);
                    }
                    break;
                case Type::dict_close:
                    if (!close(ContentValue::Kind::dictionary, end_of(token))) {
                        return fail("unexpected >>", token.offset);
                    }
                    break;
                case Type::word:
                    if (!open_.empty()) {
                        add(token);  // not an operator inside an array: kept as it stands
                    } else if (token.text == "BI") {
                        if (auto image = inline_image(token.offset); !image) {
                            return std::unexpected(image.error());
                        }
                    } else {
                        finish_operation(std::string(token.text));
                    }
                    break;
                default:
                    add(token);
                    break;
            }
        }
    }

  private:
    // A value being filled, and the offset of its opening bracket; close uses that offset to cut
    // the value's raw text out of the content.
    struct Open {
        ContentValue value;
        std::size_t start;
    };

    static std::size_t end_of(const ContentToken& token) { return token.offset + token.text.size(); }

    static std::string_view not_closed(ContentValue::Kind kind) {
        return kind == ContentValue::Kind::array ? "array not closed" : "dictionary not closed";
    }

    std::unexpected<std::string> fail(std::string_view what, std::size_t offset) const {
        return std::unexpected(at_offset(what, offset));
    }

    // Tokens inside levels that are only matched are not decoded at all.
    void add(const ContentToken& token) {
        if (inner_.empty()) add(scalar(token));
    }

    void add(ContentValue value) {
        if (!inner_.empty()) return;  // part of an element's text, which is kept whole
        if (open_.empty()) {
            operands_.push_back(std::move(value));
        } else {
            open_.back().value.items.push_back(std::move(value));
        }
    }

    // Once kept_levels values are open, a deeper bracket only pushes its kind onto inner_. In
    // "[[[1]]] d", the outer two arrays become values and the third is only matched.
    void open(ContentValue::Kind kind, std::size_t start) {
        if (open_.size() == kept_levels) {
            inner_.push_back(kind);
            return;
        }
        ContentValue value;
        value.kind = kind;
        open_.push_back({std::move(value), start});
    }

    // A closing bracket must match the kind opened last, otherwise the caller reports it as
    // unexpected, e.g. "[1 >> d" fails at offset 3. A kept value that closes gets its raw text
    // from its opening bracket through the end of the closing token. It is then added to the level
    // above it, or to the operands.
    bool close(ContentValue::Kind kind, std::size_t end) {
        if (!inner_.empty()) {
            if (inner_.back() != kind) return false;
            inner_.pop_back();
            return true;
        }
        if (open_.empty() || open_.back().value.kind != kind) return false;
        Open done = std::move(open_.back());
        open_.pop_back();
        done.value.raw = std::string(content_.substr(done.start, end - done.start));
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
    Status inline_image(std::size_t begin) {
        // The tokens of the image dictionary are passed over unread, since the raw operand keeps
        // their text. Reaching the end or a bad token before "ID" fails at the offset of "BI". For
        // example, in "q BI /W 1 (x ID abc EI" the unterminated string swallows ID, so it fails at
        // 2.
        while (true) {
            const ContentToken token = tokens_.next();
            if (token.type == Type::end || token.type == Type::bad) {
                return fail("inline image without ID", begin);
            }
            if (is_word(token, "ID")) break;
        }
        std::optional<std::size_t> data_end = tokens_.skip_inline_image_data();
        // The data runs up to where skip_inline_image_data stops, and the token after it must be
        // "EI"; anything else fails at the offset of "BI".
        if (!data_end || !is_word(tokens_.next(), "EI")) return fail("inline image without EI", begin);
        std::size_t end = *data_end;
        // Drops one blank in front of "EI". The encoder writes its own separator there, so "\nEI"
        // comes back as " EI".
        if (end > begin && is_blank(content_[end - 1])) --end;
        ContentValue image;
        image.kind = ContentValue::Kind::other;
        image.raw = std::string(content_.substr(begin, end - begin));
        operands_.push_back(std::move(image));
        // Operands read before "BI" stay in front of the image in this "EI" operation, as the "1 2
        // BI ... EI" case in the tests shows.
        finish_operation("EI");
        return {};
    }

    // The six blanks, NUL among them, that end the image data.
    static bool is_blank(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    std::string_view content_;
    ContentTokenizer tokens_;
    // An operand keeps its text and its elements, and an element its text;
    // what an element holds is only matched up to its end. Keeping every
    // level would copy the text of deep nesting once per level.
    static constexpr std::size_t kept_levels = 2;
    std::vector<Open> open_;                 // the operand, and the element of it, being read
    std::vector<ContentValue::Kind> inner_;  // arrays and dictionaries opened inside that element
    // Operands waiting for their operator; any still here when the content ends are never stored.
    std::vector<ContentValue> operands_;
    std::vector<ParsedOperation> operations_;
};

}  // namespace

// Exceptions thrown while tokenizing or decoding become error messages instead of leaving this
// function.
Result<std::vector<ParsedOperation>> parse_content(std::string_view content) {
    try {
        return ContentParser(content).run();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Writes back the raw text, so numbers, escapes and spacing are kept exactly.
ContentOperand unchanged_operand(const ContentValue& value) { return ContentOperand::raw(value.raw); }

// The value's hex flag picks the form, so a replaced string keeps the bracket style of the one it
// replaces.
ContentOperand string_in_form_of(const ContentValue& value, std::string bytes) {
    return value.hex ? ContentOperand::hex_string(std::move(bytes))
                     : ContentOperand::literal_string(std::move(bytes));
}

ContentOperation unchanged_operation(const ParsedOperation& operation) {
    ContentOperation out{operation.op, {}};
    out.operands.reserve(operation.operands.size());
    for (const ContentValue& value : operation.operands) out.operands.push_back(unchanged_operand(value));
    return out;
}

// Gives the number read_integer or read_real stored, so a real comes back at single precision.
std::optional<double> object_as_number(const ContentValue& value) {
    if (!value.is_number()) return std::nullopt;
    return value.number;
}

}  // namespace sheafmill
