/*
 * Builds content operands through static factories that set the kind and one payload field, then
 * writes operations as content-stream text. encode_content joins operations with line feeds,
 * append_operation writes each operand and a blank and then the checked operator, and
 * append_operand recurses through arrays and dictionaries. Names take "#" escapes, literal strings
 * backslash escapes, and hex strings two upper-case digits per byte. A failure stops writing at
 * once; out then keeps whatever was already added.
 */
#include "pdf_edit/content_encoder.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sheafmill {

// A default ContentOperand already has Kind::null, so nothing needs setting.
ContentOperand ContentOperand::null() { return {}; }

ContentOperand ContentOperand::boolean(bool value) {
    ContentOperand o;
    o.kind = Kind::boolean;
    o.boolean_value = value;
    return o;
}

ContentOperand ContentOperand::integer(std::int64_t value) {
    ContentOperand o;
    o.kind = Kind::integer;
    o.integer_value = value;
    return o;
}

ContentOperand ContentOperand::real(double value) {
    ContentOperand o;
    o.kind = Kind::real;
    // Narrowing here means format_real later prints the single-precision value: 61.2 is stored as
    // the nearest float and prints back as "61.2".
    o.real_value = static_cast<float>(value);
    return o;
}

namespace {

// Shared by the text-carrying factories; every other field keeps its default.
ContentOperand with_text(ContentOperand::Kind kind, std::string text) {
    ContentOperand o;
    o.kind = kind;
    o.text = std::move(text);
    return o;
}

ContentOperand with_items(ContentOperand::Kind kind, std::vector<ContentOperand> items) {
    ContentOperand o;
    o.kind = kind;
    o.items = std::move(items);
    return o;
}

}  // namespace

ContentOperand ContentOperand::name(std::string without_slash) {
    return with_text(Kind::name, std::move(without_slash));
}

ContentOperand ContentOperand::literal_string(std::string bytes) {
    return with_text(Kind::literal_string, std::move(bytes));
}

ContentOperand ContentOperand::hex_string(std::string bytes) { return with_text(Kind::hex_string, std::move(bytes)); }

ContentOperand ContentOperand::array(std::vector<ContentOperand> items) {
    return with_items(Kind::array, std::move(items));
}

ContentOperand ContentOperand::dictionary(std::vector<ContentOperand> keys_and_values) {
    return with_items(Kind::dictionary, std::move(keys_and_values));
}

ContentOperand ContentOperand::raw(std::string text) { return with_text(Kind::raw, std::move(text)); }

std::vector<ContentOperand> real_operands(std::initializer_list<double> values) {
    std::vector<ContentOperand> operands;
    operands.reserve(values.size());
    for (double v : values) operands.push_back(ContentOperand::real(v));
    return operands;
}

std::string format_real(float value) {
    if (value == 0.0f) return "0";  // also for -0
    char buffer[64];
    // Fixed format without a precision gives the shortest digits that read back as the same float,
    // never an exponent: 1.0f / 3 gives "0.33333334", 1e10f gives "10000000000".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";  // cannot happen for finite floats: 64 places hold any of them
    return std::string(buffer, end);
}

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// The ten delimiter characters; whitespace is tested separately by is_pdf_whitespace.
bool is_delimiter(unsigned char c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']':
        case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

bool is_pdf_whitespace(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

void append_hex_byte(std::string& out, unsigned char c) {
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0x0F];
}

// Bytes outside "!" to "~", "#" and delimiters become "#" and two hex digits ("A B" gives
// "/A#20B"). A zero byte is refused, leaving "/" and the earlier bytes in out.
Status append_name(std::string& out, const std::string& name) {
    out += '/';
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) return std::unexpected(std::string("name holds a zero byte"));
        if (c < 0x21 || c > 0x7E || c == '#' || is_delimiter(c)) {
            out += '#';
            append_hex_byte(out, c);
        } else {
            out += ch;
        }
    }
    return {};
}

// Only the backslash, both parentheses, CR and LF are escaped; zero and high bytes are written as
// they are. Every parenthesis is escaped, so unbalanced ones still read back.
void append_literal_string(std::string& out, const std::string& bytes) {
    out += '(';
    for (char ch : bytes) {
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '(': out += "\\("; break;
            case ')': out += "\\)"; break;
            case '\r': out += "\\r"; break;  // a raw CR would be read back as LF
            case '\n': out += "\\n"; break;
            default: out += ch;
        }
    }
    out += ')';
}

