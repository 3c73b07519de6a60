#include "pdf_edit/fonts/to_unicode.hpp"

#include <cstdio>
#include <vector>

namespace sheafmill {
namespace {

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The text in UTF-16BE, as hexadecimal digits.
std::string utf16_hex(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out += hex4(0xD800 + ((c - 0x10000) >> 10)) + hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += hex4(c);
        }
    }
    return out;
}

}  // namespace

std::string to_unicode_cmap(const std::map<std::uint16_t, std::u32string>& texts) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::string> lines;
    for (const auto& [code, text] : texts) {
        lines.push_back("<" + hex4(code) + "> <" + utf16_hex(text) + ">\n");
    }
    for (std::size_t i = 0; i < lines.size(); i += 100) {
        const std::size_t count = std::min<std::size_t>(100, lines.size() - i);
        out += std::to_string(count) + " beginbfchar\n";
        for (std::size_t j = i; j < i + count; ++j) out += lines[j];
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace sheafmill
