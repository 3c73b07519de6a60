// How far each glyph of a page's fonts advances, as far as the scrub needs
// it: widths by code, a default, and whether codes are one or two bytes.
#pragma once

#include <cstdint>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <unordered_map>

namespace sheafmill {

struct FontMetrics {
    std::unordered_map<std::uint32_t, double> widths;  // thousandths of text space
    double default_width = 500;
    bool two_byte = false;

    double width_of(std::uint32_t code) const {
        auto found = widths.find(code);
        return found == widths.end() ? default_width : found->second;
    }
};

// For font names that the page does not define: every code 500, one byte long.
FontMetrics fallback_metrics();

// Resource name (without its slash) to metrics.
using PageFontMetrics = std::unordered_map<std::string, FontMetrics>;

// Reads a CIDFont "W" array into widths: "c [w1 w2 ...]" gives codes c, c+1,
// ...; "c_first c_last w" gives the whole range (ranges reversed or longer
// than 65536 codes are skipped). The walk stops at the first malformed entry.
void read_cid_widths(QPDF& qpdf, QPDFObjectHandle w_array, FontMetrics& metrics);

// The metrics of one font dictionary: Type0 fonts through their first
// descendant's "DW" and "W", other fonts through "FirstChar" and "Widths"
// (Type3 widths scaled by the font matrix). A standard text font (Helvetica,
// Times, Courier and their faces) without "Widths" is measured by its
// standard widths through its encoding.
FontMetrics font_metrics(QPDF& qpdf, QPDFObjectHandle font);

// The metrics of every font that the page's resources name, its own and
// those inherited from the page tree (the nearest definition of a name wins).
// A page whose fonts cannot be read has none.
PageFontMetrics page_font_metrics(QPDF& qpdf, QPDFObjGen page);

}  // namespace sheafmill
