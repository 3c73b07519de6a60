/*
 * Lays out lines of text in installed fonts. draw and measure both start from pieces, which splits
 * the line into direction runs and each run into pieces of one font. shape turns a piece into
 * GlyphRuns, moving a glyph to a sibling subset of the same face when the piece's subset has no
 * code that reads as the glyph's text. Fonts open only when first needed and live in a deque, so
 * the Font pointers held by pieces, sibling links and fallback_ stay valid as more fonts are
 * added. finish writes every subset opened so far, siblings included.
 */
#include "pdf_edit/fonts/installed_fonts.hpp"

#include <algorithm>

#include "pdf_edit/fonts/unicode_layout.hpp"

namespace sheafmill {

InstalledFonts::Font* InstalledFonts::opened(const InstalledFace& face) {
    std::expected<std::unique_ptr<EmbeddedSubset>, std::string> subset = EmbeddedSubset::open(qpdf_, face);
    if (!subset) return nullptr;
    // The number is the count before the push, so resource names run /SmFont0, /SmFont1, and so
    // on, and stay unique because fonts_ only grows.
    fonts_.push_back({face, std::move(*subset), "/SmFont" + std::to_string(fonts_.size())});
    return &fonts_.back();
}

InstalledFonts::Font* InstalledFonts::font_of(const InstalledFace& face) {
    // A sibling is pushed after the font it belongs to and has the same face, so the first match
    // is always the font opened first for that face.
    for (Font& font : fonts_) {
        if (font.face == face) return &font;
    }
    return opened(face);
}

InstalledFonts::Font* InstalledFonts::sibling_of(Font& font) {
    // A failed open leaves sibling null, so the next call tries again, and the loop in shape stops
    // there.
    if (font.sibling == nullptr) font.sibling = opened(font.face);
    return font.sibling;
}

InstalledFonts::Font* InstalledFonts::font_for(char32_t c, const std::u32string& rest, const std::string& language) {
    for (;;) {
        std::optional<InstalledFace> face = lookup_.face_for(c, rest, language);
        if (!face) return nullptr;
        if (Font* font = font_of(*face)) return font;
        // The rejected face goes back to lookup_, so the next pass asks for another; the loop ends
        // when a font opens or lookup_ has no face left.
        lookup_.reject(*face);  // a file that cannot be read or embedded: the next best
    }
}

InstalledFonts::Font* InstalledFonts::fallback_font() {
    // An empty optional means nothing has been looked up yet, and a held null means nothing was
    // found; this way a failed search is not repeated.
    while (!fallback_) {
        std::optional<InstalledFace> face = lookup_.fallback_face();
        if (!face) fallback_.emplace(nullptr);
        else if (Font* font = font_of(*face)) fallback_ = font;
        else lookup_.reject(*face);
    }
    return *fallback_;
}

std::vector<ShapedGlyph> InstalledFonts::shaped(const Piece& piece) const {
    const FontShaper& shaper = piece.font->subset->shaper();
    if (!piece.missing) return shaper.shape(piece.text, piece.right_to_left, piece.script, piece.language);
    // Each character as the missing-glyph box, in the order it is laid out.
    std::vector<ShapedGlyph> boxes;
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
        // For a right-to-left piece of three characters, the clusters are 2, 1, 0, so the boxes
        // follow the layout order.
        boxes.push_back({0, piece.right_to_left ? piece.text.size() - 1 - i : i, shaper.advance(0), 0, 0});
    }
    return boxes;
}

