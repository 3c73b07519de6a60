/*
 * Tokenizes PDF object syntax straight from a string_view and walks one value with a
 * recursive-descent Scanner, filling a ValueScan instead of building objects. next_token skips
 * white space and comments, then token_at classifies the token by its first byte through a
 * 256-entry table. Scanner::value dispatches on token kind and recurses into arrays and
 * dictionaries. note_entry records Type, Linearized and Length only for entries of the outermost
 * dictionary. scan_value clears the ValueScan before each scan, so results from one call never
 * carry into the next.
 */
#include "pdf_assemble/raw_syntax.hpp"

#include <array>
#include <cstdint>

namespace sheafmill::raw {

namespace {

// value() fails once depth exceeds this. A top-level value may therefore hold containers nested
// 256 levels below it, and deeper text is rejected.
constexpr int kMaxDepth = 256;

// What each byte is to the tokenizer: white space, a delimiter, or part of
// a regular token.
enum class CharClass : std::uint8_t { regular, white, delimiter };

// Every byte not listed below keeps the zero-initialised first enumerator, regular. Names, numbers
// and words are runs of any other byte, including bytes above 127.
constexpr std::array<CharClass, 256> char_classes() {
    std::array<CharClass, 256> classes{};
    // As qpdf reads them: the vertical tab is white space too.
    for (unsigned char c : {' ', '\n', '\r', '\t', '\v', '\f', '\0'}) classes[c] = CharClass::white;
    // '%' is a delimiter so that it ends a regular token; next_token, not token_at, consumes the
    // comment it starts.
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = CharClass::delimiter;
    return classes;
}

constexpr std::array<CharClass, 256> kCharClasses = char_classes();

bool is_white(char c) { return kCharClasses[static_cast<unsigned char>(c)] == CharClass::white; }

bool is_regular(char c) { return kCharClasses[static_cast<unsigned char>(c)] == CharClass::regular; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Meaningful only after is_hex has accepted c; any other byte falls to the last branch and yields
// a meaningless value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Accepts an optional sign, then digits with at most one decimal point and at least one digit.
// '-1.5', '+.5' and '7.' pass; '.', '-' and '1.2.3' fail. '1e5' is no number here and becomes a
// word.
bool is_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// A name the writer would write the same way: printable bytes, and "#" only
// as the start of an escape.
bool is_plain_name(std::string_view token) {
    // Starts at 1 to skip the leading slash, so a bare '/' has nothing to check and counts as
    // plain.
    for (std::size_t i = 1; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c < 33 || c > 126) return false;
        // A '#' needs two hex digits inside the token. In '/A#20B' the '#' at index 2 has '2' and
        // '0' at 3 and 4, both below size 6, so it passes; '/A#2' fails.
        if (c == '#' && !(i + 2 < token.size() + 0 && is_hex(token[i + 1]) && is_hex(token[i + 2]))) return false;
    }
    return true;
}

// Called with pos on '(', which raises depth to 1. A backslash skips the byte after it, so escaped
// parentheses do not count. Returns the index past the ')' that brings depth back to 0: 7 for
// '(a(b)c)'. Unbalanced text returns npos.
std::size_t skip_literal_string(std::string_view text, std::size_t pos) {
    int depth = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i + 1;
        }
    }
    return std::string_view::npos;
}

// Reads one value over text_ and writes everything it learns into the caller's ValueScan, which
// must outlive it.
class Scanner {
  public:
    Scanner(std::string_view text, ValueScan& scan) : text_(text), scan_(scan) {}

    // begin is recorded even when the value then fails; end is written only on success.
    bool top(std::size_t pos) {
        Token first = next(pos);
        scan_.begin = first.begin;
        std::size_t end = 0;
        if (!value(first, 0, end)) return false;
        scan_.end = end;
        return true;
    }

  private:
    // Reads the value that starts with token; end is set past it.
    bool value(Token token, int depth, std::size_t& end) {
        if (depth > kMaxDepth) return false;
        // A plain number or string at the top leaves kind as other; only a completed reference
        // changes it.
        switch (token.kind) {
            case TokenKind::number: {
                // When the number begins 'n g R', the whole reference is consumed and end jumps
                // past 'R'. Otherwise only the number is taken.
                if (auto reference = reference_at(token)) {
                    scan_.references.push_back(*reference);
                    if (depth == 0) scan_.kind = ValueScan::Kind::reference;
                    end = reference->end;
                } else {
                    end = token.end;
                }
                return true;
            }
            case TokenKind::name:
                if (!is_plain_name(text(token))) scan_.odd_names.push_back(token);
                end = token.end;
                return true;
            case TokenKind::string:
                end = token.end;
                return true;
            case TokenKind::word: {
                std::string_view word = text(token);
                // Only these three bare words are values. A lone 'R', 'obj' or any other word
                // fails the whole scan.
                if (word != "true" && word != "false" && word != "null") return false;
                if (depth == 0 && word == "null") scan_.kind = ValueScan::Kind::null;
                end = token.end;
                return true;
            }
            // kind is set as soon as '[' is seen, before any item is checked.
            case TokenKind::array_open:
                if (depth == 0) scan_.kind = ValueScan::Kind::array;
                // Each item starts where the previous value ended. An end or bad token reaches
                // value()'s default case and fails, so an unclosed array is rejected.
                for (Token item = next(token.end);; item = next(end)) {
                    if (item.kind == TokenKind::array_close) {
                        end = item.end;
                        return true;
                    }
                    if (!value(item, depth + 1, end)) return false;
                }
            case TokenKind::dict_open:
                return dictionary(token, depth, end);
            // Stray closers (']' outside an array, '>>' where a value is expected), end and bad
            // tokens land here.
            default:
                return false;
        }
    }

