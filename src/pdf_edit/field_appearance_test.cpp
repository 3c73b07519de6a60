// Appearances of filled fields: the font's codes and widths, and what the
// drawing of a widget holds for its rotation, flags and font.
#include "pdf_edit/field_appearance.hpp"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/appearance_font.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

std::u32string u(const char32_t* text) { return text; }

TEST(AppearanceFont, CodesAndWidthsOfTheFontsEncoding) {
    Fixture f;
    struct Case {
        const char* font;
        const char32_t* text;
        std::string codes;
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", U"Caf\u00e9 \u2013 \u20ac",
         "Caf\xE9 \x96 \x80"},
        // The differences that make PDFDocEncoding of the built-in encoding.
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [128 /bullet 160 /Euro 233 /eacute] >> >>",
         U"\u00e9\u20ac\u2022", "\xE9\xA0\x80"},
        {"<< /Subtype /TrueType /BaseFont /Arial /Encoding /PDFDocEncoding >>", U"\u20ac\u2022", "\xA0\x80"},
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>", U"\u00e9", "\x8E"},
        // Not in the encoding: left out (StandardEncoding has no é).
        {"<< /Subtype /Type1 /BaseFont /Helvetica >>", U"\u00e9\u0416a", "a"},
        // Letters beyond Windows Latin, named through the glyph list.
        {"<< /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /BaseEncoding /WinAnsiEncoding /Differences "
         "[128 /rcaron /ecaron /ccaron /uni0161] >> >>",
         U"\u0159\u011b\u010d\u0161", "\x80\x81\x82\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        QPDFObjectHandle font = f.parse(c.font);
        ASSERT_TRUE(AppearanceFont::usable(font));
        EXPECT_EQ(AppearanceFont(font).encode(u(c.text)), c.codes);
    }
    // The standard font has those letters, so the font shows them itself.
    AppearanceFont czech(f.parse("<< /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [128 "
                                 "/rcaron /uring] >> >>"));
    EXPECT_TRUE(czech.shows(U"\u0159\u016f"));
    EXPECT_DOUBLE_EQ(czech.width("\x80\x81"), 0.389 + 0.611);
    // Widths: the standard font's, else the font's own Widths.
    AppearanceFont helvetica(f.parse("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    EXPECT_DOUBLE_EQ(helvetica.width("Wi"), 0.944 + 0.222);
    AppearanceFont own(f.parse("<< /Subtype /TrueType /BaseFont /Own /FirstChar 65 /Widths [300 400] "
                               "/FontDescriptor << /Ascent 800 /Descent -200 /MissingWidth 250 >> >>"));
    EXPECT_DOUBLE_EQ(own.width("ABC"), 0.3 + 0.4 + 0.25);
    EXPECT_DOUBLE_EQ(own.ascent(), 0.8);
    EXPECT_DOUBLE_EQ(own.descent(), -0.2);
    EXPECT_FALSE(AppearanceFont::usable(f.parse("<< /Subtype /Type0 /BaseFont /Any >>")));
}

// The normal appearance's content and dictionary after drawing one widget.
struct Drawn {
    std::string content;
    QPDFObjectHandle dictionary;
};

Drawn draw(Fixture& f, const std::string& field_entries, const std::string& form = "") {
    QPDFObjectHandle font = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle dictionary = f.parse(form.empty() ? "<< /DA (/Helv 10 Tf 0 g) >>" : form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/Helv", font}}));
    dictionary.replaceKey("/DR", resources);
    QPDFObjectHandle widget = f.qpdf().makeIndirectObject(
        f.parse("<< /Type /Annot /Subtype /Widget /Rect [100 100 300 130] " + field_entries + " >>"));
    FieldAppearances(f.qpdf(), dictionary).draw(widget, widget);
    QPDFObjectHandle normal = widget.getKey("/AP").getKey("/N");
    std::shared_ptr<Buffer> data = normal.getRawStreamData();
    return {std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), normal.getDict()};
}

TEST(FieldAppearances, TheDrawingFollowsTheFieldsFlagsRotationAndFont) {
    Fixture f;
    Drawn plain = draw(f, "/FT /Tx /V (a\\(b\\)c)");
    EXPECT_NE(plain.content.find("/Helv 10 Tf"), std::string::npos) << plain.content;
    EXPECT_NE(plain.content.find("[(a\\(b\\)c)] TJ"), std::string::npos) << plain.content;
    EXPECT_EQ(plain.dictionary.getKey("/BBox").unparse(), "[ 0 0 200 30 ]");
    EXPECT_FALSE(plain.dictionary.hasKey("/Matrix"));
    EXPECT_EQ(plain.dictionary.getKey("/Resources").getKey("/Font").getKey("/Helv").getKey("/BaseFont").getName(),
              "/Helvetica");

    // Turned a quarter: the box is as tall as the widget is wide.
    Drawn turned = draw(f, "/FT /Tx /V (x) /MK << /R 90 /BG [1 1 0] /BC [1 0 0] >>");
    EXPECT_EQ(turned.dictionary.getKey("/BBox").unparse(), "[ 0 0 30 200 ]");
    EXPECT_EQ(turned.dictionary.getKey("/Matrix").unparse(), "[ 0 1 -1 0 0 0 ]");
    EXPECT_NE(turned.content.find("1 1 0 rg\n0 0 30 200 re f"), std::string::npos) << turned.content;
    EXPECT_NE(turned.content.find("1 0 0 RG"), std::string::npos) << turned.content;

    // A password shows stars; MaxLen cuts the text.
    EXPECT_NE(draw(f, "/FT /Tx /Ff 8192 /V (secret)").content.find("[(******)] TJ"), std::string::npos);
    EXPECT_NE(draw(f, "/FT /Tx /MaxLen 3 /V (abcdef)").content.find("[(abc)] TJ"), std::string::npos);

    // A font the form's resources lack, or one of two-byte codes: Helvetica.
    Drawn missing = draw(f, "/FT /Tx /V (x) /DA (/Nope 0 Tf 0 0 1 rg)");
    EXPECT_NE(missing.content.find("/Helv "), std::string::npos) << missing.content;
    EXPECT_NE(missing.content.find("0 0 1 rg"), std::string::npos) << missing.content;
    EXPECT_EQ(missing.dictionary.getKey("/Resources").getKey("/Font").getKey("/Helv").getKey("/Encoding").getName(),
              "/WinAnsiEncoding");

    // A combo box shows its chosen option's text.
    Drawn combo = draw(f, "/FT /Ch /Ff 131072 /Opt [[(1) (One)] [(2) (Two)]] /V (2)");
    EXPECT_NE(combo.content.find("[(Two)] TJ"), std::string::npos) << combo.content;
}

}  // namespace
}  // namespace sheafmill
