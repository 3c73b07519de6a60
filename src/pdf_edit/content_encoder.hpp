// Content-stream operations and their encoding into content-stream text:
// one operation per line, each operand followed by one blank, then the
// operator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "records/result.hpp"

namespace sheafmill {

// One operand of a content operation.
struct ContentOperand {
    enum class Kind {
        null,
        boolean,
        integer,
        real,            // single precision
        name,            // text holds the name without its slash
        literal_string,  // text holds the string's bytes
        hex_string,      // text holds the string's bytes
        array,           // items holds the elements
        dictionary,      // items holds key (a name) and value in turn
        raw,             // text is written as it is (inline image data, say)
    };

    Kind kind = Kind::null;
    bool boolean_value = false;
    std::int64_t integer_value = 0;
    float real_value = 0;
    std::string text;
    std::vector<ContentOperand> items;

    static ContentOperand null();
    static ContentOperand boolean(bool value);
    static ContentOperand integer(std::int64_t value);
    static ContentOperand real(double value);  // rounded to single precision
    static ContentOperand name(std::string without_slash);
    static ContentOperand literal_string(std::string bytes);
    static ContentOperand hex_string(std::string bytes);
    static ContentOperand array(std::vector<ContentOperand> items);
    static ContentOperand dictionary(std::vector<ContentOperand> keys_and_values);
    static ContentOperand raw(std::string text);
};

// Operator and operands, written operands first.
struct ContentOperation {
    std::string op;
    std::vector<ContentOperand> operands;
};

// Real operands from a list of numbers, in order.
std::vector<ContentOperand> real_operands(std::initializer_list<double> values);

// The shortest plain decimal that reads back as the same single-precision
// value, never with an exponent: 1 → "1", 0.5 → "0.5", -0 → "0".
std::string format_real(float value);

// The operations as content-stream text, lines joined by one line feed, no
// line feed after the last.
//
// Operand forms: null, true, false; integers in decimal; reals by
// format_real; names as "/" and the name with "#" and two hexadecimal digits
// for bytes that may not stand in a name; literal strings in parentheses with
// "\\", "\(", "\)", "\r" and "\n" escaped; hexadecimal strings as two
// upper-case digits per byte between "<" and ">"; arrays as "[", the elements
// and "]", with one blank in front of every element after the first that is
// a number, a boolean, null or raw text, and nothing in front of the others;
// dictionaries as "<< /Key value ... >>".
//
// Fails with a message (for the caller's prefix) for a real that is not
// finite, a name that holds a zero byte, a dictionary key that is
// not a name or a dictionary with an odd number of items, and an operator
// that is empty or holds a blank or a delimiter.
Result<std::string> encode_content(const std::vector<ContentOperation>& operations);

// One operation as encode_content writes it, added to out without a line
// feed. Fails as encode_content does; out then holds part of the operation.
Status append_operation(std::string& out, const ContentOperation& operation);

// The operator written after an operation's operands, as encode_content
// writes it. Fails for an operator that encode_content refuses.
Status append_operator(std::string& out, const std::string& op);

}  // namespace sheafmill
