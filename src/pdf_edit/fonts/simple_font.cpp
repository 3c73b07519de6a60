/*
 * Builds a SimpleFont from a simple font's dictionary. simple_font_glyph_names starts from a base
 * encoding's 256 glyph names and applies the Differences array over them. read_simple_font then
 * takes widths from the Widths array, scaled by width_scale. Only when there is no Widths array
 * does it fall back to the embedded program's measured advances, then to standard-font widths by
 * glyph name. Glyph names are computed first because both fallbacks look glyphs up by them. The
 * descriptor's MissingWidth is applied last, through the same scale.
 */
#include "pdf_edit/fonts/simple_font.hpp"

#include <algorithm>
#include <string_view>

#include <qpdf/QUtil.hh>

#include "pdf_edit/fonts/cid_font_entries.hpp"
#include "pdf_edit/fonts/glyph_list.hpp"
#include "pdf_edit/fonts/standard_fonts.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {
namespace {

// For PDFDocEncoding, each code 32 to 255 is converted to UTF-8 through qpdf, and glyph_name_of
// names its character. Codes below 32, and codes that decode to zero or several characters, stay
// empty. Any other base name goes through the named tables, including the empty name passed when
// the font gives none.
std::array<std::string, 256> base_encoding_names(const std::string& base) {
    std::array<std::string, 256> names;
    if (base == "PDFDocEncoding") {
        for (int c = 32; c < 256; ++c) {
            const std::u32string character = decode_utf8(QUtil::pdf_doc_to_utf8(std::string(1, char(c))));
            if (character.size() == 1) names[c] = glyph_name_of(character.front());
        }
        return names;
    }
    const std::array<std::string_view, 256>* named = named_encoding(base);
    // Unknown base names, and the empty one, take StandardEncoding's names.
    if (named == nullptr) named = named_encoding("StandardEncoding");
    std::ranges::copy(*named, names.begin());
    return names;
}

// Type3 widths are in glyph space; the font matrix takes them to text space.
// Other simple fonts measure in thousandths, which is what the factor 1 keeps.
double width_scale(const ObjectReader& read, QPDFObjectHandle font) {
    if (!has_direct_name(font, "/Subtype", "/Type3")) return 1;
    QPDFObjectHandle matrix = read.resolve(font.getKey("/FontMatrix"));
    if (!matrix.isArray() || matrix.getArrayNItems() < 1) return 1;
    std::optional<double> a = number_of(read.resolve(matrix.getArrayItem(0)));
    // Only the matrix's first entry is used. For example, [0.001 0 0 0.001 0 0] gives 0.001 × 1000
    // = 1, so widths pass unchanged, while 0.01 gives 10, turning a width of 50 into 500
    // thousandths.
    return a ? *a * 1000 : 1;
}

// The standard font the base font name stands for, for a font that is not
// Type3; empty for none.
std::string standard_font_name(const ObjectReader& read, QPDFObjectHandle font) {
    QPDFObjectHandle base_font = read.resolve(font.getKey("/BaseFont"));
    // A Type3 font never counts as standard, even when its BaseFont matches. substr(1) drops the
    // leading slash that qpdf keeps on names.
    if (!base_font.isName() || has_direct_name(font, "/Subtype", "/Type3")) return {};
    std::string name = base_font.getName().substr(1);
    return is_standard_text_font(name) ? name : std::string();
}

void add_standard_widths(const std::string& standard, SimpleFont& simple) {
    if (standard.empty()) return;
    // Widths are looked up through each code's glyph name. Empty names and glyphs the standard
    // tables lack get no entry, so those codes fall to missing_width.
    for (std::uint32_t code = 0; code < simple.glyph_names.size(); ++code) {
        if (std::optional<double> w = standard_glyph_width(standard, simple.glyph_names[code]))
            simple.widths[code] = *w;
    }
}

// The bytes of the font's embedded program ("FontFile2", "FontFile3" or
// "FontFile" of its descriptor); nothing when it has none that can be read.
std::optional<std::string> embedded_font_program(const ObjectReader& read, QPDFObjectHandle font) {
    QPDFObjectHandle descriptor = read.resolve(font.getKey("/FontDescriptor"));
    if (!descriptor.isDictionary()) return std::nullopt;
    // A value read from a source names objects that its own document lacks,
    // which qpdf counts as absent keys: each key is asked for directly.
    for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"}) {
        // The keys are tried in this order, and the first one whose stream data can be read is
        // returned.
        if (std::optional<std::string> program = read.stream_data(descriptor.getKey(key))) return program;
    }
    return std::nullopt;
}

}  // namespace

