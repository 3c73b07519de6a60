// Follows the text state through a page's operations and takes out every
// glyph that lies inside a region, leaving the glyphs that stay where they
// were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/scrub_content.hpp"
#include "pdf_edit/scrub_fonts.hpp"

namespace sheafmill {

// [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m × n: first m, then n.
Matrix multiply(const Matrix& m, const Matrix& n);

// The first six operands as a matrix, when there are six and all are numbers.
std::optional<Matrix> operands_as_matrix(const std::vector<ContentValue>& operands);

// One glyph of a shown string: its code and the one or two bytes it came from.
struct GlyphCode {
    std::uint32_t code = 0;
    std::string bytes;
};

// One glyph per byte.
std::vector<GlyphCode> single_byte_codes(const std::string& bytes);

// Byte pairs for two-byte fonts (an odd last byte a glyph of its own),
// otherwise one glyph per byte.
std::vector<GlyphCode> glyph_codes(const std::string& bytes, bool two_byte);

// The operations with every glyph inside one of the regions removed. Only
// text-showing operations that lose glyphs change: they become "TJ" arrays
// whose numbers carry the removed advance, so the text after them keeps its
// place ("'" and the double-quote operator keep their line move and spacing
// as separate operations). Every other operation is written as it was read.
// Text outside BT ... ET is not examined. A marked-content sequence ("BDC")
// that lost glyphs also loses the "ActualText", "Alt" and "E" entries of its
// inline properties, which would repeat the removed text.
std::vector<ContentOperation> scrub_operations(const std::vector<ParsedOperation>& operations,
                                               const PageFontMetrics& fonts,
                                               const std::vector<PdfRect>& regions);

}  // namespace sheafmill
