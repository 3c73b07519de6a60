// Glyph names read as characters, by the glyph list and by their values.
#include "pdf_edit/fonts/glyph_list.hpp"

#include <gtest/gtest.h>

namespace sheafmill {
namespace {

TEST(GlyphNameText, ListedNamesValuesLigaturesAndSuffixes) {
    const struct {
        const char* name;
        std::u32string text;
    } cases[] = {
        {"A", U"A"},
        {"rcaron", U"\u0159"},
        {"Lcommaaccent", U"\u013B"},
        {"uogonek", U"\u0173"},
        {"afii10017", U"\u0410"},
        {"dalethatafpatah", U"\u05D3\u05B2"},  // a name of two characters
        {"uni0159", U"\u0159"},
        {"uni01590065", U"\u0159e"},
        {"u1F600", U"\U0001F600"},
        {"rcaron.sc", U"\u0159"},
        {"f_i", U"fi"},
        {"f_uni0159.alt", U"f\u0159"},
        {"uni015", U""},   // not groups of four digits
        {"uni00e9", U""},  // lower-case digits
        {"uniD800", U""},  // a surrogate
        {"u110000", U""},  // beyond the last character
        {"notaglyphname", U""},
        {".notdef", U""},
        {"", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(glyph_name_text(c.name), c.text) << c.name;
}

TEST(GlyphNameCharacter, OneCharacterOrNone) {
    EXPECT_EQ(glyph_name_character("ecaron"), U'\u011B');
    EXPECT_EQ(glyph_name_character("Euro"), U'\u20AC');
    EXPECT_EQ(glyph_name_character("f_i"), 0u);
    EXPECT_EQ(glyph_name_character("unknown"), 0u);
}

TEST(GlyphNameOf, TheNameNewFontsGiveACharacter) {
    EXPECT_EQ(glyph_name_of(U' '), "space");
    EXPECT_EQ(glyph_name_of(U'\u0159'), "rcaron");
    EXPECT_EQ(glyph_name_of(U'\u2022'), "bullet");
    EXPECT_EQ(glyph_name_of(U'\u4E00'), "");
}

}  // namespace
}  // namespace sheafmill
