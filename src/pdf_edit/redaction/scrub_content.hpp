// Reading page content into operations that remember how every operand was
// written, so that an operation passed through unchanged is written back with
// the same operand texts, strings keep their literal or hexadecimal form, and
// inline images keep their bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_edit/content_encoder.hpp"
#include "records/result.hpp"

namespace sheafmill {

// One operand as read from the content.
struct ContentValue {
    enum class Kind { integer, real, boolean, null, name, string, array, dictionary, other };

    Kind kind = Kind::other;
    std::string raw;                  // the operand's text exactly as it stood in the content
    std::string bytes;                // a string's bytes; a name without its slash, "#" escapes decoded
    bool hex = false;                 // a string written between angle brackets
    double number = 0;                // an integer, or a real read at single precision
    std::vector<ContentValue> items;  // an operand's array elements, dictionary keys and values in
                                      // turn; an element's own elements are not read (its raw text
                                      // holds them)

    bool is_number() const { return kind == Kind::integer || kind == Kind::real; }
};

// Operator and operands in the order they were written. An inline image is
// one operation "EI" whose single operand (of kind other) is everything from
// "BI" up to the blank in front of "EI".
struct ParsedOperation {
    std::string op;
    std::vector<ContentValue> operands;
};

// Reads content-stream text. Comments and blanks between tokens are dropped,
// and so are operands left over after the last operator, which no reader
// would use. Fails with a message for a token that cannot be read (an
// unterminated string, say), an inline image without its end, or arrays and
// dictionaries that do not close or close without opening.
Result<std::vector<ParsedOperation>> parse_content(std::string_view content);

// The operand written back as it was read.
ContentOperand unchanged_operand(const ContentValue& value);

// A string operand in the value's form (literal or hexadecimal) holding bytes.
ContentOperand string_in_form_of(const ContentValue& value, std::string bytes);

// The operation written back with every operand as it was read.
ContentOperation unchanged_operation(const ParsedOperation& operation);

// An integer or real operand as a number; anything else is none.
std::optional<double> object_as_number(const ContentValue& value);

}  // namespace sheafmill
