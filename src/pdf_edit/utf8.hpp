// UTF-8 text as code points and back.
#pragma once

#include <string>
#include <string_view>

namespace sheafmill {

// The code points of UTF-8 bytes. Every invalid sequence gives one U+FFFD
// for each maximal part of it that could have begun a character.
std::u32string decode_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space characters (tab to carriage return, space, NEL,
// no-break space, the typographic spaces, the line and paragraph separators).
bool is_unicode_white_space(char32_t c);

std::u32string_view trim_white_space(std::u32string_view s);

// UTF-8 text without the white space at both ends.
std::string_view trim_white_space(std::string_view s);

// Bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace sheafmill
