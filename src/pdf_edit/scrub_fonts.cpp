/*
 * Builds, for each font resource a page can use, the width of every glyph code, the default width
 * and whether codes take one or two bytes. font_metrics picks the reading by the font's direct
 * Subtype: Type0 fonts are read through their first descendant's DW and W, and other fonts through
 * FirstChar and Widths. When a simple font has no Widths, the standard widths are looked up by
 * glyph name through its encoding. page_font_metrics walks from the page up its Parent chain and
 * collects each resource name once.
 */
#include "pdf_edit/scrub_fonts.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/scrub_standard_fonts.hpp"

namespace sheafmill {
namespace {

// Bounds the walk up Parent links, so a cyclic or very deep page tree stops after 64 nodes.
constexpr int max_tree_depth = 64;

// Gives integers and reals as double and anything else as nothing. A real passes through float
// first, so it keeps only float precision: 0.1 comes out as 0.100000001490116.
std::optional<double> number_of(QPDFObjectHandle object) {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return static_cast<double>(static_cast<float>(object.getNumericValue()));
    return std::nullopt;
}

// Truncates toward zero and clamps to the code range. For example, 65.7 gives 65, 5e9 gives
// 4294967295, and -3 or NaN give 0.
std::uint32_t as_code(double value) {
    if (!(value > 0)) return 0;  // negative, zero or not a number
    return static_cast<std::uint32_t>(std::min(value, 4294967295.0));
}

// A name entry read as it stands in the dictionary; a reference is not followed.
bool has_direct_name(QPDFObjectHandle dictionary, const char* key, const char* name) {
    QPDFObjectHandle value = dictionary.getKey(key);
    return !value.isIndirect() && value.isNameAndEquals(name);
}

// two_byte and the default of 1000 are set before anything is read, so they hold even when the
// descendant font is missing. Only the first descendant is read. Its DW replaces the default and
// its W adds widths per code.
void read_type0_metrics(QPDF& qpdf, QPDFObjectHandle font, FontMetrics& metrics) {
    metrics.two_byte = true;
    metrics.default_width = 1000;
    QPDFObjectHandle descendants = resolve_object(qpdf, font.getKey("/DescendantFonts"));
    if (!descendants.isArray() || descendants.getArrayNItems() == 0) return;
    QPDFObjectHandle cid_font = resolve_object(qpdf, descendants.getArrayItem(0));
    if (!cid_font.isDictionary()) return;
    if (auto dw = number_of(resolve_object(qpdf, cid_font.getKey("/DW")))) metrics.default_width = *dw;
    QPDFObjectHandle w = resolve_object(qpdf, cid_font.getKey("/W"));
    if (w.isArray()) read_cid_widths(qpdf, w, metrics);
}

// Type3 widths are in glyph space; the font matrix takes them to text space.
// Other simple fonts measure in thousandths, which is what the factor 1 keeps.
double simple_width_scale(QPDF& qpdf, QPDFObjectHandle font) {
    // An indirect Subtype is not recognised as Type3 here, so such a font keeps the factor 1.
    if (!has_direct_name(font, "/Subtype", "/Type3")) return 1;
    QPDFObjectHandle matrix = resolve_object(qpdf, font.getKey("/FontMatrix"));
    if (!matrix.isArray() || matrix.getArrayNItems() < 1) return 1;
    // Only the first matrix entry counts. With FontMatrix [0.01 0 0 0.01 0 0] the factor is 10, so
    // a glyph-space width of 50 becomes 500 thousandths.
    std::optional<double> a = number_of(resolve_object(qpdf, matrix.getArrayItem(0)));
    return a ? *a * 1000 : 1;
}

// The glyph name of every code: the named base encoding ("StandardEncoding"
// when the font names none), changed by the "Differences" of an encoding
// dictionary.
std::array<std::string, 256> glyph_names(QPDF& qpdf, QPDFObjectHandle font) {
    QPDFObjectHandle encoding = resolve_object(qpdf, font.getKey("/Encoding"));
    QPDFObjectHandle base =
        encoding.isDictionary() ? resolve_object(qpdf, encoding.getKey("/BaseEncoding")) : encoding;
    // The name is looked up without its slash. A base that is missing, not a name or unknown falls
    // back to StandardEncoding.
    const std::array<std::string_view, 256>* named =
        base.isName() ? named_encoding(base.getName().substr(1)) : nullptr;
    if (named == nullptr) named = named_encoding("StandardEncoding");
    std::array<std::string, 256> names;
    std::ranges::copy(*named, names.begin());
    QPDFObjectHandle differences =
        encoding.isDictionary() ? resolve_object(qpdf, encoding.getKey("/Differences")) : QPDFObjectHandle();
    if (!differences.isArray()) return names;
    // A number sets the next code and each name takes the current code and moves it on. For
    // example, [32 /space /a 65 /A] sets 32 to space, 33 to a and 65 to A. Names past 255 are
    // counted but not stored, and entries that are neither numbers nor names are skipped.
    std::uint32_t code = 0;
    for (const QPDFObjectHandle& item : differences.aitems()) {
        QPDFObjectHandle entry = resolve_object(qpdf, item);
        if (std::optional<double> n = number_of(entry)) {
            code = as_code(*n);
        } else if (entry.isName()) {
            if (code < names.size()) names[code] = entry.getName().substr(1);
            ++code;
        }
    }
    return names;
}

// A standard text font named without its widths is measured by the widths
// every reader uses for it; 500 for each code would misplace its glyphs.
void read_standard_font_widths(QPDF& qpdf, QPDFObjectHandle font, FontMetrics& metrics) {
    QPDFObjectHandle base_font = resolve_object(qpdf, font.getKey("/BaseFont"));
    // Type3 fonts and fonts without a name as BaseFont keep the default width for every code.
    if (!base_font.isName() || has_direct_name(font, "/Subtype", "/Type3")) return;
    const std::string name = base_font.getName().substr(1);
    if (!is_standard_text_font(name)) return;
    const std::array<std::string, 256> names = glyph_names(qpdf, font);
    // Codes whose glyph name has no standard width keep the default width of 500 that
    // read_simple_metrics set before calling here.
    for (std::uint32_t code = 0; code < names.size(); ++code) {
        if (std::optional<double> w = standard_glyph_width(name, names[code])) metrics.widths[code] = *w;
    }
}

void read_simple_metrics(QPDF& qpdf, QPDFObjectHandle font, FontMetrics& metrics) {
    // These are set before the Widths check because the standard-width path relies on this
    // default.
    metrics.two_byte = false;
    metrics.default_width = 500;
    std::optional<double> first_char = number_of(resolve_object(qpdf, font.getKey("/FirstChar")));
    // A missing or non-numeric FirstChar makes the first width belong to code 0.
    const std::uint32_t first = first_char ? as_code(*first_char) : 0;
    QPDFObjectHandle widths = resolve_object(qpdf, font.getKey("/Widths"));
    // Standard widths are used only when Widths is absent or not an array; an empty array still
    // stops them.
    if (!widths.isArray()) {
        read_standard_font_widths(qpdf, font, metrics);
        return;
    }
    const double scale = simple_width_scale(qpdf, font);
    const int count = widths.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        std::optional<double> w = number_of(resolve_object(qpdf, widths.getArrayItem(i)));
        // Non-numeric or non-positive entries leave their code at the default. With FirstChar 32
        // and Widths [278 0 355], code 32 gets 278, code 33 stays at 500 and code 34 gets 355,
        // each multiplied by the Type3 factor.
        if (w && *w > 0) metrics.widths[first + static_cast<std::uint32_t>(i)] = *w * scale;
    }
}

}  // namespace

