/*
 * Cuts the bytes of a composite font's strings into character codes and maps each code to a CID.
 * Predefined CMaps come from a static table of codespace families marked cids_unknown, while the
 * Identity names get one two-byte range with identity set. Embedded CMap text goes through
 * CMapReader, which gathers operands until a closing keyword and then appends codespace and CID
 * ranges. embedded_cmap puts a stream's own ranges after those of its base. split reads only the
 * codespaces, and cid_of reads only the CID ranges and the two flags.
 */
#include "pdf_edit/fonts/font_cmap.hpp"

#include <algorithm>
#include <charconv>

#include "pdf_edit/content_tokens.hpp"

namespace sheafmill {
namespace {

// Big-endian: the bytes 0x81 0x40 give 0x8140; callers keep inputs to at most four bytes, so the
// value fits.
std::uint32_t code_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

// Only the first range.length bytes are checked, so split can pass the whole rest of the string;
// input shorter than the range never matches.
bool in_range(const CodespaceRange& range, std::string_view bytes) {
    if (bytes.size() < range.length) return false;
    for (std::size_t i = 0; i < range.length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < range.low[i] || byte > range.high[i]) return false;
    }
    return true;
}

// A codespace range from the bytes of its two ends; nothing when they are
// not of one length from one to four bytes.
std::optional<CodespaceRange> codespace(std::string_view low, std::string_view high) {
    // For example, "00" with "8040" gives nothing, since the ends differ in length.
    if (low.size() != high.size() || low.empty() || low.size() > 4) return std::nullopt;
    CodespaceRange range;
    range.length = low.size();
    for (std::size_t i = 0; i < low.size(); ++i) {
        range.low[i] = static_cast<unsigned char>(low[i]);
        range.high[i] = static_cast<unsigned char>(high[i]);
    }
    return range;
}

// A range written as hexadecimal ends, "8140-9FFC".
CodespaceRange written_range(std::string_view text) {
    // Each pair of hex digits becomes one byte, and an odd trailing digit is dropped.
    auto bytes = [](std::string_view hex) {
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            unsigned value = 0;
            std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
            out += static_cast<char>(value);
        }
        return out;
    };
    // The result is dereferenced unchecked, so each text passed must have two ends of equal
    // length, one to four bytes each; every entry in predefined_families is written that way.
    const std::size_t dash = text.find('-');
    return *codespace(bytes(text.substr(0, dash)), bytes(text.substr(dash + 1)));
}

struct PredefinedFamily {
    std::vector<std::string_view> names;
    std::vector<std::string_view> ranges;
};

// The codespaces of the predefined CMaps, by the families that share them.
const std::vector<PredefinedFamily>& predefined_families() {
    // Built once, on the first call, as a function-local static.
    static const std::vector<PredefinedFamily> families = {
        {{"UniGB-UCS2-H", "UniGB-UCS2-V", "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniJIS-UCS2-H", "UniJIS-UCS2-V",
          "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniKS-UCS2-H", "UniKS-UCS2-V"},
         {"0000-D7FF", "E000-FFFF"}},
        {{"UniGB-UTF16-H", "UniGB-UTF16-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniJIS-UTF16-H",
          "UniJIS-UTF16-V", "UniKS-UTF16-H", "UniKS-UTF16-V"},
         {"0000-D7FF", "D800DC00-DBFFDFFF", "E000-FFFF"}},
        {{"GB-EUC-H", "GB-EUC-V", "KSC-EUC-H", "KSC-EUC-V"}, {"00-80", "A1A1-FEFE"}},
        {{"GBpc-EUC-H", "GBpc-EUC-V"}, {"00-80", "A1A1-FCFE", "FD-FF"}},
        {{"GBK-EUC-H", "GBK-EUC-V", "GBKp-EUC-H", "GBKp-EUC-V"}, {"00-80", "8140-FEFE"}},
        {{"GBK2K-H", "GBK2K-V"}, {"00-7F", "8140-FEFE", "81308130-FE39FE39"}},
        {{"B5pc-H", "B5pc-V"}, {"00-80", "A140-FCFE", "FD-FF"}},
        {{"HKscs-B5-H", "HKscs-B5-V"}, {"00-80", "8740-FEFE"}},
        {{"ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V"}, {"00-80", "A140-FEFE"}},
        {{"CNS-EUC-H", "CNS-EUC-V"}, {"00-80", "A1A1-FEFE", "8EA1A1A1-8EA3FEFE"}},
        {{"83pv-RKSJ-H", "90pv-RKSJ-H"}, {"00-80", "8140-9FFC", "A0-DF", "E040-FCFC", "FD-FF"}},
        {{"90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V", "Add-RKSJ-H", "Add-RKSJ-V",
          "Ext-RKSJ-H", "Ext-RKSJ-V"},
         {"00-80", "8140-9FFC", "A0-DF", "E040-FCFC"}},
        {{"EUC-H", "EUC-V"}, {"00-80", "8EA0-8EDF", "A1A1-FEFE"}},
        {{"H", "V"}, {"2121-7E7E"}},
        {{"KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V"}, {"00-80", "8141-FEFE"}},
        {{"KSCpc-EUC-H"}, {"00-84", "A141-FDFE", "FE-FF"}},
    };
    return families;
}

