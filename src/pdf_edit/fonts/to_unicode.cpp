/*
 * Reads and writes ToUnicode CMaps. Reading tokenizes the text with the content tokenizer, keeping
 * hex strings as raw bytes marked by '<'. It then walks bfchar pairs and bfrange triples,
 * expanding ranges code by code with next_code and decoding destinations from UTF-16BE. Writing
 * gives each two-byte code its own bfchar line, in blocks of at most 100, inside a fixed
 * Identity-UCS header with a 0000 to FFFF codespace.
 */
#include "pdf_edit/fonts/to_unicode.hpp"

#include <cstdio>
#include <vector>

#include <qpdf/QUtil.hh>

#include "pdf_edit/content_tokens.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {
namespace {

std::string hex4(unsigned value) {
    char text[8];
    // Masking keeps the output at exactly four digits.
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The text in UTF-16BE, as hexadecimal digits.
std::string utf16_hex(const std::u32string& text) {
    std::string utf8;
    for (char32_t c : text) append_utf8(utf8, c);
    const std::string utf16 = QUtil::utf8_to_utf16(utf8);
    std::string out;
    for (std::size_t i = 2; i + 1 < utf16.size(); i += 2) {  // after the byte-order mark
        // Each byte pair becomes four digits, so a character beyond U+FFFF, written as a surrogate
        // pair, gives eight. For example, U+1F600 gives D83DDE00.
        out += hex4(static_cast<unsigned char>(utf16[i]) << 8 | static_cast<unsigned char>(utf16[i + 1]));
    }
    return out;
}

// The bytes read as UTF-16BE, also when they begin as a byte-order mark would.
std::u32string from_utf16(const std::string& bytes) {
    return decode_utf8(QUtil::utf16_to_utf8("\xFE\xFF" + bytes));
}

// The CMap's tokens up to the first that cannot be read: hexadecimal
// strings as their bytes, marked by a leading '<', the others as written
// (dictionary brackets, which would read as marked, left out).
std::vector<std::string> cmap_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    ContentTokenizer tokenizer(text);
    for (ContentToken token = tokenizer.next();
         token.type != ContentToken::Type::end && token.type != ContentToken::Type::bad; token = tokenizer.next()) {
        // Once a bad token appears, the rest of the text is ignored, so a damaged CMap yields only
        // the entries before the damage.
        if (token.type == ContentToken::Type::hex_string) tokens.push_back("<" + hex_string_bytes(token.text));
        else if (token.type != ContentToken::Type::dict_open && token.type != ContentToken::Type::dict_close)
            tokens.push_back(std::string(token.text));
    }
    return tokens;
}

bool is_hex(const std::string& token) { return !token.empty() && token[0] == '<'; }

// The code after `code` of the same length, its last byte counted up.
std::string next_code(std::string code) {
    // Counts up from the last byte with carry. For example, <00FF> gives <0100>, and <FFFF> wraps
    // to <0000>.
    for (std::size_t i = code.size(); i-- > 0;) {
        if (++code[i] != 0) break;
    }
    return code;
}

}  // namespace

std::map<std::string, std::u32string> read_to_unicode(std::string_view cmap) {
    std::map<std::string, std::u32string> texts;
    const std::vector<std::string> tokens = cmap_tokens(cmap);
    std::string section;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        // Pairs outside a bfchar or bfrange section are ignored, as are the counts written before
        // each section.
        if (token == "beginbfchar" || token == "beginbfrange") section = token;
        else if (token == "endbfchar" || token == "endbfrange") section.clear();
        else if (section == "beginbfchar" && is_hex(token) && i + 1 < tokens.size() && is_hex(tokens[i + 1])) {
            // A later entry for the same code replaces an earlier one.
            texts[token.substr(1)] = from_utf16(tokens[i + 1].substr(1));
            ++i;
        } else if (section == "beginbfrange" && is_hex(token) && i + 2 < tokens.size() && is_hex(tokens[i + 1])) {
            std::string code = token.substr(1);
            const std::string last = tokens[i + 1].substr(1);
            // Ends are compared byte by byte. A range whose ends differ in length, or whose first
            // code comes after its last, is skipped whole along with its destination.
            if (code.size() != last.size() || code > last) {
                i += 2;
                continue;
            }
            std::size_t count = 0;
            if (is_hex(tokens[i + 2])) {  // destinations counting up from the first
                std::u32string text = from_utf16(tokens[i + 2].substr(1));
                // Each code takes the previous text with its last character counted up. For
                // example, <0010> <0012> <0061> gives a, b, c. An empty destination adds nothing,
                // and the count caps the expansion at 65536 codes.
                for (; count < 65536 && !text.empty(); ++count, code = next_code(code)) {
                    texts[code] = text;
                    if (code == last) break;
                    ++text.back();
                }
                // Together with the loop's own step, this moves past all three tokens of the
                // range.
                i += 2;
            } else if (tokens[i + 2] == "[") {  // one destination each
                std::size_t j = i + 3;
                // Destinations are handed out one per code until the last code or the end of the
                // array, so an array that runs short leaves the later codes unmapped.
                for (; j < tokens.size() && is_hex(tokens[j]); ++j, code = next_code(code)) {
                    texts[code] = from_utf16(tokens[j].substr(1));
                    if (code == last) break;
                }
                while (j < tokens.size() && tokens[j] != "]") ++j;
                // i lands on "]", and the loop's step moves past it.
                i = j;
            }
        }
    }
    return texts;
}

std::string to_unicode_cmap(const std::map<std::uint16_t, std::u32string>& texts) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::string> lines;
    for (const auto& [code, text] : texts) {
        // The map gives ascending codes. An empty text writes "<>", which reads back as an empty
        // text.
        lines.push_back("<" + hex4(code) + "> <" + utf16_hex(text) + ">\n");
    }
    // Blocks of at most 100 lines; for example, 250 codes give blocks of 100, 100 and 50.
    for (std::size_t i = 0; i < lines.size(); i += 100) {
        const std::size_t count = std::min<std::size_t>(100, lines.size() - i);
        out += std::to_string(count) + " beginbfchar\n";
        for (std::size_t j = i; j < i + count; ++j) out += lines[j];
        out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace sheafmill