void InstalledFonts::shape(const Piece& piece, std::vector<GlyphRun>& runs) {
    EmbeddedSubset& font = *piece.font->subset;
    const std::u32string& text = piece.text;
    const std::vector<ShapedGlyph> glyphs = shaped(piece);
    std::vector<GlyphText> texts;
    if (piece.missing) {
        // Each box reads as the one character at its cluster.
        for (const ShapedGlyph& glyph : glyphs) texts.push_back({text.substr(glyph.cluster, 1)});
    } else {
        texts = glyph_texts(glyphs, text, piece.right_to_left);
    }

    // A run for each stretch of glyphs drawn in one subset: a glyph whose
    // code in the piece's font reads as other text goes to a sibling.
    const double ascent = font.shaper().ascent(), descent = font.shaper().descent();
    Font* current = nullptr;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedGlyph& glyph = glyphs[i];
        // Glyph 0 counts as drawn only in a missing piece, where the box is the intent; elsewhere
        // it gets no code and no width, but it keeps its advance.
        const bool drawn = glyph.glyph != 0 || piece.missing;
        const bool outlined = drawn && texts[i].text.empty();  // a glyph that reads as nothing
        // A glyph that needs no code search stays in the current run, so it never starts a new run
        // on its own.
        Font* drawn_in = current == nullptr ? piece.font : current;
        std::optional<std::string> code;
        if (drawn && !outlined) {
            // The piece's font is tried first, then each sibling in turn, opening it if needed. If
            // none has a code, the glyph falls back to the piece's font with an empty code and
            // zero width.
            for (drawn_in = piece.font; drawn_in != nullptr; drawn_in = sibling_of(*drawn_in)) {
                if ((code = drawn_in->subset->code(glyph.glyph, texts[i].text))) break;
            }
            if (drawn_in == nullptr) drawn_in = piece.font;
        }
        if (drawn_in != current) {
            // Ascent and descent come from the piece's font even for a sibling run, since a
            // sibling has the same face.
            runs.push_back({drawn_in->resource, drawn_in->subset->dictionary(), {}, ascent, descent});
            current = drawn_in;
        }
        // For example, start 5, cluster 2 and rank 1 give 7 * 1024 + 1 = 7169. The rank is capped
        // at 1023 so that one character's orders never reach the next character's.
        const std::size_t order = (piece.start + glyph.cluster) * kCluster + std::min(texts[i].rank, kCluster - 1);
        runs.back().glyphs.push_back({code.value_or(""), code ? font.width(glyph.glyph) : 0, glyph.advance,
                                      glyph.x_offset, glyph.y_offset, order,
                                      outlined ? font.shaper().outline(glyph.glyph) : std::string()});
    }
}

namespace {

// Characters drawn in the font of the character before them, which shaping
// reads with it: the invisible ones that join or part letters and choose
// their forms.
bool follows_its_base(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

std::vector<InstalledFonts::Piece> InstalledFonts::pieces(const std::u32string& line, const TextLanguage& language) {
    std::vector<Piece> all;
    for (const TextRun& direction : visual_runs(line)) {
        const std::u32string text = line.substr(direction.start, direction.length);
        const std::string run_language = language.of(direction.script);
        std::vector<Piece> run;  // in the text's order
        for (std::size_t i = 0; i < text.size(); ++i) {
            Piece* current = run.empty() ? nullptr : &run.back();
            // A piece that has a font grows while that font has the character, or while the
            // character is a joiner or selector, so the character stays with its base. A missing
            // piece never grows this way.
            if (current != nullptr && !current->missing &&
                (current->font->subset->shaper().has_glyph(text[i]) || follows_its_base(text[i]))) {
                current->text += text[i];
                continue;
            }
            Font* font = font_for(text[i], text.substr(i), run_language);
            const bool missing = font == nullptr;
            if (missing) {
                font = fallback_font();
                // With no fallback font the character is dropped and not recorded in missing_.
                if (font == nullptr) continue;  // no installed font at all
                missing_.insert(text[i]);
            }
            // Neighbouring characters in the same font and state share a piece, so a row of
            // missing characters becomes one piece of boxes.
            if (current != nullptr && font == current->font && missing == current->missing) current->text += text[i];
            else run.push_back({font, std::u32string(1, text[i]), direction.right_to_left, direction.start + i,
                                direction.script, run_language, missing});
        }
        // Only the order of the pieces is reversed; each piece keeps its text in logical order and
        // is shaped with its direction flag.
        if (direction.right_to_left) std::reverse(run.begin(), run.end());
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

std::vector<GlyphRun> InstalledFonts::draw(const std::u32string& line, const TextLanguage& language) {
    std::vector<GlyphRun> runs;
    for (const Piece& piece : pieces(line, language)) shape(piece, runs);
    return runs;
}

// The sum equals draw's width because shape keeps every glyph's advance. pieces still opens fonts
// and records missing characters.
double InstalledFonts::measure(const std::u32string& line, const TextLanguage& language) {
    double width = 0;
    for (const Piece& piece : pieces(line, language)) {
        for (const ShapedGlyph& glyph : shaped(piece)) width += glyph.advance;
    }
    return width;
}

std::expected<void, std::string> InstalledFonts::finish() {
    for (Font& font : fonts_) {
        // Stops at the first failure; subsets written before it stay written.
        if (std::expected<void, std::string> written = font.subset->write(); !written) return written;
    }
    return {};
}

}  // namespace sheafmill