// The result has no per-code widths, so every code measures 500, and codes are single bytes.
FontMetrics fallback_metrics() { return FontMetrics{}; }

// For example, [1 [500 600] 10 20 700] gives code 1 the width 500, code 2 the width 600, and codes
// 10 through 20 the width 700. Widths already in metrics are overwritten code by code.
void read_cid_widths(QPDF& qpdf, QPDFObjectHandle w_array, FontMetrics& metrics) {
    const int count = w_array.getArrayNItems();
    auto item = [&](int index) { return resolve_object(qpdf, w_array.getArrayItem(index)); };
    int p = 0;
    while (p < count) {
        std::optional<double> first = number_of(item(p));
        // A non-numeric start or a start with nothing after it ends the walk and keeps the widths
        // read so far.
        if (!first || p + 1 >= count) return;
        const std::uint32_t c = as_code(*first);
        QPDFObjectHandle next = item(p + 1);
        if (next.isArray()) {
            const int n = next.getArrayNItems();
            for (int j = 0; j < n; ++j) {
                std::optional<double> w = number_of(resolve_object(qpdf, next.getArrayItem(j)));
                if (w) metrics.widths[c + static_cast<std::uint32_t>(j)] = *w;
            }
            p += 2;
            continue;
        }
        // The range form needs three items, so a trailing pair ends the walk.
        if (p + 2 >= count) return;
        std::optional<double> last = number_of(next);
        if (!last) return;
        std::optional<double> w = number_of(item(p + 2));
        if (!w) return;
        const std::uint32_t c_last = as_code(*last);
        // Reversed ranges such as 20 10 w, and ranges of more than 65536 codes, are skipped, but
        // the walk goes on past them.
        if (c_last >= c && c_last - c <= 65535) {
            // The loop breaks on equality instead of testing code <= c_last, so a range ending at
            // 4294967295 stops instead of wrapping around to 0.
            for (std::uint32_t code = c;; ++code) {
                metrics.widths[code] = *w;
                if (code == c_last) break;
            }
        }
        p += 3;
    }
}

