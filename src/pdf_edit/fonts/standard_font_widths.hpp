// The widths of every glyph of the standard text fonts, as their published
// metrics give them (tools/make_font_tables.py writes the tables from the
// metric files of fonts with the same widths).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sheafmill {

struct GlyphWidth {
    std::string_view name;
    std::uint16_t width;  // thousandths of the font size
};

// The faces of widths of their own: the oblique faces of Helvetica have
// the upright faces' widths, and every face of Courier has the same glyphs,
// each 600 wide.
enum class StandardFace {
    helvetica,
    helvetica_bold,
    times_roman,
    times_bold,
    times_italic,
    times_bold_italic,
    courier,
};

// The face's glyphs, sorted by name.
std::span<const GlyphWidth> standard_face_widths(StandardFace face);

}  // namespace sheafmill
