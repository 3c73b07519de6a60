// The tokens of content-stream text, read straight from the text as qpdf's
// tokenizer reads them: the same token kinds, the same ends, the same decoded
// names and strings, and the same tokens that cannot be read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace sheafmill {

struct ContentToken {
    enum class Type {
        end,  // no more tokens
        bad,  // a token that cannot be read; error says why
        array_open,
        array_close,
        dict_open,
        dict_close,
        brace_open,
        brace_close,
        integer,
        real,
        boolean,
        null,
        name,
        literal_string,
        hex_string,
        word,  // an operator, or anything else that is none of the above
    };

    Type type = Type::end;
    std::size_t offset = 0;  // where the token starts in the content
    std::string_view text;   // the token as written (for a bad one, as far as it was read)
    std::string_view error;  // for a bad token, what is wrong with it
};

// Reads the tokens of a content text one after another. Blanks and comments
// between tokens are passed over. The text is not copied and must outlive
// the tokenizer and its tokens.
class ContentTokenizer {
  public:
    explicit ContentTokenizer(std::string_view content) : content_(content) {}

    ContentToken next();

    // Called after the "ID" of an inline image: moves past the image's data,
    // up to the "EI" that qpdf takes as its end, and gives where the data
    // ends. None when no such "EI" follows.
    std::optional<std::size_t> skip_inline_image_data();

  private:
    void skip_blanks_and_comments();
    ContentToken token(ContentToken::Type type, std::size_t start) const;
    ContentToken bad(std::size_t start, std::string_view error) const;
    ContentToken after_less_than(std::size_t start);
    ContentToken after_greater_than(std::size_t start);
    ContentToken literal_string(std::size_t start);
    ContentToken hex_string(std::size_t start);
    ContentToken name(std::size_t start);
    ContentToken regular(std::size_t start);

    std::string_view content_;
    std::size_t position_ = 0;
};

// A name's bytes without its slash. "#" and two hexadecimal digits stand for
// one byte; a "#" without them reads as a null byte followed by what was
// written after it, as qpdf reads it. Fails for "#00", which qpdf refuses.
Result<std::string> name_bytes(std::string_view text);

// A literal string's bytes, from its text with the parentheses.
std::string literal_string_bytes(std::string_view text);

// A hexadecimal string's bytes, from its text with the angle brackets.
std::string hex_string_bytes(std::string_view text);

}  // namespace sheafmill
