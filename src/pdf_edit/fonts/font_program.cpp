/*
 * Measures a simple font's embedded program with FreeType. program_metrics opens the program from
 * memory and scales its ascender and descender into thousandths. For each of the 256 codes it
 * finds a glyph through glyph_of and reads that glyph's unscaled advance. glyph_of tries the glyph
 * name first, then each of the face's character maps in turn through glyph_in_charmap, which picks
 * its lookup by the map's encoding. The library and the face are held by unique_ptrs, so every
 * early return frees them, and the face is destroyed before the library.
 */
#include "pdf_edit/fonts/font_program.hpp"

#include <cmath>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "pdf_edit/fonts/glyph_list.hpp"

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

// FT_Set_Charmap makes this map the face's current one, which FT_Get_Char_Index then searches. A
// Unicode map is searched by the character the glyph name stands for, so an empty or unknown name
// finds nothing. Other maps are searched by the code only when by_code holds.
FT_UInt glyph_in_charmap(FT_Face face, FT_CharMap charmap, std::uint32_t code, std::string_view name,
                         bool by_code) {
    if (FT_Set_Charmap(face, charmap) != 0) return 0;
    if (charmap->encoding == FT_ENCODING_UNICODE) {
        const char32_t unicode = glyph_name_character(name);
        return unicode == 0 ? 0 : FT_Get_Char_Index(face, unicode);
    }
    if (charmap->encoding == FT_ENCODING_MS_SYMBOL) {
        // A symbol map may place code 0x41 at 0x41 itself, or at 0xF041, 0xF141 or 0xF241; the
        // first hit wins.
        for (std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
            if (FT_UInt glyph = FT_Get_Char_Index(face, base + code)) return glyph;
        }
        return 0;
    }
    return by_code ? FT_Get_Char_Index(face, code) : 0;
}

FT_UInt glyph_of(FT_Face face, std::uint32_t code, const std::string& name, bool by_code) {
    // Glyph 0 is FreeType's missing glyph, so 0 means "not found" here and in the callers.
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
        // A code without a glyph, or whose advance cannot be read, gets no entry in widths rather
        // than a width of 0.
        if (glyph == 0) continue;
        FT_Fixed advance = 0;
        // FT_LOAD_NO_SCALE gives the advance in font units: 1229 units in a 2048-unit em becomes
        // 600.1, floored to 600.
        if (FT_Get_Advance(face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0) continue;
        // Readers hold advances in whole thousandths, as a "Widths" array
        // would give them, cut off as MuPDF does.
        metrics.widths[code] = std::floor(static_cast<double>(advance) * 1000 / units);
    }
    return metrics;
}

}  // namespace sheafmill