// The single range 0000-FFFF together with identity is exactly the shape that is_two_byte_identity
// accepts.
FontCMap two_byte_identity() {
    FontCMap cmap;
    cmap.codespaces = {written_range("0000-FFFF")};
    cmap.identity = true;
    return cmap;
}

// Reads the sections of an embedded CMap's text into the CMap.
class CMapReader {
  public:
    explicit CMapReader(std::string_view text) : tokens_(text) {}

    // Non-keyword tokens pile up as operands, and every keyword clears them. In "2
    // begincodespacerange <00> <80> endcodespacerange" the count 2 is dropped at
    // begincodespacerange, so the closing keyword sees only the hex pairs. Reading stops at the
    // end of the text or at a bad token, and whatever was read so far is kept.
    void read(FontCMap& cmap) {
        std::vector<ContentToken> operands;
        while (true) {
            const ContentToken token = tokens_.next();
            if (token.type == ContentToken::Type::end || token.type == ContentToken::Type::bad) return;
            if (token.type != ContentToken::Type::word) {
                operands.push_back(token);
                continue;
            }
            if (token.text == "endcodespacerange") add_codespaces(operands, cmap);
            if (token.text == "endcidrange") add_cid_ranges(operands, cmap);
            if (token.text == "endcidchar") add_cid_chars(operands, cmap);
            // Only a name operand counts, and it is decoded by name_bytes; when decoding fails,
            // used_ keeps its earlier value.
            if (token.text == "usecmap" && !operands.empty() && operands.back().type == ContentToken::Type::name) {
                if (Result<std::string> name = name_bytes(operands.back().text)) used_ = *name;
            }
            operands.clear();
        }
    }

    const std::optional<std::string>& used() const { return used_; }

  private:
    static std::optional<std::string> hex(const ContentToken& token) {
        if (token.type != ContentToken::Type::hex_string) return std::nullopt;
        return hex_string_bytes(token.text);
    }

    static std::optional<std::uint32_t> integer(const ContentToken& token) {
        if (token.type != ContentToken::Type::integer) return std::nullopt;
        std::uint32_t value = 0;
        auto [end, ec] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
        if (ec != std::errc{}) return std::nullopt;
        return value;
    }

    static void add_codespaces(const std::vector<ContentToken>& operands, FontCMap& cmap) {
        // Operands are taken in pairs, so an odd trailing one is ignored; a pair with a non-hex
        // end or ends that codespace rejects is skipped.
        for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
            std::optional<std::string> low = hex(operands[i]), high = hex(operands[i + 1]);
            if (!low || !high) continue;
            if (std::optional<CodespaceRange> range = codespace(*low, *high)) cmap.codespaces.push_back(*range);
        }
    }

    static void add_cid_ranges(const std::vector<ContentToken>& operands, FontCMap& cmap) {
        // Operands are taken in triples: "<8140> <817E> 633" gives length 2, low 0x8140, high
        // 0x817E, CID 633. A malformed triple is skipped, and so is one whose ends differ in
        // length.
        for (std::size_t i = 0; i + 2 < operands.size(); i += 3) {
            std::optional<std::string> low = hex(operands[i]), high = hex(operands[i + 1]);
            std::optional<std::uint32_t> cid = integer(operands[i + 2]);
            if (!low || !high || !cid || low->size() != high->size() || low->empty() || low->size() > 4) continue;
            cmap.cids.push_back({low->size(), code_value(*low), code_value(*high), *cid});
        }
    }

    // A single code becomes a one-code range whose low and high are both that code.
    static void add_cid_chars(const std::vector<ContentToken>& operands, FontCMap& cmap) {
        for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
            std::optional<std::string> code = hex(operands[i]);
            std::optional<std::uint32_t> cid = integer(operands[i + 1]);
            if (!code || !cid || code->empty() || code->size() > 4) continue;
            const std::uint32_t value = code_value(*code);
            cmap.cids.push_back({code->size(), value, value, *cid});
        }
    }

    ContentTokenizer tokens_;
    std::optional<std::string> used_;
};

}  // namespace

std::vector<GlyphCode> single_byte_codes(const std::string& bytes) {
    std::vector<GlyphCode> glyphs;
    glyphs.reserve(bytes.size());
    for (char byte : bytes) glyphs.push_back({static_cast<unsigned char>(byte), std::string(1, byte)});
    return glyphs;
}

