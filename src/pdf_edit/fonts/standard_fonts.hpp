// Glyph widths of the standard text fonts (Helvetica, Times and Courier with
// their bold and italic faces), which PDF files may name without embedding
// them or listing their widths, and the named encodings that give the glyph
// of each code of a simple font.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sheafmill {

// Glyph names by code of "WinAnsiEncoding", "StandardEncoding" or
// "MacRomanEncoding" (an empty name for an unused code); nothing for other
// names.
const std::array<std::string_view, 256>* named_encoding(std::string_view name);

// The width in thousandths of the glyph in the standard font that the base
// font name stands for: the standard names themselves, and the Arial, Times
// New Roman and Courier New names that readers put in their place (a subset
// prefix "ABCDEF+" is ignored). Nothing for other fonts and unknown glyphs.
std::optional<double> standard_glyph_width(std::string_view base_font, std::string_view glyph);

// Whether the base font name stands for one of those fonts.
bool is_standard_text_font(std::string_view base_font);

}  // namespace sheafmill
