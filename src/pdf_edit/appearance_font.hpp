// The font a field's appearance is drawn in: how the field's text is written
// in the font's one-byte codes, and how wide each code is drawn.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

class AppearanceFont {
  public:
    // A simple font (Type1, TrueType, MMType1) of the form's default
    // resources; false for any other font, whose codes are not one byte each.
    static bool usable(QPDFObjectHandle font);

    // The font by its dictionary, which must be usable.
    explicit AppearanceFont(QPDFObjectHandle font);

    // The standard Helvetica in WinAnsiEncoding, for fields whose default
    // appearance names no usable font.
    static QPDFObjectHandle fallback_font_dictionary();

    // Whether the font can show every character of the text: each has a
    // code in the font's encoding, needs no shaping, and has a glyph in the
    // font's embedded program or, for a font without one, among the glyphs
    // of the standard fonts.
    bool shows(const std::u32string& text) const;

    // The text in the font's codes; a character the encoding lacks is left
    // out.
    std::string encode(const std::u32string& text) const;

    // The width of encoded text at a font size of 1.
    double width(const std::string& codes) const;

    // The font's ascent and descent at a font size of 1 (descent negative).
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

  private:
    std::unordered_map<char32_t, unsigned char> codes_;
    std::array<double, 256> widths_{};
    std::array<bool, 256> has_glyph_{};
    double ascent_ = 0.718, descent_ = -0.207;
};

}  // namespace sheafmill
