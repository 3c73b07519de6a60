// The subset embedded for an installed font draws, for each code, the glyph
// that the code was given, read back from the written program by FreeType as
// a reader reads it.
#include "pdf_edit/fonts/embedded_subset.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <qpdf/Buffer.hh>

#include "pdf_edit/fonts/font_lookup.hpp"

namespace sheafmill {
namespace {

// A glyph's outline in font units: what a reader draws for it.
struct Outline {
    int points = -1, contours = -1;
    FT_BBox box{};

    bool operator==(const Outline& other) const {
        return points == other.points && contours == other.contours && box.xMin == other.box.xMin &&
               box.yMin == other.box.yMin && box.xMax == other.box.xMax && box.yMax == other.box.yMax;
    }
};

std::string stream_bytes(QPDFObjectHandle stream) {
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

Outline outline_of(FT_Face face, unsigned glyph) {
    Outline outline;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return outline;
    FT_Outline& drawn = face->glyph->outline;
    outline.points = drawn.n_points, outline.contours = drawn.n_contours;
    FT_Outline_Get_CBox(&drawn, &outline.box);
    return outline;
}

TEST(EmbeddedSubset, EveryCodeDrawsTheGlyphItWasGivenAskedForByCharacterOrByNumber) {
    struct Case {
        const char* what;
        std::u32string text;
        bool right_to_left;
        // The glyph of this character drawn for another text, as a joined
        // form or a ligature is: the subset must keep it by its number.
        char32_t by_number;
    } cases[] = {
        // The joined forms are none of the characters' own glyphs; the
        // letter standing alone is.
        {"Arabic letters, joined and alone, in a TrueType font", U"\u0628\u0628\u0628 \u0628", true, U'\u062C'},
        {"Han characters in a CID-keyed CFF collection", U"\u654F\u6377\u7684\u72D0\u72F8", false, U'\u6C38'},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontLookup lookup;
        std::optional<InstalledFace> face = lookup.face_for(c.text[0], c.text + c.by_number);
        ASSERT_TRUE(face.has_value());
        QPDF qpdf;
        qpdf.emptyPDF();
        auto subset = EmbeddedSubset::open(qpdf, *face);
        ASSERT_TRUE(subset.has_value()) << subset.error();
        EmbeddedSubset& font = **subset;

        std::map<std::uint16_t, std::uint32_t> given;  // code: glyph of the installed font
        auto give = [&](std::uint32_t glyph, const std::u32string& text) {
            std::optional<std::string> code = font.code(glyph, text);
            ASSERT_TRUE(code.has_value());
            given[static_cast<std::uint16_t>((static_cast<unsigned char>((*code)[0]) << 8) |
                                             static_cast<unsigned char>((*code)[1]))] = glyph;
        };
        const std::vector<ShapedGlyph> shaped = font.shaper().shape(c.text, c.right_to_left);
        const std::vector<GlyphText> texts = glyph_texts(shaped, c.text, c.right_to_left);
        for (std::size_t i = 0; i < shaped.size(); ++i) give(shaped[i].glyph, texts[i].text);
        give(font.shaper().nominal_glyph(c.by_number), U"-");
        ASSERT_TRUE(font.write().has_value());

        QPDFObjectHandle descendant = font.dictionary().getKey("/DescendantFonts").getArrayItem(0);
        QPDFObjectHandle descriptor = descendant.getKey("/FontDescriptor");
        QPDFObjectHandle file = descriptor.hasKey("/FontFile2") ? descriptor.getKey("/FontFile2")
                                                                : descriptor.getKey("/FontFile3");
        ASSERT_TRUE(file.isStream());
        const std::string program = stream_bytes(file);
        std::string gids;  // a TrueType subset's glyph for each code
        if (descendant.getKey("/CIDToGIDMap").isStream())
            gids = stream_bytes(descendant.getKey("/CIDToGIDMap"));

        FT_Face installed = nullptr, embedded = nullptr;
        ASSERT_EQ(FT_New_Face(library, face->path.c_str(), face->index, &installed), 0);
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                                     static_cast<FT_Long>(program.size()), 0, &embedded),
                  0);
        // "/" and six capitals that tell the subset, "+" and the font's name.
        const char* name = FT_Get_Postscript_Name(installed);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(font.dictionary().getKey("/BaseFont").getName().substr(8), name);
        int inked = 0;
        for (const auto& [code, glyph] : given) {
            // A bare CID-keyed CFF program takes the CID, the code, for its glyph.
            unsigned drawn = code;
            if (!gids.empty()) {
                ASSERT_LT(2u * code + 1, gids.size());
                drawn = (static_cast<unsigned char>(gids[2 * code]) << 8) | static_cast<unsigned char>(gids[2 * code + 1]);
            }
            const Outline expected = outline_of(installed, glyph);
            EXPECT_EQ(outline_of(embedded, drawn), expected) << "code " << code << ", glyph " << glyph;
            if (expected.points > 0) ++inked;
        }
        EXPECT_GE(inked, 4);
        FT_Done_Face(embedded);
        FT_Done_Face(installed);
    }
    FT_Done_FreeType(library);
}

}  // namespace
}  // namespace sheafmill
