#include "pdf_edit/fonts/font_program.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "pdf_edit/fonts/standard_fonts.hpp"

namespace sheafmill {
namespace {

struct LibraryDone {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDone>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDone>;

// The characters that codes 0x80 to 0x9F of WinAnsiEncoding stand for.
constexpr std::array<char32_t, 32> win_ansi_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Unicode value of a glyph name: "uniXXXX", "uXXXX[XX]", or a name of
// WinAnsiEncoding; 0 when it is none of those.
char32_t unicode_of(std::string_view name) {
    auto hex = [](std::string_view digits) -> char32_t {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        return ec == std::errc{} && end == digits.data() + digits.size() ? value : 0;
    };
    if (name.size() == 7 && name.starts_with("uni")) return hex(name.substr(3));
    if ((name.size() == 5 || name.size() == 7) && name.starts_with('u')) return hex(name.substr(1));
    const std::array<std::string_view, 256>& win_ansi = *named_encoding("WinAnsiEncoding");
    for (std::size_t code = 32; code < win_ansi.size(); ++code) {
        if (win_ansi[code] != name) continue;
        return code >= 0x80 && code < 0xA0 ? win_ansi_high[code - 0x80] : static_cast<char32_t>(code);
    }
    return 0;
}

FT_UInt glyph_in_charmap(FT_Face face, FT_CharMap charmap, std::uint32_t code, std::string_view name,
                         bool by_code) {
    if (FT_Set_Charmap(face, charmap) != 0) return 0;
    if (charmap->encoding == FT_ENCODING_UNICODE) {
        const char32_t unicode = name.empty() ? 0 : unicode_of(name);
        return unicode == 0 ? 0 : FT_Get_Char_Index(face, unicode);
    }
    if (charmap->encoding == FT_ENCODING_MS_SYMBOL) {
        for (std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
            if (FT_UInt glyph = FT_Get_Char_Index(face, base + code)) return glyph;
        }
        return 0;
    }
    return by_code ? FT_Get_Char_Index(face, code) : 0;
}

FT_UInt glyph_of(FT_Face face, std::uint32_t code, const std::string& name, bool by_code) {
    if (!name.empty() && FT_HAS_GLYPH_NAMES(face)) {
        if (FT_UInt glyph = FT_Get_Name_Index(face, name.c_str())) return glyph;
    }
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (FT_UInt glyph = glyph_in_charmap(face, face->charmaps[i], code, name, by_code)) return glyph;
    }
    return 0;
}

}  // namespace

std::optional<ProgramMetrics> program_metrics(std::string_view program, const std::array<std::string, 256>& names,
                                              bool by_code) {
    FT_Library library_handle = nullptr;
    if (FT_Init_FreeType(&library_handle) != 0) return std::nullopt;
    Library library(library_handle);
    FT_Face face_handle = nullptr;
    if (FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face_handle) != 0)
        return std::nullopt;
    Face face(face_handle);
    // Type 1 and CFF programs measure in their font matrix's units, which
    // FreeType gives as the units per em (1000 when the matrix is the usual).
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    ProgramMetrics metrics;
    metrics.ascent = face->ascender * 1000 / units;
    metrics.descent = face->descender * 1000 / units;
    for (std::uint32_t code = 0; code < names.size(); ++code) {
        const FT_UInt glyph = glyph_of(face.get(), code, names[code], by_code);
        if (glyph == 0) continue;
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0) continue;
        // Readers hold advances in whole thousandths, as a "Widths" array
        // would give them, cut off as MuPDF does.
        metrics.widths[code] = std::floor(static_cast<double>(advance) * 1000 / units);
    }
    return metrics;
}

}  // namespace sheafmill
