// How a composite font's CMap cuts the bytes of a string into character
// codes (by its codespace ranges, one to four bytes a code) and which CID
// each code selects: the predefined CMaps by name, and CMaps embedded as
// streams.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheafmill {

// One glyph of a shown string: its code and the bytes it came from.
struct GlyphCode {
    std::uint32_t code = 0;
    std::string bytes;
};

// One glyph per byte.
std::vector<GlyphCode> single_byte_codes(const std::string& bytes);

// Byte pairs for two-byte fonts (an odd last byte a glyph of its own),
// otherwise one glyph per byte.
std::vector<GlyphCode> glyph_codes(const std::string& bytes, bool two_byte);

// Codes of `length` bytes whose every byte lies between the bytes of low
// and high at its place.
struct CodespaceRange {
    std::size_t length = 0;
    std::array<unsigned char, 4> low{};
    std::array<unsigned char, 4> high{};
};

// Codes low ... high of `length` bytes select CIDs cid, cid + 1, ...
struct CidRange {
    std::size_t length = 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t cid = 0;
};

class FontCMap {
  public:
    std::vector<CodespaceRange> codespaces;
    std::vector<CidRange> cids;
    // Whether codes select CIDs of the same number (Identity-H and -V);
    // otherwise a code that no range maps selects CID 0.
    bool identity = false;
    // Whether codes select CIDs through tables not held here (the
    // predefined CMaps of Chinese, Japanese and Korean encodings).
    bool cids_unknown = false;

    // The codes of a string: at each place the code of the codespace range
    // that its bytes fall in, the shortest first. Bytes that fall in none
    // make a code as long as the shortest range whose first byte they
    // match (else the shortest range), cut short at the end of the string.
    std::vector<GlyphCode> split(const std::string& bytes) const;

    // The CID a code selects, when known.
    std::optional<std::uint32_t> cid_of(const GlyphCode& glyph) const;

    // Whether every code is two bytes and selects the CID of its number, as
    // with Identity-H.
    bool is_two_byte_identity() const;
};

// The predefined CMap of that name (without its slash); nothing for a name
// that is not one.
std::optional<FontCMap> predefined_cmap(std::string_view name);

// An embedded CMap from its stream's text: its codespace ranges and CID
// mappings, added to those of the CMap it uses (`base`, from "usecmap" or
// the stream's "UseCMap"), whose name the text may also give. A CMap
// without codespace ranges of its own or from its base cuts two bytes a
// code.
FontCMap embedded_cmap(std::string_view text, const std::optional<FontCMap>& base);

// The name an embedded CMap's text uses with "usecmap", if any.
std::optional<std::string> used_cmap_name(std::string_view text);

}  // namespace sheafmill
