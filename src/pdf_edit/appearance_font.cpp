#include "pdf_edit/appearance_font.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include <qpdf/Buffer.hh>
#include <qpdf/QUtil.hh>

#include "pdf_edit/fonts/font_program.hpp"
#include "pdf_edit/fonts/font_shaper.hpp"
#include "pdf_edit/fonts/standard_fonts.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

namespace {

char32_t first_code_point(const std::string& utf8) {
    std::u32string points = decode_utf8(utf8);
    return points.size() == 1 ? points.front() : 0;
}

// Glyph names and the characters they stand for, learnt from the named
// encodings whose characters qpdf knows.
struct GlyphNames {
    std::unordered_map<std::string, char32_t> unicode;
    std::unordered_map<char32_t, std::string> glyph;

    GlyphNames() {
        learn("WinAnsiEncoding", [](unsigned char c) { return QUtil::win_ansi_to_utf8(std::string(1, char(c))); });
        learn("MacRomanEncoding", [](unsigned char c) { return QUtil::mac_roman_to_utf8(std::string(1, char(c))); });
    }

    template <class Decode>
    void learn(std::string_view encoding, Decode decode) {
        const std::array<std::string_view, 256>* names = named_encoding(encoding);
        for (int c = 32; c < 256; ++c) {
            std::string name((*names)[c]);
            char32_t u = first_code_point(decode(static_cast<unsigned char>(c)));
            if (name.empty() || u == 0 || u == 0xFFFD) continue;
            unicode.emplace(name, u);
            glyph.emplace(u, name);
        }
    }

    static const GlyphNames& get() {
        static const GlyphNames names;
        return names;
    }
};

// The character a glyph name stands for: a known name, or "uniXXXX".
char32_t unicode_of_glyph(const std::string& name) {
    const GlyphNames& names = GlyphNames::get();
    if (auto found = names.unicode.find(name); found != names.unicode.end()) return found->second;
    if (name.size() == 7 && name.starts_with("uni")) {
        char* end = nullptr;
        unsigned long u = std::strtoul(name.c_str() + 3, &end, 16);
        if (end == name.c_str() + 7) return static_cast<char32_t>(u);
    }
    return 0;
}

std::string name_text(QPDFObjectHandle name) { return name.isName() ? name.getName().substr(1) : std::string(); }

double number_or(QPDFObjectHandle value, double fallback) {
    return value.isNumber() ? value.getNumericValue() : fallback;
}

// The glyph name of each code: the base encoding the font names (its
// built-in StandardEncoding when it names none), changed by its
// "Differences".
std::array<std::string, 256> glyphs_of(QPDFObjectHandle font) {
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    std::string base = name_text(encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding);
    std::array<std::string, 256> glyphs;
    if (base == "PDFDocEncoding") {
        const GlyphNames& names = GlyphNames::get();
        for (int c = 32; c < 256; ++c) {
            auto found = names.glyph.find(first_code_point(QUtil::pdf_doc_to_utf8(std::string(1, char(c)))));
            if (found != names.glyph.end()) glyphs[c] = found->second;
        }
    } else {
        const std::array<std::string_view, 256>* names = named_encoding(base);
        if (names == nullptr) names = named_encoding("StandardEncoding");
        for (int c = 0; c < 256; ++c) glyphs[c] = std::string((*names)[c]);
    }
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle();
    if (differences.isArray()) {
        long long code = -1;
        for (QPDFObjectHandle item : differences.aitems()) {
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName() && code >= 0 && code < 256) {
                glyphs[code++] = name_text(item);
            }
        }
    }
    return glyphs;
}

// The bytes of the font's embedded program; empty when it has none or it
// cannot be read.
std::string embedded_program(QPDFObjectHandle descriptor) {
    if (!descriptor.isDictionary()) return "";
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
        QPDFObjectHandle file = descriptor.getKey(key);
        if (!file.isStream()) continue;
        try {
            std::shared_ptr<Buffer> data = file.getStreamData(qpdf_dl_generalized);
            return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        } catch (const std::exception&) {
            return "";
        }
    }
    return "";
}

}  // namespace

bool AppearanceFont::usable(QPDFObjectHandle font) {
    if (!font.isDictionary()) return false;
    std::string subtype = name_text(font.getKey("/Subtype"));
    return subtype == "Type1" || subtype == "TrueType" || subtype == "MMType1";
}

QPDFObjectHandle AppearanceFont::fallback_font_dictionary() {
    return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
}

AppearanceFont::AppearanceFont(QPDFObjectHandle font) {
    const std::array<std::string, 256> glyphs = glyphs_of(font);
    for (int c = 255; c >= 0; --c) {
        if (char32_t u = unicode_of_glyph(glyphs[c])) codes_[u] = static_cast<unsigned char>(c);
    }

    const std::string base_font = name_text(font.getKey("/BaseFont"));
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    const double missing = descriptor.isDictionary() ? number_or(descriptor.getKey("/MissingWidth"), 0) : 0;
    for (int c = 0; c < 256; ++c) {
        widths_[c] = standard_glyph_width(base_font, glyphs[c]).value_or(missing > 0 ? missing : 500) / 1000;
    }
    QPDFObjectHandle widths = font.getKey("/Widths");
    QPDFObjectHandle first = font.getKey("/FirstChar");
    if (widths.isArray() && first.isInteger()) {
        for (int i = 0; i < widths.getArrayNItems(); ++i) {
            long long c = first.getIntValue() + i;
            if (c >= 0 && c < 256 && widths.getArrayItem(i).isNumber())
                widths_[c] = widths.getArrayItem(i).getNumericValue() / 1000;
        }
    }
    // The glyphs the font has: its program's, else the standard fonts'
    // (those a reader puts in place of a font it does not have, for others).
    if (const std::string program = embedded_program(descriptor); !program.empty()) {
        if (std::optional<ProgramMetrics> metrics = program_metrics(program, glyphs, !font.hasKey("/Encoding"))) {
            for (const auto& [code, width] : metrics->widths) has_glyph_[code & 0xFF] = true;
        }
    } else {
        const std::string standard = is_standard_text_font(base_font) ? base_font : "Helvetica";
        for (int c = 0; c < 256; ++c) has_glyph_[c] = standard_glyph_width(standard, glyphs[c]).has_value();
    }
    if (descriptor.isDictionary()) {
        double ascent = number_or(descriptor.getKey("/Ascent"), 0), descent = number_or(descriptor.getKey("/Descent"), 0);
        if (ascent > 0 && descent <= 0 && ascent - descent < 2000) {
            ascent_ = ascent / 1000;
            descent_ = descent / 1000;
        }
    }
}

bool AppearanceFont::shows(const std::u32string& text) const {
    for (char32_t c : text) {
        auto found = codes_.find(c);
        if (found == codes_.end() || needs_shaping(c) || !has_glyph_[found->second]) return false;
    }
    return true;
}

std::string AppearanceFont::encode(const std::u32string& text) const {
    std::string codes;
    for (char32_t c : text) {
        if (auto found = codes_.find(c); found != codes_.end()) codes += static_cast<char>(found->second);
    }
    return codes;
}

double AppearanceFont::width(const std::string& codes) const {
    double total = 0;
    for (char c : codes) total += widths_[static_cast<unsigned char>(c)];
    return total;
}

}  // namespace sheafmill
