// Text ready to be drawn: runs of glyphs in one font each, in the order
// they are laid out from left to right.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

// One glyph, in thousandths of the font size.
struct DrawnGlyph {
    std::string code;  // the bytes that select it in its font
    double width = 0;    // how far readers move after it, by the font's widths
    double advance = 0;  // how far the next glyph is to stand from it
    double x_offset = 0, y_offset = 0;  // where it stands from its place on the line
    // Glyphs are written in this order (the order of the characters they
    // draw), so that readers meet the text as it is written.
    std::size_t order = 0;
    // A glyph of a cluster that has more glyphs than characters, past those
    // the characters are read from, is drawn as this path (in thousandths
    // of the font size from its place) instead of by a code: readers take
    // every glyph drawn as text for characters, and those they cannot read
    // as any they write as replacement characters.
    std::string outline{};
};

// Orders of the glyphs of one character: order = character * kCluster + n.
constexpr std::size_t kCluster = 1024;

struct GlyphRun {
    std::string resource;  // the font's name in the resources, with its slash
    QPDFObjectHandle font;
    std::vector<DrawnGlyph> glyphs;
    // The font's height above and below the baseline (below negative), in
    // thousandths of the font size.
    double ascent = 0, descent = 0;

    double advance() const {
        double total = 0;
        for (const DrawnGlyph& glyph : glyphs) total += glyph.advance;
        return total;
    }
};

// The width of a line of runs, in thousandths of the font size.
inline double line_advance(const std::vector<GlyphRun>& runs) {
    double total = 0;
    for (const GlyphRun& run : runs) total += run.advance();
    return total;
}

}  // namespace sheafmill
