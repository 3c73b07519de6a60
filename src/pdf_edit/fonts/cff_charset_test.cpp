// The CIDs of CID-keyed CFF programs built here byte by byte, of every
// charset format, and of the installed CJK collection as FreeType reads them.
#include "pdf_edit/fonts/cff_charset.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <hb.h>

#include "pdf_edit/fonts/font_lookup.hpp"

namespace sheafmill {
namespace {

// Builds a five-byte operand: marker 29, then the value's four bytes, high byte first, as
// read_top_dictionary takes it.
std::string int32_operand(std::uint32_t value) {
    return {'\x1d', static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A one-font program of `glyphs` empty glyphs: header, name, a top
// dictionary (ROS when CID-keyed, a font matrix of real numbers, the
// charset's offset unless it is empty), the charset, then the glyphs.
std::string cff_program(bool cid_keyed, const std::string& charset, unsigned glyphs) {
    const std::string matrix("\x1e\x0a\x00\x1f\x8b\x8b\x1e\x0a\x00\x1f\x8b\x8b\x0c\x07", 14);  // [0.001 0 0 0.001 0 0]
    const std::string ros = cid_keyed ? std::string("\x8b\x8c\x8b\x0c\x1e", 5) : std::string();
    // Each int32 operand with its one-byte operator takes 6 bytes. One such pair gives the char
    // strings' offset, and a second one, present only with a charset, gives the charset's offset.
    const std::size_t dict_size = ros.size() + matrix.size() + 6 + (charset.empty() ? 0 : 6);
    // The header is 4 bytes. The name INDEX is 6 bytes: count, offset size, two offsets and one
    // name byte. The top dictionary INDEX has 5 bytes before its data.
    const std::size_t charset_at = 4 + 6 + 5 + dict_size;  // after the header and the two INDEXes
    const std::size_t glyphs_at = charset_at + charset.size();
    // The char strings' offset is always written, because read needs it. With no charset entry,
    // read falls back to numbering the glyphs in order.
    std::string dict = ros + matrix + int32_operand(static_cast<std::uint32_t>(glyphs_at)) + '\x11';
    if (!charset.empty()) dict += int32_operand(static_cast<std::uint32_t>(charset_at)) + '\x0f';
    std::string cff("\x01\x00\x04\x01", 4);
    cff += std::string("\x00\x01\x01\x01\x02", 5) + 'A';  // name INDEX
    // The dictionary's size plus one is its closing offset, held in one byte, so the dictionary
    // must stay under 255 bytes.
    cff += std::string("\x00\x01\x01\x01", 4) + static_cast<char>(1 + dict.size()) + dict;  // top dictionary INDEX
    cff += charset;
    // The glyph count (below 256, so one byte suffices) is followed by one-byte offsets 1 to
    // glyphs + 1, which makes each glyph one byte long.
    cff += std::string{'\x00', static_cast<char>(glyphs), '\x01'};
    for (unsigned g = 0; g <= glyphs; ++g) cff += static_cast<char>(1 + g);
    cff += std::string(glyphs, '\x0e');  // endchar
    return cff;
}

TEST(CffCharset, EachGlyphsCidInEveryCharsetFormat) {
    struct Case {
        const char* what;
        std::string charset;
        std::vector<std::uint32_t> cids;  // glyph 0 on
    } cases[] = {
        {"format 0: a CID each", std::string("\x00\x00\x05\x00\x09\x00\x07", 7), {0, 5, 9, 7}},
        {"format 1: ranges counted in a byte", std::string("\x01\x00\x64\x01\x01\x2c\x00", 7), {0, 100, 101, 300}},
        {"format 2: ranges counted in two bytes", std::string("\x02\x03\xe8\x00\x02", 5), {0, 1000, 1001, 1002}},
        {"a range longer than the glyphs left", std::string("\x02\x00\x0a\x00\x09", 5), {0, 10, 11, 12}},
        {"no charset: the glyphs in order", "", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each program has four glyphs, so glyph 4 is the first one past the end.
        const std::string program = cff_program(true, c.charset, 4);
        auto charset = CffCharset::read(program);
        ASSERT_TRUE(charset.has_value()) << charset.error();
        ASSERT_TRUE(charset->has_value());
        for (std::uint32_t glyph = 0; glyph < c.cids.size(); ++glyph) EXPECT_EQ((*charset)->cid(glyph), c.cids[glyph]);
        EXPECT_FALSE((*charset)->cid(4).has_value());
    }
}

TEST(CffCharset, NoneForAFontWithoutCidsAndAnErrorForBytesCutShort) {
    const std::string charset("\x00\x00\x05\x00\x09\x00\x07", 7);
    auto without_cids = CffCharset::read(cff_program(false, charset, 4));
    ASSERT_TRUE(without_cids.has_value());
    EXPECT_FALSE(without_cids->has_value());
    // A charset format above 2 makes read fail.
    EXPECT_FALSE(CffCharset::read(cff_program(true, std::string("\x03\x00\x05", 3), 4)).has_value());  // no format 3
    const std::string program = cff_program(true, charset, 4);
    ASSERT_TRUE(CffCharset::read(program).has_value());
    // Every prefix shorter than a good program is expected to fail, so no truncation is read as a
    // valid charset.
    for (std::size_t size = 0; size < program.size(); ++size)
        EXPECT_FALSE(CffCharset::read(program.substr(0, size)).has_value()) << size << " bytes";
}

TEST(CffCharset, TheInstalledCjkCollectionsCidsAreFreeTypes) {
    FontLookup lookup;
    // Looks up a face for a CJK ideograph; the assertions below require it to be CID-keyed.
    std::optional<InstalledFace> face = lookup.face_for(U'\u6C38', U"\u6C38");
    ASSERT_TRUE(face.has_value());
    hb_blob_t* file = hb_blob_create_from_file_or_fail(face->path.c_str());
    ASSERT_NE(file, nullptr);
    hb_face_t* program = hb_face_create(file, static_cast<unsigned>(face->index));
    hb_blob_t* table = hb_face_reference_table(program, HB_TAG('C', 'F', 'F', ' '));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    // A face without a CFF table gives no data, and reading the empty view then fails the
    // assertion that the charset is present.
    auto charset = CffCharset::read(std::string_view(data == nullptr ? "" : data, length));

    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, face->path.c_str(), face->index, &ft), 0);
    FT_Bool cid_keyed = 0;
    ASSERT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(ft, &cid_keyed), 0);
    ASSERT_TRUE(cid_keyed) << face->path;
    ASSERT_TRUE(charset.has_value() && charset->has_value());
    const CffCharset& cids = **charset;
    // Every 97th glyph is compared, which samples the whole range without checking each glyph.
    for (FT_Long glyph = 0; glyph < ft->num_glyphs; glyph += 97) {
        FT_UInt cid = 0;
        ASSERT_EQ(FT_Get_CID_From_Glyph_Index(ft, static_cast<FT_UInt>(glyph), &cid), 0);
        EXPECT_EQ(cids.cid(static_cast<std::uint32_t>(glyph)), cid) << "glyph " << glyph;
    }
    // Checks that one past FreeType's glyph count has no CID, so both sides agree on the count.
    EXPECT_FALSE(cids.cid(static_cast<std::uint32_t>(ft->num_glyphs)).has_value());
    // Releases in the reverse order of creation: the face before its library, the table before its
    // face, and the face before its blob.
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    hb_blob_destroy(table);
    hb_face_destroy(program);
    hb_blob_destroy(file);
}

}  // namespace
}  // namespace sheafmill