// Empty bytes give "<>".
void append_hex_string(std::string& out, const std::string& bytes) {
    out += '<';
    for (char ch : bytes) append_hex_byte(out, static_cast<unsigned char>(ch));
    out += '>';
}

// Elements that would run into the one before them without a blank.
bool needs_blank_before(const ContentOperand& o) {
    using K = ContentOperand::Kind;
    // These begin with regular characters and would merge with a previous number or word. Names,
    // strings, arrays and dictionaries open with a delimiter, so "[(A) -120(B)]" needs a blank
    // only before -120.
    return o.kind == K::null || o.kind == K::boolean || o.kind == K::integer || o.kind == K::real ||
           o.kind == K::raw;
}

Status append_operand(std::string& out, const ContentOperand& o) {
    using K = ContentOperand::Kind;
    switch (o.kind) {
        case K::null: out += "null"; return {};
        case K::boolean: out += o.boolean_value ? "true" : "false"; return {};
        case K::integer: out += std::to_string(o.integer_value); return {};
        case K::real:
            if (!std::isfinite(o.real_value)) return std::unexpected(std::string("real number is not finite"));
            out += format_real(o.real_value);
            return {};
        case K::name: return append_name(out, o.text);
        case K::literal_string: append_literal_string(out, o.text); return {};
        case K::hex_string: append_hex_string(out, o.text); return {};
        case K::raw: out += o.text; return {};
        case K::array:
            out += '[';
            for (std::size_t i = 0; i < o.items.size(); ++i) {
                // The first element never gets a blank, so "[" is followed directly by it.
                if (i > 0 && needs_blank_before(o.items[i])) out += ' ';
                if (auto s = append_operand(out, o.items[i]); !s) return s;
            }
            out += ']';
            return {};
        case K::dictionary:
            // An odd item count is refused before the dictionary writes anything.
            if (o.items.size() % 2 != 0) {
                return std::unexpected(std::string("dictionary has a key without a value"));
            }
            // A blank follows "<<" and each value, giving "<< /MCID 0 >>"; an empty dictionary
            // gives "<< >>".
            out += "<< ";
            for (std::size_t i = 0; i < o.items.size(); i += 2) {
                // Keys go straight to append_name, so a key with a zero byte fails there.
                if (o.items[i].kind != K::name) return std::unexpected(std::string("dictionary key is not a name"));
                if (auto s = append_name(out, o.items[i].text); !s) return s;
                out += ' ';
                if (auto s = append_operand(out, o.items[i + 1]); !s) return s;
                out += ' ';
            }
            out += ">>";
            return {};
    }
    // Reached only for a kind value outside the enumerators.
    return std::unexpected(std::string("unknown operand kind"));
}

// Refuses an empty operator and any whitespace or delimiter byte, so "[" fails while the quote
// operators "'" and the double quote pass.
Status check_operator(const std::string& op) {
    if (op.empty()) return std::unexpected(std::string("empty operator"));
    for (char ch : op) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_pdf_whitespace(c) || is_delimiter(c)) {
            return std::unexpected("operator " + op + " holds a blank or a delimiter");
        }
    }
    return {};
}

}  // namespace

Status append_operator(std::string& out, const std::string& op) {
    if (Status checked = check_operator(op); !checked) return checked;
    out += op;
    return {};
}

// Every operand is followed by one blank, so the operator stands alone when there are no operands.
Status append_operation(std::string& out, const ContentOperation& operation) {
    for (const ContentOperand& operand : operation.operands) {
        if (Status s = append_operand(out, operand); !s) return s;
        out += ' ';
    }
    return append_operator(out, operation.op);
}

Result<std::string> encode_content(const std::vector<ContentOperation>& operations) {
    std::string out;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (i > 0) out += '\n';
        // Status and Result<std::string> hold different value types, so only the error text is
        // carried over.
        if (Status s = append_operation(out, operations[i]); !s) return std::unexpected(s.error());
    }
    return out;
}

}  // namespace sheafmill
