#include "pdf_edit/fonts/installed_fonts.hpp"

#include <algorithm>

#include "pdf_edit/fonts/bidi_runs.hpp"

namespace sheafmill {

InstalledFonts::Font* InstalledFonts::font_for(char32_t c, const std::u32string& rest) {
    for (;;) {
        std::optional<InstalledFace> face = lookup_.face_for(c, rest);
        if (!face) return nullptr;
        for (Font& font : fonts_) {
            if (font.face == *face) return &font;
        }
        std::expected<std::unique_ptr<EmbeddedSubset>, std::string> opened = EmbeddedSubset::open(qpdf_, *face);
        if (opened) {
            fonts_.push_back({*face, std::move(*opened), "/SmFont" + std::to_string(fonts_.size())});
            return &fonts_.back();
        }
        lookup_.reject(*face);  // a file that cannot be read or embedded: the next best
    }
}

void InstalledFonts::shape(const Piece& piece, std::vector<GlyphRun>& runs) {
    EmbeddedSubset& font = *piece.font->subset;
    const std::u32string& text = piece.text;
    const std::vector<ShapedGlyph> shaped = font.shaper().shape(text, piece.right_to_left);
    const std::vector<GlyphText> texts = glyph_texts(shaped, text, piece.right_to_left);

    GlyphRun run{piece.font->resource, font.dictionary(), {}};
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const ShapedGlyph& glyph = shaped[i];
        const bool outlined = glyph.glyph != 0 && texts[i].text.empty();  // a glyph that reads as nothing
        std::optional<std::string> code =
            glyph.glyph == 0 || outlined ? std::nullopt : font.code(glyph.glyph, texts[i].text);
        const std::size_t order = (piece.start + glyph.cluster) * kCluster + std::min(texts[i].rank, kCluster - 1);
        run.glyphs.push_back({code.value_or(""), code ? font.width(glyph.glyph) : 0, glyph.advance, glyph.x_offset,
                              glyph.y_offset, order, outlined ? font.shaper().outline(glyph.glyph) : std::string()});
    }
    if (!run.glyphs.empty()) runs.push_back(std::move(run));
}

std::vector<InstalledFonts::Piece> InstalledFonts::pieces(const std::u32string& line) {
    std::vector<Piece> all;
    for (const BidiRun& direction : visual_runs(line)) {
        const std::u32string text = line.substr(direction.start, direction.length);
        std::vector<Piece> run;  // in the text's order
        for (std::size_t i = 0; i < text.size(); ++i) {
            Font* current = run.empty() ? nullptr : run.back().font;
            if (current != nullptr && current->subset->shaper().has_glyph(text[i])) {
                run.back().text += text[i];
                continue;
            }
            Font* font = font_for(text[i], text.substr(i));
            if (font == nullptr) continue;  // no installed font has it
            if (font == current) run.back().text += text[i];
            else run.push_back({font, std::u32string(1, text[i]), direction.right_to_left, direction.start + i});
        }
        if (direction.right_to_left) std::reverse(run.begin(), run.end());
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

std::vector<GlyphRun> InstalledFonts::draw(const std::u32string& line) {
    std::vector<GlyphRun> runs;
    for (const Piece& piece : pieces(line)) shape(piece, runs);
    return runs;
}

double InstalledFonts::measure(const std::u32string& line) {
    double width = 0;
    for (const Piece& piece : pieces(line)) {
        for (const ShapedGlyph& glyph : piece.font->subset->shaper().shape(piece.text, piece.right_to_left))
            width += glyph.advance;
    }
    return width;
}

std::expected<void, std::string> InstalledFonts::finish() {
    for (Font& font : fonts_) {
        if (std::expected<void, std::string> written = font.subset->write(); !written) return written;
    }
    return {};
}

}  // namespace sheafmill
