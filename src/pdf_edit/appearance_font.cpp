/*
 * Builds a one-byte code table for a simple font. The constructor reads the font's encoding and
 * widths once through read_simple_font; after that, shows, encode and width answer from a
 * character-to-code map and three 256-entry tables. Widths and vertical metrics are scaled from
 * thousandths of a unit to a font size of 1.
 */
#include "pdf_edit/appearance_font.hpp"

#include <cstdint>
#include <optional>

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/fonts/font_shaper.hpp"
#include "pdf_edit/fonts/glyph_list.hpp"
#include "pdf_edit/fonts/simple_font.hpp"
#include "pdf_edit/fonts/standard_fonts.hpp"

namespace sheafmill {

namespace {

// Strips the leading slash; anything that is not a name gives an empty string.
std::string name_text(QPDFObjectHandle name) { return name.isName() ? name.getName().substr(1) : std::string(); }

double number_or(QPDFObjectHandle value, double fallback) {
    return value.isNumber() ? value.getNumericValue() : fallback;
}

}  // namespace

// The subtype is compared without its slash.
bool AppearanceFont::usable(QPDFObjectHandle font) {
    if (!font.isDictionary()) return false;
    std::string subtype = name_text(font.getKey("/Subtype"));
    return subtype == "Type1" || subtype == "TrueType" || subtype == "MMType1";
}

QPDFObjectHandle AppearanceFont::fallback_font_dictionary() {
    return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

AppearanceFont::AppearanceFont(QPDFObjectHandle font) {
    // A font of no document (one built in place) is read through a document
    // of nothing.
    std::optional<QPDF> nothing;
    QPDF* owner = font.getOwningQPDF();
    if (owner == nullptr) {
        // The empty document lives until the constructor returns, which is as long as the reader
        // is used.
        nothing.emplace().emptyPDF();
        owner = &*nothing;
    }
    const ObjectReader read(*owner);
    const SimpleFont simple = read_simple_font(read, font, true);
    // Codes run downward, so the lowest code wins when several map to one character; a zero result
    // from glyph_name_character is skipped.
    for (int c = 255; c >= 0; --c) {
        if (char32_t u = glyph_name_character(simple.glyph_names[c]))
            codes_[u] = static_cast<unsigned char>(c);
    }
    // A width of 556 in font units becomes 0.556.
    for (int c = 0; c < 256; ++c) widths_[c] = simple.width_of(static_cast<std::uint32_t>(c)) / 1000;
    // The glyphs the font has: its program's, else the standard fonts'
    // (those a reader puts in place of a font it does not have, for others).
    if (simple.program) {
        // Only the low byte of each program code is kept as the table index.
        for (const auto& [code, width] : simple.program->widths) has_glyph_[code & 0xFF] = true;
    } else if (!simple.program_embedded) {
        const std::string base_font = name_text(font.getKey("/BaseFont"));
        // A base font outside the standard set is judged by Helvetica's glyphs.
        const std::string standard = is_standard_text_font(base_font) ? base_font : "Helvetica";
        for (int c = 0; c < 256; ++c)
            has_glyph_[c] = standard_glyph_width(standard, simple.glyph_names[c]).has_value();
    }
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (descriptor.isDictionary()) {
        double ascent = number_or(descriptor.getKey("/Ascent"), 0), descent = number_or(descriptor.getKey("/Descent"), 0);
        // The descriptor's metrics are used only when ascent is positive, descent is not positive
        // and their span is under 2000 units; otherwise the defaults stay. For example, 718 and
        // -207 give 0.718 and -0.207.
        if (ascent > 0 && descent <= 0 && ascent - descent < 2000) {
            ascent_ = ascent / 1000;
            descent_ = descent / 1000;
        }
    }
}

bool AppearanceFont::shows(const std::u32string& text) const {
    for (char32_t c : text) {
        auto found = codes_.find(c);
        // A character passes only with a code, no shaping need, and a glyph for that code.
        if (found == codes_.end() || needs_shaping(c) || !has_glyph_[found->second]) return false;
    }
    return true;
}

std::string AppearanceFont::encode(const std::u32string& text) const {
    std::string codes;
    for (char32_t c : text) {
        // Characters without a code are dropped, so width() of the result measures only the
        // characters that were kept.
        if (auto found = codes_.find(c); found != codes_.end()) codes += static_cast<char>(found->second);
    }
    return codes;
}

double AppearanceFont::width(const std::string& codes) const {
    double total = 0;
    for (char c : codes) total += widths_[static_cast<unsigned char>(c)];
    return total;
}

}  // namespace sheafmill