    // Reads key-value pairs until '>>'. A non-name key such as '<< 1 2 >>', or a missing value,
    // fails.
    bool dictionary(Token open, int depth, std::size_t& end) {
        if (depth == 0) scan_.kind = ValueScan::Kind::dictionary;
        end = open.end;
        for (;;) {
            Token key = next(end);
            if (key.kind == TokenKind::dict_close) {
                // Only the outermost dictionary sets close, so a nested '>>' never moves it.
                if (depth == 0) scan_.close = key.begin;
                end = key.end;
                return true;
            }
            if (key.kind != TokenKind::name) return false;
            if (!is_plain_name(text(key))) scan_.odd_names.push_back(key);
            Token item = next(key.end);
            // The count before the value lets note_entry tell whether this value added exactly one
            // reference.
            std::size_t references_before = scan_.references.size();
            if (!value(item, depth + 1, end)) return false;
            if (depth == 0) note_entry(key, item, end, references_before);
        }
    }

    // Called only for entries of the outermost dictionary. A duplicate key resets and overwrites
    // what an earlier one set, so the last entry wins.
    void note_entry(Token key, Token item, std::size_t end, std::size_t references_before) {
        std::string name = decode_name(text(key));
        // True only when the value itself is a reference. '/Length 12 0 R' adds one reference
        // beginning at item.begin; '/Length [12 0 R]' also adds one, but it begins after the '['.
        bool is_reference = scan_.references.size() == references_before + 1 &&
                            scan_.references.back().begin == item.begin;
        if (name == "/Type") {
            scan_.type.clear();
            scan_.type_reference.reset();
            // A Type that is neither a name nor a reference leaves type empty. substr(1) drops the
            // slash after decoding, so '/Type /Page' gives 'Page'.
            if (item.kind == TokenKind::name) scan_.type = decode_name(text(item)).substr(1);
            if (is_reference) scan_.type_reference = scan_.references.back().og;
        } else if (name == "/Linearized") {
            // Any value marks the dictionary linearized; the value is not inspected.
            scan_.linearized = true;
        } else if (name == "/Length") {
            // The span runs from the key to the end of its value, so '/Length 12 0 R' is covered
            // whole.
            scan_.length_begin = key.begin;
            scan_.length_end = end;
            scan_.length.reset();
            scan_.length_reference.reset();
            if (is_reference) {
                scan_.length_reference = scan_.references.back().og;
            } else if (item.kind == TokenKind::number) {
                // unsigned_value takes digits only, so '-5' or '12.0' leave length empty while the
                // entry span is still recorded.
                scan_.length = unsigned_value(text(item));
            }
        }
    }

    // "12 0 R" starting with token, when the two tokens after it make one.
    std::optional<Reference> reference_at(Token number) {
        // The object number must be digits only, so signed or fractional numbers never start a
        // reference.
        auto object = unsigned_value(text(number));
        if (!object) return std::nullopt;
        Token second = next(number.end);
        if (second.kind != TokenKind::number) return std::nullopt;
        auto generation = unsigned_value(text(second));
        if (!generation) return std::nullopt;
        Token r = next(second.end);
        if (r.kind != TokenKind::word || text(r) != "R") return std::nullopt;
        // Keeps both numbers within int for QPDFObjGen. In '2147483648 0 R' the first number is
        // taken alone, and the lone 'R' that follows later fails the scan.
        if (*object > 0x7fffffff || *generation > 0xffff) return std::nullopt;
        return Reference{QPDFObjGen(static_cast<int>(*object), static_cast<int>(*generation)), number.begin, r.end};
    }

    std::string_view text(Token token) const { return text_.substr(token.begin, token.end - token.begin); }

    // The token at or after pos. Telling a number from the start of a
    // reference reads the two tokens after it, which are then read again as
    // values of their own: the last two tokens read are kept for that.
    Token next(std::size_t pos) {
        // The cache is keyed by the position the search started from, not by the token's begin,
        // matching how callers ask: next(previous.end).
        for (const Looked& looked : looked_) {
            if (looked.pos == pos) return looked.token;
        }
        Token token = next_token(text_, pos);
        // Recorded only on a fresh tokenization. The span runs from pos to the token, covering
        // skipped white space and comments.
        if (token.after_vertical_tab) scan_.odd_spaces.push_back({TokenKind::end, false, pos, token.begin});
        // Overwrites the older slot; oldest_ alternates between 0 and 1.
        looked_[oldest_] = {pos, token};
        oldest_ = 1 - oldest_;
        return token;
    }

