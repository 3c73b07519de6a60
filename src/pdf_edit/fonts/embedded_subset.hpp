// An installed font embedded in the output as a composite font holding
// only the glyphs that the export draws with it: the subset made by
// HarfBuzz's subsetter once, when the export is done drawing, with a
// "ToUnicode" map from each code to the text it draws.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/fonts/cff_charset.hpp"
#include "pdf_edit/fonts/font_lookup.hpp"
#include "pdf_edit/fonts/font_shaper.hpp"

namespace sheafmill {

class EmbeddedSubset {
  public:
    // The face, read and checked; its font dictionary is made in the
    // document, empty until write().
    static std::expected<std::unique_ptr<EmbeddedSubset>, std::string> open(QPDF& qpdf, const InstalledFace& face);

    const FontShaper& shaper() const { return shaper_; }
    QPDFObjectHandle dictionary() const { return dictionary_; }

    // The two-byte code that draws the glyph and reads as the text (the
    // characters of its cluster that it stands for); nothing when the font
    // has no codes left, or when the glyph's code in a CFF font (its CID)
    // already reads as another text.
    std::optional<std::string> code(std::uint32_t glyph, const std::u32string& text);

    // How far readers advance after the glyph: its width in the font's
    // widths, in thousandths of the font size.
    double width(std::uint32_t glyph) const;

    // Subsets the program to the glyphs used and writes the font (with the
    // whole program when the subsetter fails on it).
    std::expected<void, std::string> write();

  private:
    EmbeddedSubset(QPDF& qpdf, FontShaper shaper) : qpdf_(qpdf), shaper_(std::move(shaper)) {}
    std::pair<std::string, std::map<std::uint16_t, std::uint32_t>> subset() const;
    // Notes a glyph drawn for the subset: by a character of its text whose
    // glyph in the character map it is, else by its number. The subsetter
    // finds characters' glyphs at once; for any glyph asked for by number
    // it first reads the program's whole character map.
    void keep(std::uint32_t glyph, const std::u32string& text);

    QPDF& qpdf_;
    FontShaper shaper_;
    QPDFObjectHandle dictionary_;
    // A TrueType program's glyphs are drawn through codes of our own, one
    // per glyph and text, mapped to the subset's glyphs; a CFF program's
    // through its CIDs (kept by the subsetter) or, for a CFF program without
    // CIDs, its glyph numbers, which the subset keeps.
    bool cff_ = false;
    std::optional<CffCharset> charset_;  // of a CID-keyed CFF program
    std::map<std::pair<std::uint32_t, std::u32string>, std::uint16_t> codes_;
    std::map<std::uint16_t, std::uint32_t> glyphs_;  // by code
    std::map<std::uint16_t, std::u32string> texts_;  // by code
    std::set<char32_t> characters_;                  // whose glyphs the subset keeps
    std::set<std::uint32_t> shaped_glyphs_;          // kept by number
    std::string postscript_name_;
    std::array<double, 4> bbox_{0, 0, 0, 0};  // thousandths
};

}  // namespace sheafmill
