// Text drawn in the installed fonts: each line laid out in its runs of
// direction and script, each run in the fonts that have its characters in
// the face of its language (the font that drew the characters before it
// while it has them, else the one fontconfig finds), shaped with HarfBuzz,
// with each font embedded once for the whole document as the subset of the
// glyphs drawn.
#pragma once

#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/fonts/embedded_subset.hpp"
#include "pdf_edit/fonts/font_lookup.hpp"
#include "pdf_edit/fonts/glyph_run.hpp"
#include "pdf_edit/fonts/text_language.hpp"

namespace sheafmill {

class InstalledFonts {
  public:
    explicit InstalledFonts(QPDF& qpdf) : qpdf_(qpdf) {}

    // One line of text in runs of glyphs. A character that no installed
    // font has is drawn as the fallback font's missing-glyph box, which
    // reads as the character.
    std::vector<GlyphRun> draw(const std::u32string& line, const TextLanguage& language);

    // The width that draw() gives the line, in thousandths of the font
    // size, without drawing it.
    double measure(const std::u32string& line, const TextLanguage& language);

    // The characters that no installed font has, drawn as boxes so far.
    const std::set<char32_t>& missing() const { return missing_; }

    // Writes the fonts drawn with: their subsets, widths and ToUnicode maps.
    std::expected<void, std::string> finish();

  private:
    struct Font {
        InstalledFace face;
        std::unique_ptr<EmbeddedSubset> subset;
        std::string resource;
        // Another subset of the face, for the glyphs that this one has no
        // code for that reads as their text; made when first needed.
        Font* sibling = nullptr;
    };
    // A part of a line in one font, direction, script and language.
    struct Piece {
        Font* font;
        std::u32string text;
        bool right_to_left;
        std::size_t start;  // where its first character is in the line
        std::string script, language;
        bool missing = false;  // characters no installed font has, drawn as boxes
    };
    // The line's parts in the order they are laid out.
    std::vector<Piece> pieces(const std::u32string& line, const TextLanguage& language);
    // A new subset of the face; nothing when it cannot be read.
    Font* opened(const InstalledFace& face);
    // The font of the face, opened when first used; nothing when it cannot
    // be read.
    Font* font_of(const InstalledFace& face);
    // The font that has the character in the language, opened when first
    // used; nothing when no installed font that can be read has it.
    Font* font_for(char32_t c, const std::u32string& rest, const std::string& language);
    // The font whose missing-glyph box stands for characters that no
    // installed font has, looked up once; nothing when none can be read.
    Font* fallback_font();
    // The font's sibling, made when first needed; nothing when it cannot be.
    Font* sibling_of(Font& font);
    std::vector<ShapedGlyph> shaped(const Piece& piece) const;
    void shape(const Piece& piece, std::vector<GlyphRun>& runs);

    QPDF& qpdf_;
    FontLookup lookup_;
    std::deque<Font> fonts_;  // which stay where they are as more are added
    std::set<char32_t> missing_;
    std::optional<Font*> fallback_;  // once fallback_font() has looked
};

}  // namespace sheafmill
