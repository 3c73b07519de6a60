// Text drawn in the installed fonts: each line laid out in its runs of
// direction, each run in the fonts that have its characters (the font that
// drew the characters before it while it has them, else the one fontconfig
// finds), shaped with HarfBuzz, with each font embedded once for the whole
// document as the subset of the glyphs drawn.
#pragma once

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/fonts/embedded_subset.hpp"
#include "pdf_edit/fonts/font_lookup.hpp"
#include "pdf_edit/fonts/glyph_run.hpp"

namespace sheafmill {

class InstalledFonts {
  public:
    explicit InstalledFonts(QPDF& qpdf) : qpdf_(qpdf) {}

    // One line of text in runs of glyphs. A character that no installed
    // font has is left out.
    std::vector<GlyphRun> draw(const std::u32string& line);

    // The width that draw() gives the line, in thousandths of the font
    // size, without drawing it.
    double measure(const std::u32string& line);

    // Writes the fonts drawn with: their subsets, widths and ToUnicode maps.
    std::expected<void, std::string> finish();

  private:
    struct Font {
        InstalledFace face;
        std::unique_ptr<EmbeddedSubset> subset;
        std::string resource;
    };
    // A part of a line in one font and direction.
    struct Piece {
        Font* font;
        std::u32string text;
        bool right_to_left;
        std::size_t start;  // where its first character is in the line
    };
    // The line's parts in the order they are laid out.
    std::vector<Piece> pieces(const std::u32string& line);
    // The font that has the character, opened when first used; nothing
    // when no installed font that can be read has it.
    Font* font_for(char32_t c, const std::u32string& rest);
    void shape(const Piece& piece, std::vector<GlyphRun>& runs);

    QPDF& qpdf_;
    FontLookup lookup_;
    std::deque<Font> fonts_;  // which stay where they are as more are added
};

}  // namespace sheafmill
