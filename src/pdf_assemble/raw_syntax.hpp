// Reading PDF object syntax straight from a file's bytes, without building
// objects: where one value ends, the references it holds, and the few facts
// of a dictionary that the export asks about (its type, its stream length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <qpdf/QPDFObjGen.hh>
#include <string>
#include <string_view>
#include <vector>

namespace sheafmill::raw {

enum class TokenKind : std::uint8_t {
    end,  // no more text
    bad,  // text that is no token (an unterminated string, a stray ">")
    number,
    name,
    string,  // literal or hexadecimal
    dict_open,
    dict_close,
    array_open,
    array_close,
    word,  // true, false, null, R, obj, stream, endobj and the like
};

struct Token {
    TokenKind kind = TokenKind::end;
    // A vertical tab stands in the white space before it: qpdf reads it as
    // white space, other readers do not.
    bool after_vertical_tab = false;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The token at or after pos, past white space and comments.
Token next_token(std::string_view text, std::size_t pos);

// The decimal value of a token of digits only, or nothing.
std::optional<std::uint64_t> unsigned_value(std::string_view digits);

// A reference "12 0 R" inside a value: the object it names and its text.
struct Reference {
    QPDFObjGen og;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What one value holds. Positions count from the start of the scanned text.
struct ValueScan {
    enum class Kind : std::uint8_t { dictionary, array, null, reference, other };
    Kind kind = Kind::other;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<Reference> references;  // in text order
    // Names that are not in the form the writer gives names (bytes outside
    // the printable range, a "#" without two hex digits after it).
    std::vector<Token> odd_names;
    // White space between tokens that holds a vertical tab (begin to end).
    std::vector<Token> odd_spaces;
    // Of the value itself when it is a dictionary:
    std::string type;                  // its "Type" name, decoded, without the slash
    std::optional<QPDFObjGen> type_reference;  // a "Type" given as a reference
    bool linearized = false;           // it has a "Linearized" key
    std::size_t length_begin = 0;      // the "Length" entry, key and value,
    std::size_t length_end = 0;        //   empty when there is none
    std::optional<std::uint64_t> length;        // a "Length" that is a number
    std::optional<QPDFObjGen> length_reference;  // a "Length" that is a reference
    std::size_t close = 0;             // where its closing ">>" begins

    void clear();
};

// Scans the value that begins at or after pos. False when the text is not
// one well-formed value (or nests deeper than any real file does).
bool scan_value(std::string_view text, std::size_t pos, ValueScan& scan);

// Where the reference "12 0 R" that begins at begin ends.
std::size_t reference_end(std::string_view text, std::size_t begin);

// A name token decoded: #xx escapes become their bytes; the slash stays.
std::string decode_name(std::string_view token);

}  // namespace sheafmill::raw
