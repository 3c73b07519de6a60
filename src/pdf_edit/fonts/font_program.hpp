// The glyph advances and the height of an embedded font program (Type 1,
// TrueType, OpenType or CFF, as a font descriptor's FontFile, FontFile2 or
// FontFile3 holds it), read with FreeType for simple fonts whose dictionary
// lists no widths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sheafmill {

struct ProgramMetrics {
    std::unordered_map<std::uint32_t, double> widths;  // by code, in whole thousandths of text space
    double ascent = 0;                                 // thousandths; 0 when the program gives none
    double descent = 0;
};

// The advances of codes 0 to 255 of a simple font drawn with the program.
// A code finds its glyph by the glyph name it stands for (names, by code; an
// empty name for none) where the program names its glyphs, else through the
// program's own character map: by the Unicode value of the glyph name, or,
// for a font without an encoding of its own (`by_code`) and for symbolic
// TrueType maps, by the code itself (also at 0xF000 + code). Codes without a
// glyph are left out. Nothing when FreeType cannot read the program.
std::optional<ProgramMetrics> program_metrics(std::string_view program, const std::array<std::string, 256>& names,
                                              bool by_code);

}  // namespace sheafmill
