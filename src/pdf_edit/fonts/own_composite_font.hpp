// Text drawn in a form's own composite (Type0) font: shaped with its
// embedded TrueType program, each glyph written in the code that selects
// it through the font's CMap and "CIDToGIDMap", laid out by its "W" widths.
// The font draws a text only when it can show all of it, and text read back
// through its "ToUnicode" map reads the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/fonts/font_cmap.hpp"
#include "pdf_edit/fonts/font_shaper.hpp"
#include "pdf_edit/fonts/glyph_run.hpp"
#include "pdf_edit/fonts/text_language.hpp"

namespace sheafmill {

class OwnCompositeFont {
  public:
    // The font of that resource name; nothing when it is not a Type0 font
    // over a TrueType CIDFont with an embedded program that can be read,
    // a CMap whose codes can be written and a "ToUnicode" map.
    static std::optional<OwnCompositeFont> read(QPDF& qpdf, QPDFObjectHandle font, const std::string& resource);

    // One line in runs of the font; nothing when the program lacks a glyph
    // the text needs, a glyph has no code, or the "ToUnicode" map does not
    // give back the characters a glyph draws. A glyph that reads as no
    // character is drawn as its outline.
    std::optional<std::vector<GlyphRun>> draw(const std::u32string& line, const TextLanguage& language) const;

    double ascent() const { return shaper_.ascent(); }
    double descent() const { return shaper_.descent(); }

  private:
    OwnCompositeFont(FontShaper shaper) : shaper_(std::move(shaper)) {}
    std::optional<std::pair<std::string, std::uint32_t>> code_of(std::uint32_t glyph) const;

    FontShaper shaper_;
    QPDFObjectHandle font_;
    std::string resource_;
    FontCMap cmap_;
    std::optional<std::unordered_map<std::uint32_t, std::uint32_t>> cids_;  // by glyph; none: the same number
    std::unordered_map<std::uint32_t, double> widths_;                        // by CID
    double default_width_ = 1000;
    std::unordered_map<std::string, std::u32string> texts_;  // "ToUnicode", by code
};

}  // namespace sheafmill
