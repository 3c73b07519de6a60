#include "pdf_edit/content_tokens.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

namespace sheafmill {
namespace {

using Type = ContentToken::Type;

constexpr std::string_view null_in_name = "null character in name";

// Blanks as qpdf's tokenizer takes them: NUL, tab, line feed, vertical tab,
// form feed, carriage return and space.
constexpr bool blank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

constexpr bool delimiter(char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return blank(c);
    }
}

// What ends a name, a number or a word, looked up for every byte.
constexpr std::array<bool, 256> ends_regular = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = delimiter(static_cast<char>(c));
    return table;
}();

constexpr std::array<bool, 256> blanks = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = blank(static_cast<char>(c));
    return table;
}();

bool is_regular(char c) { return !ends_regular[static_cast<unsigned char>(c)]; }
bool is_blank(char c) { return blanks[static_cast<unsigned char>(c)]; }

// A hexadecimal digit's value, or -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// A number is an optional sign and digits with at most one point among, in
// front of or behind them; with a point it is a real.
std::optional<Type> number_type(std::string_view text) {
    std::size_t i = (text.starts_with('+') || text.starts_with('-')) ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return point ? Type::real : Type::integer;
}

Type regular_type(std::string_view text) {
    if (std::optional<Type> number = number_type(text)) return *number;
    if (text == "true" || text == "false") return Type::boolean;
    if (text == "null") return Type::null;
    return Type::word;
}

// The escape after a backslash in a literal string, starting at body[at];
// gives the index of its last byte.
std::size_t read_escape(std::string_view body, std::size_t at, std::string& out) {
    const char c = body[at];
    switch (c) {
        case 'n':
            out += '\n';
            return at;
        case 'r':
            out += '\r';
            return at;
        case 't':
            out += '\t';
            return at;
        case 'b':
            out += '\b';
            return at;
        case 'f':
            out += '\f';
            return at;
        case '\n':  // a backslash at the end of a line: the string goes on in the next
            return at;
        case '\r':
            return (at + 1 < body.size() && body[at + 1] == '\n') ? at + 1 : at;
        default:
            break;
    }
    if (!is_octal(c)) {
        out += c;  // a backslash in front of anything else stands for that byte
        return at;
    }
    int code = 0;
    std::size_t end = at;
    while (end < body.size() && end < at + 3 && is_octal(body[end])) code = code * 8 + (body[end++] - '0');
    out += static_cast<char>(code % 256);  // up to three octal digits; above 255, the low byte
    return end - 1;
}

}  // namespace

ContentToken ContentTokenizer::next() {
    skip_blanks_and_comments();
    const std::size_t start = position_;
    if (start == content_.size()) return token(Type::end, start);
    switch (content_[start]) {
        case '[':
            ++position_;
            return token(Type::array_open, start);
        case ']':
            ++position_;
            return token(Type::array_close, start);
        case '{':
            ++position_;
            return token(Type::brace_open, start);
        case '}':
            ++position_;
            return token(Type::brace_close, start);
        case '(':
            return literal_string(start);
        case ')':
            ++position_;
            return bad(start, "unexpected )");
        case '<':
            return after_less_than(start);
        case '>':
            return after_greater_than(start);
        case '/':
            return name(start);
        default:
            return regular(start);
    }
}

void ContentTokenizer::skip_blanks_and_comments() {
    while (position_ < content_.size()) {
        const char c = content_[position_];
        if (is_blank(c)) {
            ++position_;
        } else if (c == '%') {  // a comment runs to the end of its line
            while (position_ < content_.size() && content_[position_] != '\n' &&
                   content_[position_] != '\r') {
                ++position_;
            }
        } else {
            return;
        }
    }
}

ContentToken ContentTokenizer::token(Type type, std::size_t start) const {
    return {type, start, content_.substr(start, position_ - start), {}};
}

ContentToken ContentTokenizer::bad(std::size_t start, std::string_view error) const {
    return {Type::bad, start, content_.substr(start, position_ - start), error};
}

ContentToken ContentTokenizer::after_less_than(std::size_t start) {
    if (start + 1 < content_.size() && content_[start + 1] == '<') {
        position_ = start + 2;
        return token(Type::dict_open, start);
    }
    return hex_string(start);
}