std::array<std::string, 256> simple_font_glyph_names(const ObjectReader& read, QPDFObjectHandle font) {
    QPDFObjectHandle encoding = read.resolve(font.getKey("/Encoding"));
    QPDFObjectHandle base =
        encoding.isDictionary() ? read.resolve(encoding.getKey("/BaseEncoding")) : encoding;
    // A base that is not a name, such as an absent Encoding or a dictionary without BaseEncoding,
    // passes an empty string, which yields StandardEncoding.
    std::array<std::string, 256> names = base_encoding_names(base.isName() ? base.getName().substr(1) : "");
    QPDFObjectHandle differences =
        encoding.isDictionary() ? read.resolve(encoding.getKey("/Differences")) : QPDFObjectHandle();
    if (!differences.isArray()) return names;
    // In Differences, a number sets the next code and each name fills one code and moves on. For
    // example, [32 /space /a 65 /B] gives 32 space, 33 a, and 65 B. Names before any number start
    // at code 0, and codes past 255 are counted but dropped.
    std::uint32_t code = 0;
    for (const QPDFObjectHandle& item : differences.aitems()) {
        QPDFObjectHandle entry = read.resolve(item);
        if (std::optional<double> n = number_of(entry)) {
            code = as_code(*n);
        } else if (entry.isName()) {
            if (code < names.size()) names[code] = entry.getName().substr(1);
            ++code;
        }
    }
    return names;
}

SimpleFont read_simple_font(const ObjectReader& read, QPDFObjectHandle font, bool measure_program) {
    SimpleFont simple;
    simple.glyph_names = simple_font_glyph_names(read, font);
    const double scale = width_scale(read, font);
    QPDFObjectHandle widths = read.resolve(font.getKey("/Widths"));
    simple.widths_listed = widths.isArray();
    if (simple.widths_listed) {
        std::optional<double> first_char = number_of(read.resolve(font.getKey("/FirstChar")));
        // Without FirstChar, the first width belongs to code 0.
        const std::uint32_t first = first_char ? as_code(*first_char) : 0;
        const int count = widths.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            std::optional<double> w = number_of(read.resolve(widths.getArrayItem(i)));
            // Missing, non-numeric, zero and negative entries are skipped, leaving those codes to
            // missing_width. For example, FirstChar 32 with Widths [250 0 333] gives 32 → 250 and
            // 34 → 333, and 33 has no entry.
            if (w && *w > 0) simple.widths[first + static_cast<std::uint32_t>(i)] = *w * scale;
        }
    }
    // With measure_program, the program is read even when Widths is listed, so its metrics are
    // available next to the listed widths.
    if (!simple.widths_listed || measure_program) {
        if (std::optional<std::string> program = embedded_font_program(read, font)) {
            simple.program_embedded = true;
            // Tells program_metrics whether the font has no Encoding entry at all.
            const bool by_code = read.resolve(font.getKey("/Encoding")).isNull();
            simple.program = program_metrics(*program, simple.glyph_names, by_code);
        }
    }
    // The program's widths replace the map whole. Standard widths are used only when no metrics
    // were obtained.
    if (!simple.widths_listed) {
        if (simple.program) {
            simple.widths = simple.program->widths;
        } else {
            add_standard_widths(standard_font_name(read, font), simple);
        }
    }
    QPDFObjectHandle descriptor = read.resolve(font.getKey("/FontDescriptor"));
    std::optional<double> missing = descriptor.isDictionary()
                                        ? number_of(read.resolve(descriptor.getKey("/MissingWidth")))
                                        : std::nullopt;
    // A negative MissingWidth is ignored, keeping the default of 500.
    if (missing && *missing >= 0) simple.missing_width = *missing * scale;
    return simple;
}

}  // namespace sheafmill
