// Cutting the strings of composite fonts into codes by their CMaps.
#include "pdf_edit/fonts/font_cmap.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

// The codes as hexadecimal, one blank between them.
std::string codes(const FontCMap& cmap, const std::string& bytes) {
    // Splits the bytes with the CMap, then writes each code's raw bytes as two uppercase hex
    // digits per byte, with a blank between codes. Codes "A" and "\x81\x40" give "41 8140".
    std::string out;
    for (const GlyphCode& glyph : cmap.split(bytes)) {
        if (!out.empty()) out += ' ';
        for (char byte : glyph.bytes) {
            static const char* digits = "0123456789ABCDEF";
            // The cast to unsigned char keeps bytes above 0x7F from indexing with a negative
            // value.
            out += digits[static_cast<unsigned char>(byte) >> 4];
            out += digits[static_cast<unsigned char>(byte) & 15];
        }
    }
    return out;
}

// One-byte codes 00 to 7F and two-byte codes 8140 to 9FFC. Codes 20 to 7E map from CID 1 upward,
// and 8140 and 8141 map singly to 633 and 634.
const std::string one_and_two_bytes =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange\n"
    "1 begincidrange <20> <7E> 1 endcidrange\n"
    "2 begincidchar <8140> 633 <8141> 634 endcidchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

TEST(FontCMap, CutsCodesByTheCodespaceRanges) {
    const FontCMap rksj = *predefined_cmap("90ms-RKSJ-H");
    const FontCMap identity = *predefined_cmap("Identity-H");
    const FontCMap utf16 = *predefined_cmap("UniJIS-UTF16-H");
    const FontCMap embedded = embedded_cmap(one_and_two_bytes, std::nullopt);
    // The cases hold references to the CMaps above, so those locals must outlive the table.
    const struct {
        const char* what;
        const FontCMap& cmap;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"one-byte and two-byte codes mixed", rksj, "A\x81\x40" "B\xA5\xE0\x40", "41 8140 42 A5 E040"},
        {"two bytes a code", identity, std::string("\x00\x41\x00\x42", 4), "0041 0042"},
        {"an odd last byte is cut short", identity, std::string("\x00\x41\x00", 3), "0041 00"},
        {"surrogate pairs are one code", utf16, std::string("\xD8\x3D\xDE\x00\x00\x41", 6), "D83DDE00 0041"},
        {"an embedded CMap's ranges", embedded, "a\x81\x40z", "61 8140 7A"},
        {"bytes in no range take the length of the range their first byte starts",
         embedded, "\x81\x20\xF0", "8120 F0"},
    };
    // The case's description goes into the failure message, so a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(codes(c.cmap, c.bytes), c.expected) << c.what;
}

TEST(FontCMap, GivesTheCidsOfItsMappings) {
    const FontCMap embedded = embedded_cmap(one_and_two_bytes, std::nullopt);
    // 'a' is 0x61, so its CID is 1 + (0x61 - 0x20) = 66. 0x01 lies in the one-byte codespace but
    // in no mapping.
    const std::vector<GlyphCode> glyphs = embedded.split("a\x81\x41\x01");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(embedded.cid_of(glyphs[0]), 66u);  // 0x61 in the range from 0x20 to CID 1
    EXPECT_EQ(embedded.cid_of(glyphs[1]), 634u);
    EXPECT_EQ(embedded.cid_of(glyphs[2]), 0u);  // mapped nowhere: CID 0

    // Identity maps every code to itself; the CJK encodings' tables are not held.
    EXPECT_EQ(predefined_cmap("Identity-V")->cid_of({0x1234, "\x12\x34"}), 0x1234u);
    // A held table that is missing gives no CID at all, which differs from CID 0. An unknown name
    // gives no CMap.
    EXPECT_EQ(predefined_cmap("GBK-EUC-H")->cid_of({0x8140, "\x81\x40"}), std::nullopt);
    EXPECT_EQ(predefined_cmap("NoSuchCMap"), std::nullopt);
}

TEST(FontCMap, AnEmbeddedCMapBuildsOnTheOneItUses) {
    const std::string overrides =
        "/Identity-H usecmap\n1 begincidchar <0041> 7 endcidchar";
    // The base's name is read first, so the caller can load that CMap and pass it to
    // embedded_cmap.
    ASSERT_EQ(used_cmap_name(overrides), "Identity-H");
    const FontCMap cmap = embedded_cmap(overrides, predefined_cmap("Identity-H"));
    // With no codespace of its own, the CMap cuts by the base Identity-H, two bytes a code.
    EXPECT_EQ(codes(cmap, std::string("\x00\x41\x00\x42", 4)), "0041 0042");
    EXPECT_EQ(cmap.cid_of({0x41, std::string("\x00\x41", 2)}), 7u);
    // 0041 takes its own mapping, 7, while 0042 falls through to the base's identity.
    EXPECT_EQ(cmap.cid_of({0x42, std::string("\x00\x42", 2)}), 0x42u);
    // Having mappings of its own keeps it from counting as plain two-byte identity, even on that
    // base.
    EXPECT_FALSE(cmap.is_two_byte_identity());
    EXPECT_TRUE(predefined_cmap("Identity-H")->is_two_byte_identity());

    // Without codespace ranges of its own or from a base: two bytes a code.
    const FontCMap bare = embedded_cmap("1 begincidrange <0000> <00FF> 100 endcidrange", std::nullopt);
    // "abc" is cut as 6162 and a lone 63. Code 0005 gets 100 + 5 = 105.
    EXPECT_EQ(codes(bare, "abc"), "6162 63");
    EXPECT_EQ(bare.cid_of({0x0005, std::string("\x00\x05", 2)}), 105u);
}

}  // namespace
}  // namespace sheafmill