ContentToken ContentTokenizer::after_greater_than(std::size_t start) {
    if (start + 1 < content_.size() && content_[start + 1] == '>') {
        position_ = start + 2;
        return token(Type::dict_close, start);
    }
    position_ = start + 1;
    return bad(start, "unexpected >");
}

// Nested parentheses pair up; a backslash takes the byte after it out of the
// count.
ContentToken ContentTokenizer::literal_string(std::size_t start) {
    int depth = 0;
    for (std::size_t i = start; i < content_.size(); ++i) {
        const char c = content_[i];
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            position_ = i + 1;
            return token(Type::literal_string, start);
        }
    }
    position_ = content_.size();
    return bad(start, "unterminated string");
}

ContentToken ContentTokenizer::hex_string(std::size_t start) {
    for (std::size_t i = start + 1; i < content_.size(); ++i) {
        const char c = content_[i];
        if (c == '>') {
            position_ = i + 1;
            return token(Type::hex_string, start);
        }
        if (hex_value(c) < 0 && !is_blank(c)) {
            position_ = i + 1;
            return bad(start, "invalid character in hexadecimal string");
        }
    }
    position_ = content_.size();
    return bad(start, "unterminated hexadecimal string");
}

ContentToken ContentTokenizer::name(std::size_t start) {
    std::size_t end = start + 1;
    while (end < content_.size() && is_regular(content_[end])) ++end;
    position_ = end;
    const std::string_view text = content_.substr(start, end - start);
    if (text.find('#') != std::string_view::npos && !name_bytes(text)) return bad(start, null_in_name);
    return token(Type::name, start);
}

// A number, a keyword or a word: everything up to the next delimiter.
ContentToken ContentTokenizer::regular(std::size_t start) {
    std::size_t end = start + 1;
    while (end < content_.size() && is_regular(content_[end])) ++end;
    position_ = end;
    return token(regular_type(content_.substr(start, end - start)), start);
}

// Where the data ends is qpdf's guess, which looks at what follows each
// "EI" candidate; its tokenizer reads the content in place.
std::optional<std::size_t> ContentTokenizer::skip_inline_image_data() {
    // The buffer does not own the content, and the input source only reads it.
    Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(content_.data())), content_.size());
    auto input = std::make_shared<BufferInputSource>("content", &buffer);
    input->seek(static_cast<qpdf_offset_t>(position_), SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    tokenizer.includeIgnorable();
    tokenizer.expectInlineImage(input);
    const QPDFTokenizer::Token data = tokenizer.readToken(input, "content", true);
    if (data.getType() != QPDFTokenizer::tt_inline_image) return std::nullopt;
    position_ = static_cast<std::size_t>(input->tell());
    return position_;
}

Result<std::string> name_bytes(std::string_view text) {
    const std::string_view body = text.substr(1);
    if (body.find('#') == std::string_view::npos) return std::string(body);
    std::string out;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] != '#') {
            out += body[i++];
            continue;
        }
        const int high = i + 1 < body.size() ? hex_value(body[i + 1]) : -1;
        if (high < 0) {  // the byte after the "#" is read as any other
            out += '\0';
            i += 1;
            continue;
        }
        const int low = i + 2 < body.size() ? hex_value(body[i + 2]) : -1;
        if (low < 0) {  // as is the one after the first digit
            out += '\0';
            out += body[i + 1];
            i += 2;
            continue;
        }
        if (high == 0 && low == 0) return std::unexpected(std::string(null_in_name));
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return out;
}

// A carriage return, alone or followed by a line feed, reads as a line feed.
std::string literal_string_bytes(std::string_view text) {
    const std::string_view body = text.substr(1, text.size() - 2);
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            i = read_escape(body, i + 1, out);
        } else if (c == '\r') {
            out += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Blanks between the digits are passed over; an odd last digit is the high
// half of a byte.
std::string hex_string_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (char c : text.substr(1, text.size() - 2)) {
        const int value = hex_value(c);
        if (value < 0) continue;
        if (high < 0) {
            high = value;
        } else {
            out += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0) out += static_cast<char>(high * 16);
    return out;
}

}  // namespace sheafmill
