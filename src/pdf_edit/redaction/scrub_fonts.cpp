#include "pdf_edit/redaction/scrub_fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/fonts/cid_font_entries.hpp"
#include "pdf_edit/fonts/simple_font.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"

namespace sheafmill {
namespace {

constexpr int max_tree_depth = 64;

// Takes an ascent and descent (in thousandths) that a font could have: the
// ascent above the baseline and at most 2.5 em, the descent at most 1.5 em
// below it (one written as a positive depth counts as below), together at
// least a tenth of an em. Others leave the metrics as they are.
bool use_height(double ascent, double descent, FontMetrics& metrics) {
    if (descent > 0) descent = -descent;
    if (!(ascent > 0 && ascent <= 2500 && descent >= -1500 && ascent - descent >= 100)) return false;
    metrics.ascent = ascent;
    metrics.descent = descent;
    return true;
}

// The font's height from its descriptor's "Ascent" and "Descent" (in
// thousandths); a descriptor without usable ones keeps the defaults. Gives
// whether it had them.
bool read_font_height(const ObjectReader& read, QPDFObjectHandle font, FontMetrics& metrics) {
    QPDFObjectHandle descriptor = read.resolve(font.getKey("/FontDescriptor"));
    if (!descriptor.isDictionary()) return false;
    std::optional<double> ascent = number_of(read.resolve(descriptor.getKey("/Ascent")));
    std::optional<double> descent = number_of(read.resolve(descriptor.getKey("/Descent")));
    return ascent && descent && use_height(*ascent, *descent, metrics);
}

// Vertical writing: an "Identity-V" or other "-V" CMap name, or an embedded
// CMap whose "WMode" is 1 (a CMap read from its source's bytes is its
// dictionary alone).
bool writes_vertically(const ObjectReader& read, QPDFObjectHandle font) {
    QPDFObjectHandle encoding = read.resolve(font.getKey("/Encoding"));
    if (encoding.isName()) return encoding.getName().ends_with("-V");
    QPDFObjectHandle cmap = encoding.isStream() ? encoding.getDict() : encoding;
    if (!cmap.isDictionary()) return false;
    std::optional<double> mode = number_of(read.resolve(cmap.getKey("/WMode")));
    return mode && *mode == 1;
}

// The CMap a composite font's "Encoding" names or holds (an embedded one
// over the CMap it uses); nothing for a name that is no predefined CMap or
// a stream that cannot be read, which leave the codes two bytes long.
void read_type0_metrics(const ObjectReader& read, QPDFObjectHandle font, FontMetrics& metrics) {
    metrics.two_byte = true;
    metrics.default_width = 1000;
    metrics.vertical = writes_vertically(read, font);
    std::optional<FontCMap> cmap = read_cmap(read, font.getKey("/Encoding"));
    if (cmap && !cmap->is_two_byte_identity()) metrics.cmap = std::make_shared<const FontCMap>(std::move(*cmap));
    QPDFObjectHandle descendants = read.resolve(font.getKey("/DescendantFonts"));
    if (!descendants.isArray() || descendants.getArrayNItems() == 0) return;
    QPDFObjectHandle cid_font = read.resolve(descendants.getArrayItem(0));
    if (!cid_font.isDictionary()) return;
    read_font_height(read, cid_font, metrics);
    if (auto dw = number_of(read.resolve(cid_font.getKey("/DW")))) metrics.default_width = *dw;
    QPDFObjectHandle w = read.resolve(cid_font.getKey("/W"));
    if (w.isArray()) read_cid_widths(read, w, metrics);
    if (!metrics.vertical) return;
    QPDFObjectHandle dw2 = read.resolve(cid_font.getKey("/DW2"));
    if (dw2.isArray() && dw2.getArrayNItems() >= 2) {
        std::optional<double> vy = number_of(read.resolve(dw2.getArrayItem(0)));
        std::optional<double> w1y = number_of(read.resolve(dw2.getArrayItem(1)));
        if (vy && w1y) metrics.default_vertical = VerticalMetric{*w1y, std::nullopt, *vy};
    }
    QPDFObjectHandle w2 = read.resolve(cid_font.getKey("/W2"));
    if (w2.isArray()) read_cid_vertical_metrics(read, w2, metrics);
}

// A box of Type3 glyph space through the font matrix: its extent along the
// text's y axis, in thousandths.
std::optional<GlyphHeight> type3_height(const Matrix& font_matrix, double x0, double y0, double x1, double y1) {
    double low = INFINITY, high = -INFINITY;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        const double text_y = (font_matrix.b * x + font_matrix.d * y + font_matrix.f) * 1000;
        low = std::min(low, text_y);
        high = std::max(high, text_y);
    }
    if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    return GlyphHeight{low, high};
}

// The first count elements of an array, when all of them are numbers.
std::optional<std::vector<double>> leading_numbers(const ObjectReader& read, QPDFObjectHandle array, int count) {
    if (!array.isArray() || array.getArrayNItems() < count) return std::nullopt;
    std::vector<double> numbers;
    for (int i = 0; i < count; ++i) {
        std::optional<double> n = number_of(read.resolve(array.getArrayItem(i)));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

// The box that a glyph procedure gives with "d1" (wx wy llx lly urx ury d1,
// its first operation), or nothing.
std::optional<std::array<double, 4>> glyph_box(const std::string& procedure) {
    Result<std::vector<ParsedOperation>> operations = parse_content(procedure);
    if (!operations || operations->empty() || operations->front().op != "d1") return std::nullopt;
    const std::vector<ContentValue>& operands = operations->front().operands;
    if (operands.size() != 6) return std::nullopt;
    std::array<double, 4> box{};
    for (std::size_t i = 0; i < box.size(); ++i) {
        std::optional<double> n = object_as_number(operands[i + 2]);
        if (!n) return std::nullopt;
        box[i] = *n;
    }
    return box;
}

// A glyph's own box can be that of its ink: it lies within the limits of
// use_height and has some height.
bool could_be_glyph(const GlyphHeight& h) { return h.ascent <= 2500 && h.descent >= -1500 && h.ascent > h.descent; }

// A Type3 font's height: its "FontBBox" through its font matrix, when
// use_height takes it (bitmap fonts of TeX tool chains give a box ten em
// tall, which no glyph fills); and the box each glyph's procedure gives
// with "d1", when that can be the glyph's.
void read_type3_heights(const ObjectReader& read, QPDFObjectHandle font, FontMetrics& metrics) {
    std::optional<std::vector<double>> m = leading_numbers(read, read.resolve(font.getKey("/FontMatrix")), 6);
    if (!m) return;
    const Matrix matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    if (auto box = leading_numbers(read, read.resolve(font.getKey("/FontBBox")), 4)) {
        if (std::optional<GlyphHeight> h = type3_height(matrix, (*box)[0], (*box)[1], (*box)[2], (*box)[3]))
            use_height(h->ascent, h->descent, metrics);
    }
    QPDFObjectHandle procedures = read.resolve(font.getKey("/CharProcs"));
    if (!procedures.isDictionary()) return;
    const std::array<std::string, 256> names = simple_font_glyph_names(read, font);
    for (std::uint32_t code = 0; code < names.size(); ++code) {
        if (names[code].empty()) continue;
        std::optional<std::string> procedure = read.stream_data(procedures.getKey("/" + names[code]));
        if (!procedure) continue;
        std::optional<std::array<double, 4>> d1 = glyph_box(*procedure);
        if (!d1) continue;
        std::optional<GlyphHeight> h = type3_height(matrix, (*d1)[0], (*d1)[1], (*d1)[2], (*d1)[3]);
        if (h && could_be_glyph(*h)) metrics.glyph_heights[code] = *h;
    }
}

void read_simple_metrics(const ObjectReader& read, QPDFObjectHandle font, FontMetrics& metrics) {
    metrics.two_byte = false;
    bool height_known = false;
    if (has_direct_name(font, "/Subtype", "/Type3")) {
        read_type3_heights(read, font, metrics);
    } else {
        height_known = read_font_height(read, font, metrics);
    }
    SimpleFont simple = read_simple_font(read, font);
    metrics.widths = std::move(simple.widths);
    metrics.default_width = simple.missing_width;
    // A font drawn with its program's advances takes the program's height
    // too, unless the descriptor gave one.
    if (simple.program && !simple.widths_listed && !height_known)
        use_height(simple.program->ascent, simple.program->descent, metrics);
}

}  // namespace

FontMetrics fallback_metrics() { return FontMetrics{}; }

void read_cid_widths(const ObjectReader& read, QPDFObjectHandle w_array, FontMetrics& metrics) {
    walk_cid_array(read, w_array, 1,
                   [&](std::uint32_t code, const std::vector<double>& v) { metrics.widths[code] = v[0]; });
}

void read_cid_vertical_metrics(const ObjectReader& read, QPDFObjectHandle w2_array, FontMetrics& metrics) {
    walk_cid_array(read, w2_array, 3, [&](std::uint32_t code, const std::vector<double>& v) {
        metrics.vertical_metrics[code] = VerticalMetric{v[0], v[1], v[2]};
    });
}

FontMetrics font_metrics(const ObjectReader& read, QPDFObjectHandle font) {
    FontMetrics metrics;
    if (has_direct_name(font, "/Subtype", "/Type0")) {
        read_type0_metrics(read, font, metrics);
    } else {
        read_simple_metrics(read, font, metrics);
    }
    return metrics;
}

const FontMetrics& FontMetricsReader::metrics_of(QPDFObjectHandle font_value, QPDFObjectHandle font) {
    if (!font_value.isIndirect()) {
        direct_ = font_metrics(read_, font);
        return direct_;
    }
    const Key key{font_value.getOwningQPDF(), font_value.getObjGen()};
    auto found = measured_.find(key);
    if (found == measured_.end()) found = measured_.emplace(key, font_metrics(read_, font)).first;
    return found->second;
}

void FontMetricsReader::add_resource_fonts(QPDFObjectHandle resources, PageFontMetrics& fonts) {
    QPDFObjectHandle font_dictionary =
        resources.isDictionary() ? read_.resolve(resources.getKey("/Font")) : QPDFObjectHandle();
    if (!font_dictionary.isDictionary()) return;
    for (const auto& [key, value] : font_dictionary.getDictAsMap()) {
        const std::string name = key.substr(1);
        if (fonts.contains(name)) continue;
        QPDFObjectHandle font = read_.resolve(value);
        if (font.isDictionary()) fonts.emplace(name, metrics_of(value, font));
    }
}

PageFontMetrics FontMetricsReader::resource_fonts(QPDFObjectHandle resources) {
    PageFontMetrics fonts;
    try {
        add_resource_fonts(read_.resolve(resources), fonts);
    } catch (const std::exception&) {
        return {};
    }
    return fonts;
}

PageFontMetrics FontMetricsReader::page_fonts(QPDFObjGen page) {
    PageFontMetrics fonts;
    try {
        QPDFObjectHandle node = read_.object(page);
        for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
            add_resource_fonts(read_.resolve(node.getKey("/Resources")), fonts);
            QPDFObjectHandle parent = node.getKey("/Parent");
            if (!parent.isIndirect()) break;
            node = parent;
        }
    } catch (const std::exception&) {
        return {};
    }
    return fonts;
}

std::optional<FontMetrics> FontMetricsReader::font(QPDFObjectHandle font_value) {
    try {
        QPDFObjectHandle font = read_.resolve(font_value);
        if (!font.isDictionary()) return std::nullopt;
        return metrics_of(font_value, font);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PageFontMetrics page_font_metrics(const ObjectReader& read, QPDFObjGen page) {
    return FontMetricsReader(read).page_fonts(page);
}

}  // namespace sheafmill