    struct Looked {
        // npos is never a real search position, so an unused slot never matches.
        std::size_t pos = std::string_view::npos;
        Token token;
    };

    std::string_view text_;
    ValueScan& scan_;
    Looked looked_[2];
    int oldest_ = 0;
};

// The token that begins at pos, past any white space.
Token token_at(std::string_view text, std::size_t pos) {
    std::size_t size = text.size();
    // At or past the end, returns an end token with both positions at size.
    if (pos >= size) return {TokenKind::end, false, size, size};
    char c = text[pos];
    switch (c) {
        case '(': {
            std::size_t end = skip_literal_string(text, pos);
            // An unterminated literal string is bad and spans to the end of text.
            if (end == std::string_view::npos) return {TokenKind::bad, false, pos, size};
            return {TokenKind::string, false, pos, end};
        }
        case '<': {
            if (pos + 1 < size && text[pos + 1] == '<') return {TokenKind::dict_open, false, pos, pos + 2};
            // The body may hold only hex digits and white space up to '>'. Any other byte, such as
            // the 'g' in '<1g>', makes a bad token ending at that byte, and so does running off
            // the end.
            std::size_t i = pos + 1;
            while (i < size && (is_hex(text[i]) || is_white(text[i]))) ++i;
            if (i >= size || text[i] != '>') return {TokenKind::bad, false, pos, i};
            return {TokenKind::string, false, pos, i + 1};
        }
        case '>':
            if (pos + 1 < size && text[pos + 1] == '>') return {TokenKind::dict_close, false, pos, pos + 2};
            return {TokenKind::bad, false, pos, pos + 1};
        case '[':
            return {TokenKind::array_open, false, pos, pos + 1};
        case ']':
            return {TokenKind::array_close, false, pos, pos + 1};
        case ')':
        case '{':
        case '}':
            return {TokenKind::bad, false, pos, pos + 1};
        case '/': {
            // A name runs over regular bytes after the slash, so a '/' directly followed by a
            // delimiter is the one-byte name '/'.
            std::size_t i = pos + 1;
            while (i < size && is_regular(text[i])) ++i;
            return {TokenKind::name, false, pos, i};
        }
        // Only a regular byte reaches here, because next_token consumed white space and '%' and
        // every other delimiter has a case above. The run is therefore at least one byte long.
        default: {
            std::size_t i = pos;
            while (i < size && is_regular(text[i])) ++i;
            bool number = is_number(text.substr(pos, i - pos));
            return {number ? TokenKind::number : TokenKind::word, false, pos, i};
        }
    }
}

}  // namespace

// A comment runs up to, not including, the next CR or LF, which the white-space branch then skips.
// Only a vertical tab in white space sets the flag; one inside a comment does not.
Token next_token(std::string_view text, std::size_t pos) {
    std::size_t size = text.size();
    bool vertical_tab = false;
    while (pos < size) {
        if (is_white(text[pos])) {
            vertical_tab |= text[pos] == '\v';
            ++pos;
        } else if (text[pos] == '%') {
            while (pos < size && text[pos] != '\n' && text[pos] != '\r') ++pos;
        } else {
            break;
        }
    }
    Token token = token_at(text, pos);
    token.after_vertical_tab = vertical_tab;
    return token;
}

std::optional<std::uint64_t> unsigned_value(std::string_view digits) {
    // At most 18 digits keeps the value below 10^18, so the multiply-add cannot overflow uint64.
    // Empty, longer or non-digit input gives nothing.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

void ValueScan::clear() {
    kind = Kind::other;
    begin = end = 0;
    references.clear();
    odd_names.clear();
    odd_spaces.clear();
    type.clear();
    type_reference.reset();
    linearized = false;
    length_begin = length_end = 0;
    length.reset();
    length_reference.reset();
    close = 0;
}

// scan is cleared first, so after a false return it holds only what was gathered before the
// failure.
bool scan_value(std::string_view text, std::size_t pos, ValueScan& scan) {
    scan.clear();
    return Scanner(text, scan).top(pos);
}

// Takes three tokens without checking their kinds; for '12 0 R' at 0 it returns 6. The caller must
// already know that a reference starts at begin.
std::size_t reference_end(std::string_view text, std::size_t begin) {
    Token object = next_token(text, begin);
    Token generation = next_token(text, object.end);
    return next_token(text, generation.end).end;
}

std::string decode_name(std::string_view token) {
    std::string name;
    name.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        // A '#' without two hex digits after it is copied as is, so decoding never fails: '/A#2'
        // stays '/A#2'.
        if (token[i] == '#' && i + 2 < token.size() + 0 && is_hex(token[i + 1]) && is_hex(token[i + 2])) {
            name += static_cast<char>(hex_value(token[i + 1]) * 16 + hex_value(token[i + 2]));
            i += 2;
        } else {
            name += token[i];
        }
    }
    return name;
}

}  // namespace sheafmill::raw
