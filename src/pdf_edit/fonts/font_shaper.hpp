// Text shaped with HarfBuzz in one font program: the glyphs that draw a run
// of text, in the order they are laid out left to right, with the joining
// forms, ligatures, reordered and stacked marks of the script.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace sheafmill {

// One glyph of shaped text, in thousandths of the font size.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::size_t cluster = 0;  // the index in the run's text of the first character it draws
    double advance = 0;
    double x_offset = 0, y_offset = 0;
};

// Whether the character is drawn differently in its context, so that only
// shaped text shows it right: combining marks, the right-to-left scripts,
// and the scripts of South and South-East Asia.
bool needs_shaping(char32_t c);

// What a glyph of a shaped run stands for, for readers that read the
// glyphs' texts one after another in the order of the characters (a
// right-to-left run's from its last glyph): the characters, and the glyph's
// place among the glyphs of its cluster.
struct GlyphText {
    std::u32string text;
    std::size_t rank = 0;
};

// Each cluster's characters shared among its glyphs in that order: one
// each for the last ones, the rest for the first; a cluster of more glyphs
// than characters gives one each to the glyphs that advance and then to
// the first of the others (marks), and none to the rest, which are drawn
// as outlines. A glyph that the font lacks (glyph 0) stands for nothing,
// and its characters go with the cluster before. In a left-to-right run, a
// mark laid back over the glyphs before it (no advance, moved left) gives
// its characters to the glyph before it in the cluster and stands for
// nothing, so that readers see no gap after it.
std::vector<GlyphText> glyph_texts(const std::vector<ShapedGlyph>& shaped, const std::u32string& text,
                                   bool right_to_left);

class FontShaper {
  public:
    // The face `index` of a font file, or of the program's bytes.
    static std::expected<FontShaper, std::string> from_file(const std::string& path, int index);
    static std::expected<FontShaper, std::string> from_bytes(std::string_view program);

    // Whether the font's character map has a glyph for the character.
    bool has_glyph(char32_t c) const;
    // The glyph that the font's character map gives the character, 0 for none.
    std::uint32_t nominal_glyph(char32_t c) const;

    // The run's glyphs in the order they are laid out, left to right (so a
    // right-to-left run's last character comes first), shaped as text of
    // the script (an ISO 15924 code) and language when they are given, else
    // of the ones the text suggests.
    std::vector<ShapedGlyph> shape(const std::u32string& text, bool right_to_left, const std::string& script = "",
                                   const std::string& language = "") const;

    // The glyph's advance, in thousandths of the font size.
    double advance(std::uint32_t glyph) const;
    // The glyph's outline as the path operators of a content stream, in
    // thousandths of the font size from the glyph's origin, to be filled by
    // the nonzero rule; empty for a glyph without one.
    std::string outline(std::uint32_t glyph) const;
    double ascent() const;   // thousandths
    double descent() const;  // thousandths, below the baseline negative

    hb_face_t* face() const { return face_.get(); }

  private:
    struct FaceDone {
        void operator()(hb_face_t* face) const;
    };
    struct FontDone {
        void operator()(hb_font_t* font) const;
    };
    std::unique_ptr<hb_face_t, FaceDone> face_;
    std::unique_ptr<hb_font_t, FontDone> font_;
    double units_ = 1000;  // per em
};

}  // namespace sheafmill