// With two_byte set, the bytes 01 02 03 give code 0x0102 and then code 0x03 from the lone last
// byte.
std::vector<GlyphCode> glyph_codes(const std::string& bytes, bool two_byte) {
    if (!two_byte) return single_byte_codes(bytes);
    std::vector<GlyphCode> glyphs;
    glyphs.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[i]);
        if (i + 1 == bytes.size()) {
            glyphs.push_back({high, bytes.substr(i, 1)});
        } else {
            const auto low = static_cast<unsigned char>(bytes[i + 1]);
            glyphs.push_back({high * 256u + low, bytes.substr(i, 2)});
        }
    }
    return glyphs;
}

std::vector<GlyphCode> FontCMap::split(const std::string& bytes) const {
    std::vector<GlyphCode> glyphs;
    // Starts at 4, so with no codespaces at all every unmatched code falls back to four bytes, cut
    // at the end of the string.
    std::size_t shortest = 4;
    for (const CodespaceRange& range : codespaces) shortest = std::min(shortest, range.length);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = std::string_view(bytes).substr(at);
        std::size_t length = 0;
        // Lengths are tried from one byte up, so a shorter match wins. With the ranges 00-80 and
        // 8140-FEFE, the bytes 81 40 fail the one-byte range (0x81 > 0x80) and match the two-byte
        // one, giving 0x8140.
        for (std::size_t n = 1; n <= 4 && length == 0; ++n) {
            for (const CodespaceRange& range : codespaces) {
                if (range.length == n && in_range(range, rest)) {
                    length = n;
                    break;
                }
            }
        }
        // With the same ranges, the byte FF matches no range and no range's first byte either, so
        // it becomes a one-byte code, the shortest length.
        if (length == 0) {
            length = shortest;
            for (const CodespaceRange& range : codespaces) {
                const auto first = static_cast<unsigned char>(rest[0]);
                if (range.low[0] <= first && first <= range.high[0]) {
                    length = range.length;
                    break;
                }
            }
        }
        // The code is cut at the end of the string, so the last code can be shorter than its
        // range.
        length = std::min(length, rest.size());
        glyphs.push_back({code_value(rest.substr(0, length)), std::string(rest.substr(0, length))});
        at += length;
    }
    return glyphs;
}

// The length must match as well: a one-byte code 0x41 never hits a two-byte range covering 0x0041.
// Within a range the CID is an offset: code 0x8145 in 0x8140..0x817E starting at CID 633 gives
// 638.
std::optional<std::uint32_t> FontCMap::cid_of(const GlyphCode& glyph) const {
    // Later mappings take the place of earlier ones (those of a used CMap).
    for (auto range = cids.rbegin(); range != cids.rend(); ++range) {
        if (range->length == glyph.bytes.size() && range->low <= glyph.code && glyph.code <= range->high)
            return range->cid + (glyph.code - range->low);
    }
    // Identity is tried only after every range has missed. The predefined CJK CMaps answer nothing
    // because their tables are not held here; any other CMap sends an unmapped code to CID 0.
    if (identity) return glyph.code;
    if (cids_unknown) return std::nullopt;
    return 0;
}

bool FontCMap::is_two_byte_identity() const {
    if (!identity || !cids.empty() || codespaces.size() != 1) return false;
    const CodespaceRange& range = codespaces[0];
    return range.length == 2 && range.low[0] == 0 && range.low[1] == 0 && range.high[0] == 0xFF &&
           range.high[1] == 0xFF;
}

// The Identity names are checked before the table. Every other name gets only its family's
// codespaces and cids_unknown, so cid_of answers nothing for it.
std::optional<FontCMap> predefined_cmap(std::string_view name) {
    if (name == "Identity-H" || name == "Identity-V") return two_byte_identity();
    for (const PredefinedFamily& family : predefined_families()) {
        if (std::ranges::find(family.names, name) == family.names.end()) continue;
        FontCMap cmap;
        for (std::string_view range : family.ranges) cmap.codespaces.push_back(written_range(range));
        cmap.cids_unknown = true;
        return cmap;
    }
    return std::nullopt;
}

// Reads the whole text into a throwaway CMap just to learn the usecmap name.
std::optional<std::string> used_cmap_name(std::string_view text) {
    CMapReader reader(text);
    FontCMap ignored;
    reader.read(ignored);
    return reader.used();
}

// The base's ranges come first and the stream's own are appended after them. When neither gives a
// codespace, the fallback copies only the two-byte range, not identity, so an unmapped code then
// selects CID 0 unless the base had identity set.
FontCMap embedded_cmap(std::string_view text, const std::optional<FontCMap>& base) {
    FontCMap cmap = base.value_or(FontCMap{});
    FontCMap own;
    CMapReader(text).read(own);
    cmap.codespaces.insert(cmap.codespaces.end(), own.codespaces.begin(), own.codespaces.end());
    cmap.cids.insert(cmap.cids.end(), own.cids.begin(), own.cids.end());
    if (cmap.codespaces.empty()) cmap.codespaces = two_byte_identity().codespaces;
    return cmap;
}

}  // namespace sheafmill
