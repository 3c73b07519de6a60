// Glyph names and the characters they stand for: every name of the Adobe
// Glyph List, and the names made of character values.
#pragma once

#include <string>
#include <string_view>

namespace sheafmill {

// The characters a glyph name stands for: what comes before its first
// period, in parts split at underscores (a ligature's components), each a
// name of the glyph list, "uni" followed by groups of four upper-case hex
// digits, or "u" followed by four to six; a part that is none of these
// stands for nothing. Empty for a name that stands for nothing.
std::u32string glyph_name_text(std::string_view name);

// The one character the glyph name stands for; 0 when it stands for none or
// for several.
char32_t glyph_name_character(std::string_view name);

// The name that new fonts give the character's glyph; empty for a
// character the glyph list does not name.
std::string_view glyph_name_of(char32_t character);

}  // namespace sheafmill
