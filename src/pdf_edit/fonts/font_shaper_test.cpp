// What the glyphs of shaped text stand for, and text shaped in an
// installed font.
#include "pdf_edit/fonts/font_shaper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "pdf_edit/fonts/font_lookup.hpp"

namespace sheafmill {
namespace {

TEST(GlyphTexts, EachGlyphOfAClusterTakesItsShareOfTheCharacters) {
    struct Case {
        const char* what;
        std::vector<ShapedGlyph> shaped;  // glyph and cluster
        const char32_t* text;
        bool right_to_left;
        std::vector<std::u32string> texts;
    } cases[] = {
        {"one glyph each", {{5, 0}, {6, 1}, {7, 2}}, U"abc", false, {U"a", U"b", U"c"}},
        {"a ligature", {{5, 0}, {7, 2}}, U"ffi", false, {U"ff", U"i"}},
        // A vowel sign drawn before its consonant: the two glyphs read as
        // the two characters in the order they are written.
        {"a reordered cluster", {{9, 0}, {8, 0}}, U"\u0928\u093F", false, {U"\u0928", U"\u093F"}},
        {"more glyphs than characters", {{4, 0}, {5, 0}, {6, 0}}, U"\u0E33", false, {U"\u0E33", U"", U""}},
        // Sara am drawn as a mark and a vowel that advances, the mark moved
        // before a tone mark: the characters go to the glyphs that advance
        // first, so that the mark left over stands where no reader looks
        // for text.
        {"a split vowel", {{4, 0, 0}, {5, 0, 450}}, U"\u0E33", false, {U"", U"\u0E33"}},
        {"a split vowel after a tone mark", {{3, 0, 600}, {4, 0, 0}, {6, 0, 0}, {5, 0, 450}}, U"\u0E19\u0E49\u0E33",
         false, {U"\u0E19", U"\u0E49", U"", U"\u0E33"}},
        // Right to left: the glyphs are laid out from the last character.
        {"right to left", {{3, 2}, {2, 1}, {1, 0}}, U"\u05D0\u05D1\u05D2", true, {U"\u05D2", U"\u05D1", U"\u05D0"}},
        {"a glyph the font lacks", {{5, 0}, {0, 1}, {7, 2}}, U"abc", false, {U"ab", U"", U"c"}},
        // A vowel sign laid back under its consonant: the consonant reads
        // as both; a mark that stands where it advances keeps its own.
        {"a mark laid back", {{5, 0, 600}, {6, 0, 0, -220}, {7, 2, 500}}, U"\u0915\u0942\u0930", false,
         {U"\u0915\u0942", U"", U"\u0930"}},
        {"a mark in place", {{5, 0, 600}, {6, 0, 0, 0}}, U"e\u0301", false, {U"e", U"\u0301"}},
        {"a mark laid back right to left", {{6, 0, 0, -220}, {5, 0, 600}}, U"\u05D1\u05B8", true, {U"\u05B8", U"\u05D1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<GlyphText> texts = glyph_texts(c.shaped, c.text, c.right_to_left);
        ASSERT_EQ(texts.size(), c.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, c.texts[i]) << i;
    }
}

TEST(FontShaper, ArabicLettersJoinAndAMissingFileIsAnError) {
    EXPECT_FALSE(FontShaper::from_file("/nonexistent/font.ttf", 0).has_value());
    EXPECT_FALSE(FontShaper::from_bytes("not a font").has_value());
    FontLookup lookup;
    std::optional<InstalledFace> face = lookup.face_for(U'\u0628', U"\u0628\u0628\u0628");
    if (!face) GTEST_SKIP() << "no installed font has Arabic letters";
    std::expected<FontShaper, std::string> shaper = FontShaper::from_file(face->path, face->index);
    ASSERT_TRUE(shaper.has_value()) << shaper.error();
    // The same letter three times: its final, middle and initial forms, laid
    // out from the right, so three different glyphs.
    std::vector<ShapedGlyph> glyphs = shaper->shape(U"\u0628\u0628\u0628", true);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NE(glyphs[0].glyph, glyphs[1].glyph);
    EXPECT_NE(glyphs[1].glyph, glyphs[2].glyph);
    EXPECT_EQ(glyphs[0].cluster, 2u);
    // No installed font has a glyph for a private character.
    EXPECT_FALSE(lookup.face_for(U'\U0010FFFD', U"\U0010FFFD").has_value());
}

// The box of a path's points, and its operators in order.
struct PathShape {
    double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
    std::string operators;
};

PathShape shape_of(const std::string& path) {
    PathShape shape;
    std::istringstream words(path);
    std::vector<double> numbers;
    for (std::string word; words >> word;) {
        if (std::isalpha(static_cast<unsigned char>(word[0]))) {
            for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
                shape.left = std::min(shape.left, numbers[i]), shape.right = std::max(shape.right, numbers[i]);
                shape.bottom = std::min(shape.bottom, numbers[i + 1]), shape.top = std::max(shape.top, numbers[i + 1]);
            }
            numbers.clear();
            shape.operators += word;
        } else {
            numbers.push_back(std::stod(word));
        }
    }
    return shape;
}

TEST(FontShaper, AGlyphsOutlineIsAPathInThousandthsOfTheFontSize) {
    FontLookup lookup;
    // A TrueType font draws quadratic curves, a CFF one cubic ones.
    for (const char32_t* text : {U"O", U"\u6C38"}) {
        std::optional<InstalledFace> face = lookup.face_for(text[0], text);
        ASSERT_TRUE(face.has_value());
        SCOPED_TRACE(face->path);
        std::expected<FontShaper, std::string> shaper = FontShaper::from_file(face->path, face->index);
        ASSERT_TRUE(shaper.has_value()) << shaper.error();
        const std::uint32_t glyph = shaper->nominal_glyph(text[0]);
        const PathShape shape = shape_of(shaper->outline(glyph));
        ASSERT_FALSE(shape.operators.empty());
        EXPECT_EQ(shape.operators.front(), 'm');
        EXPECT_EQ(shape.operators.back(), 'h');
        EXPECT_NE(shape.operators.find('c'), std::string::npos);
        // Inside the em, and at least as tall as half of it.
        EXPECT_GE(shape.left, -50);
        EXPECT_LE(shape.right, shaper->advance(glyph) + 50);
        EXPECT_GE(shape.bottom, -150);
        EXPECT_LE(shape.top, 1000);
        EXPECT_GT(shape.top - shape.bottom, 500);
        EXPECT_EQ(shaper->outline(shaper->nominal_glyph(U' ')), "");
    }
}

}  // namespace
}  // namespace sheafmill