FontMetrics font_metrics(QPDF& qpdf, QPDFObjectHandle font) {
    FontMetrics metrics;
    // A Subtype reached through a reference is read the simple-font way.
    if (has_direct_name(font, "/Subtype", "/Type0")) {
        read_type0_metrics(qpdf, font, metrics);
    } else {
        read_simple_metrics(qpdf, font, metrics);
    }
    return metrics;
}

PageFontMetrics page_font_metrics(QPDF& qpdf, QPDFObjGen page) {
    PageFontMetrics fonts;
    try {
        QPDFObjectHandle node = qpdf.getObject(page);
        // The page's own resources are read first, then each ancestor's, so a name's nearest
        // definition is read first.
        for (int depth = 0; depth < max_tree_depth && node.isDictionary(); ++depth) {
            QPDFObjectHandle resources = resolve_object(qpdf, node.getKey("/Resources"));
            QPDFObjectHandle font_dictionary = resources.isDictionary()
                                                   ? resolve_object(qpdf, resources.getKey("/Font"))
                                                   : QPDFObjectHandle();
            if (font_dictionary.isDictionary()) {
                for (const auto& [key, value] : font_dictionary.ditems()) {
                    const std::string name = key.substr(1);
                    // A name already taken from a nearer node keeps that definition.
                    if (fonts.contains(name)) continue;
                    QPDFObjectHandle font = resolve_object(qpdf, value);
                    if (font.isDictionary()) fonts.emplace(name, font_metrics(qpdf, font));
                }
            }
            QPDFObjectHandle parent = node.getKey("/Parent");
            // The walk stops at a Parent that is missing or direct, as at the root of the tree.
            if (!parent.isIndirect()) break;
            node = parent;
        }
    } catch (const std::exception&) {
        return {};
    }
    return fonts;
}

}  // namespace sheafmill
