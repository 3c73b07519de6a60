// How far each glyph of a page's fonts advances and how high it stands, as
// far as the scrub needs it: widths by code, a default, whether codes are one
// or two bytes, the font's height and, for vertical writing, the vertical
// displacement and position of every glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/fonts/font_cmap.hpp"

namespace sheafmill {

// How a glyph of vertical writing moves and where it stands: the vertical
// displacement w1y and the position vector (vx, vy) from the glyph's
// vertical origin to its horizontal one, in thousandths of text space. A
// missing vx is half the glyph's width.
struct VerticalMetric {
    double w1y = -1000;
    std::optional<double> vx;
    double vy = 880;
};

// How far a glyph reaches below and above the baseline, in thousandths of
// text space.
struct GlyphHeight {
    double descent = -200;
    double ascent = 800;
};

struct FontMetrics {
    std::unordered_map<std::uint32_t, double> widths;  // thousandths of text space, by CID for composite fonts
    double default_width = 500;
    bool two_byte = false;
    // A composite font's CMap, when its codes are not two bytes selecting
    // the CID of the same number; shared by the copies of the metrics.
    std::shared_ptr<const FontCMap> cmap;
    // The glyphs' extent above and below the baseline, in thousandths.
    double ascent = 800;
    double descent = -200;
    // Type3 glyphs that give a box of their own, by code.
    std::unordered_map<std::uint32_t, GlyphHeight> glyph_heights;
    // Vertical writing ("-V" encodings, a CMap with WMode 1): per-code
    // metrics from "W2", the others from "DW2".
    bool vertical = false;
    std::unordered_map<std::uint32_t, VerticalMetric> vertical_metrics;
    VerticalMetric default_vertical;

    double width_of(std::uint32_t code) const {
        auto found = widths.find(code);
        return found == widths.end() ? default_width : found->second;
    }
    const VerticalMetric& vertical_of(std::uint32_t code) const {
        auto found = vertical_metrics.find(code);
        return found == vertical_metrics.end() ? default_vertical : found->second;
    }

    // The codes of a shown string.
    std::vector<GlyphCode> codes_of(const std::string& bytes) const {
        return cmap ? cmap->split(bytes) : glyph_codes(bytes, two_byte);
    }
    // Word spacing applies to the one-byte code 32.
    bool is_word_space(const GlyphCode& glyph) const {
        return glyph.code == 32 && (cmap ? glyph.bytes.size() == 1 : !two_byte);
    }
    // By the CID the code selects; a code whose CID is not known measures
    // the default.
    double width_of(const GlyphCode& glyph) const {
        if (!cmap) return width_of(glyph.code);
        std::optional<std::uint32_t> cid = cmap->cid_of(glyph);
        return cid ? width_of(*cid) : default_width;
    }
    GlyphHeight height_of(const GlyphCode& glyph) const {
        auto found = glyph_heights.find(glyph.code);
        return found == glyph_heights.end() ? GlyphHeight{descent, ascent} : found->second;
    }
    const VerticalMetric& vertical_of(const GlyphCode& glyph) const {
        if (!cmap) return vertical_of(glyph.code);
        std::optional<std::uint32_t> cid = cmap->cid_of(glyph);
        return cid ? vertical_of(*cid) : default_vertical;
    }
};

// For font names that the page does not define: every code 500, one byte long.
FontMetrics fallback_metrics();

// Resource name (without its slash) to metrics.
using PageFontMetrics = std::unordered_map<std::string, FontMetrics>;

// Reads a CIDFont "W" array into widths: "c [w1 w2 ...]" gives codes c, c+1,
// ...; "c_first c_last w" gives the whole range (ranges reversed or longer
// than 65536 codes are skipped). The walk stops at the first malformed entry.
void read_cid_widths(const ObjectReader& read, QPDFObjectHandle w_array, FontMetrics& metrics);

// Reads a CIDFont "W2" array into the vertical metrics: "c [w1y vx vy ...]"
// for codes c, c+1, ..., and "c_first c_last w1y vx vy" for a range, with the
// limits of read_cid_widths.
void read_cid_vertical_metrics(const ObjectReader& read, QPDFObjectHandle w2_array, FontMetrics& metrics);

// The metrics of one font dictionary: Type0 fonts through their first
// descendant's "DW" and "W", other fonts through read_simple_font (Type3
// heights taken from each glyph's "d1" box, else from the font's
// "FontBBox", through its font matrix, when such a box can be that of the
// glyphs).
FontMetrics font_metrics(const ObjectReader& read, QPDFObjectHandle font);

// Reads the metrics of fonts, each font object once: the fonts that many
// pages and forms share are measured once. Fonts do not change while the
// reader is used.
class FontMetricsReader {
  public:
    // The reader must outlive this one.
    explicit FontMetricsReader(const ObjectReader& read) : read_(read) {}

    // The metrics of every font of one resources dictionary.
    PageFontMetrics resource_fonts(QPDFObjectHandle resources);

    // The metrics of every font that the page's resources name, its own and
    // those inherited from the page tree (the nearest definition of a name
    // wins). A page whose fonts cannot be read has none.
    PageFontMetrics page_fonts(QPDFObjGen page);

    // The metrics of the font that the value is or refers to (a graphics
    // state's "Font" entry, say); nothing when it is no font dictionary.
    std::optional<FontMetrics> font(QPDFObjectHandle font_value);

  private:
    using Key = std::pair<const QPDF*, QPDFObjGen>;

    // The font's metrics, found by the value that names it (a reference is
    // read once); font is that value resolved.
    const FontMetrics& metrics_of(QPDFObjectHandle font_value, QPDFObjectHandle font);
    void add_resource_fonts(QPDFObjectHandle resources, PageFontMetrics& fonts);

    const ObjectReader& read_;
    std::map<Key, FontMetrics> measured_;
    FontMetrics direct_;  // the last font given as a direct dictionary
};

// FontMetricsReader::page_fonts of a reader used once.
PageFontMetrics page_font_metrics(const ObjectReader& read, QPDFObjGen page);

}  // namespace sheafmill
