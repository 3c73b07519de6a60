// Covered pixels turned black in the image's own data, for the layouts and
// filters images come in, and the half-covered full-page images of a
// Flate and a JPEG page read back from the exported file.
#include "pdf_edit/redaction/redact_images.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/apply_edits.hpp"
#include "pdf_edit/redaction/jpeg_codec.hpp"
#include "pdf_edit/redaction/redact_geometry.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"
#include "pdf_edit/redaction/testing/scan_fixtures.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Builds an unfiltered image stream whose data are the raw samples, then copies each entry of the
// parsed dictionary onto the stream's own dictionary, so the layout under test comes only from the
// dict text.
QPDFObjectHandle image_stream(Fixture& f, const std::string& dict, const std::string& samples) {
    QPDFObjectHandle image = f.qpdf().newStream(samples);
    QPDFObjectHandle entries = f.parse(dict);
    for (const auto& [key, value] : entries.getDictAsMap()) image.getDict().replaceKey(key, value);
    return image;
}

// Drawn as 40 × 20 points at the origin: with 4 × 2 pixels, each pixel is
// 10 × 10 points, row 0 on top.
const Matrix drawn{40, 0, 0, 20, 0, 0};
// Covers x 0 to 20 over the full height, so it covers pixel columns 0 (x 0 to 10) and 1 (x 10 to
// 20) in both rows and leaves columns 2 and 3.
const PdfRect left_half{0, 0, 20, 20};

// One sample layout: a label for failure messages, the image dictionary, the raw samples, and the
// data the blacked-out copy must decode to.
struct LayoutCase {
    const char* what;
    std::string dict;
    std::string samples;
    std::string expected;
};

// In each case the left two of four columns are blacked out. With 8-bit gray, "abcd" is row 0 and
// "efgh" row 1, giving "\0\0cd\0\0gh". RGB takes 6 bytes per row, CMYK sets K to 255, and 16-bit
// clears 4 bytes. The 1-bit rows clear their top two bits (0xff to 0x3f). Under [1 0] a set bit is
// black (0x00 to 0xc0). The palette gives index 2, its darkest entry 101010.
TEST(BlackOutImage, CoveredPixelsTakeTheDarkestValueOfEveryLayout) {
    const LayoutCase cases[] = {
        {"8-bit gray", "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "abcdefgh",
         std::string("\0\0cd\0\0gh", 8)},
        {"8-bit RGB", "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>",
         "ABCDEFGHIJKLMNOPQRSTUVWX", std::string(6, '\0') + "GHIJKL" + std::string(6, '\0') + "STUVWX"},
        {"CMYK: full black ink", "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>",
         std::string(32, 'a'),
         std::string("\0\0\0\xff\0\0\0\xff", 8) + std::string(8, 'a') + std::string("\0\0\0\xff\0\0\0\xff", 8) +
             std::string(8, 'a')},
        {"16-bit gray", "<< /Width 4 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceGray >>",
         std::string(16, 'z'), std::string(4, '\0') + std::string(4, 'z') + std::string(4, '\0') + std::string(4, 'z')},
        {"1-bit gray, rows padded to a byte", "<< /Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
         "\xff\xff", "\x3f\x3f"},
        {"an inverting decode array", "<< /Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0] >>",
         std::string("\0\0", 2), "\xc0\xc0"},
        {"4-bit gray", "<< /Width 4 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray >>", "\xff\xff\xff\xff",
         std::string("\x00\xff\x00\xff", 4)},
        {"an indexed image takes its darkest entry",
         "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 <FFFFFF FF0000 101010 808080>] >>",
         std::string("\0\1\3\3\0\1\3\3", 8), std::string("\2\2\3\3\2\2\3\3", 8)},
        {"a stencil mask paints the covered pixels",
         "<< /Width 4 /Height 2 /ImageMask true >>", "\xff\xff", "\x3f\x3f"},
        {"an ICC profile by its number of components",
         "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased << /N 1 >>] >>", "abcdefgh",
         std::string("\0\0cd\0\0gh", 8)},
    };
    // Each case gets a fresh fixture, so objects made for one case never leak into the next.
    for (const LayoutCase& c : cases) {
        Fixture f;
        std::string dict = c.dict;
        // An ICC profile must be a stream.
        if (dict.find("/ICCBased") != std::string::npos) {
            QPDFObjectHandle profile = f.qpdf().newStream("");
            profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(1));
            dict = "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased " + profile.unparse() + "] >>";
        }
        QPDFObjectHandle image = image_stream(f, dict, c.samples);
        Result<std::optional<QPDFObjectHandle>> black =
            black_out_image(f.qpdf(), image, drawn, {left_half}, QPDFObjectHandle::newNull());
        ASSERT_TRUE(black) << c.what << ": " << black.error();
        ASSERT_TRUE(*black) << c.what;
        // The result must be a new object; the original stream stays for any other drawing of it.
        EXPECT_NE((*black)->getObjGen(), image.getObjGen()) << c.what;
        // The copy is stored with Flate even though the input had no filter at all.
        EXPECT_TRUE((*black)->getDict().getKey("/Filter").isNameAndEquals("/FlateDecode")) << c.what;
        EXPECT_EQ(testing::decoded(**black), c.expected) << c.what;
        EXPECT_EQ(testing::decoded(image), c.samples) << c.what << ": the original is untouched";
    }
}

// Each case runs over the same 4 × 2 gray image "abcdefgh" drawn with 10 × 10 point pixels. Row 0
// spans y 10 to 20 and row 1 spans y 0 to 10.
TEST(BlackOutImage, WhichPixelsTheRegionsCover) {
    struct CoverCase {
        const char* what;
        Matrix ctm;
        std::vector<PdfRect> regions;
        std::optional<std::string> expected;  // of the 4 × 2 gray samples "abcdefgh"; none: the image stays
        // Left empty unless a case needs a page; with none the page is taken as endless, so
        // nothing counts as off it.
        std::optional<PdfRect> shown_page = std::nullopt;
    };
    // A pixel of the bottom row from x 0 to 16 of the 10 x 10 point pixel
    // at x 10: 60 % of it.
    const CoverCase cases[] = {
        {"a pixel the region only touches stays", drawn, {{10, 10, 30, 30}}, std::string("a\0\0defgh", 8)},
        {"a sliver of four pixels leaves them all", drawn, {{19, 9.5, 21, 10.5}}, std::nullopt},
        {"a pixel more than half covered goes", drawn, {{0, 0, 16, 10}}, std::string("abcd\0\0gh", 8)},
        {"a pixel half covered stays", drawn, {{0, 0, 15, 10}}, std::string("abcd\0fgh", 8)},
        {"two regions together cover more than half", drawn, {{10, 0, 13, 10}, {13, 0, 20, 4}},
         std::string("abcde\0gh", 8)},
        {"a pixel wholly under two regions goes", drawn, {{10, 0, 15, 10}, {15, 0, 20, 10}},
         std::string("abcde\0gh", 8)},
        {"the part of a pixel off the page counts as covered", drawn, {{30, 10, 33, 20}}, std::string("abc\0efgh", 8),
         PdfRect{0, 0, 35, 30}},
        {"without a page the same pixel stays", drawn, {{30, 10, 33, 20}}, std::nullopt},
        {"drawn turned a quarter", Matrix{0, 20, -40, 0, 40, 0}, {{25, 0, 40, 10}}, std::string("abcd\0\0gh", 8)},
        {"drawn upside down", Matrix{40, 0, 0, -20, 0, 20}, {{0, 0, 10, 10}}, std::string("\0bcdefgh", 8)},
        // The pixel at the origin drawn slanted is the parallelogram (0, 0),
        // (10, 0), (15, 10), (5, 10): the region covers 75 % of it, its
        // right neighbour 4 %.
        {"drawn slanted, by the pixel's own area", Matrix{40, 0, 20, 20, 0, 0}, {{4, 0, 12, 10}},
         std::string("abcd\0fgh", 8)},
    };
    for (const CoverCase& c : cases) {
        Fixture f;
        QPDFObjectHandle image =
            image_stream(f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "abcdefgh");
        Result<std::optional<QPDFObjectHandle>> black =
            black_out_image(f.qpdf(), image, c.ctm, c.regions, QPDFObjectHandle::newNull(), c.shown_page);
        ASSERT_TRUE(black) << c.what;
        // Whether a copy was made is checked before its data, since an expected "none" means the
        // image is left as it is.
        ASSERT_EQ(black->has_value(), c.expected.has_value()) << c.what;
        if (c.expected) EXPECT_EQ(testing::decoded(**black), *c.expected) << c.what;
    }
}

// One region starts at the image's right edge (x 40) and the other at its top edge (y 20), so each
// only touches it and no copy is made.
TEST(BlackOutImage, AnImageNoRegionMeetsStays) {
    Fixture f;
    QPDFObjectHandle image =
        image_stream(f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "abcdefgh");
    Result<std::optional<QPDFObjectHandle>> black =
        black_out_image(f.qpdf(), image, drawn, {{40, 0, 60, 20}, {0, 20, 40, 30}}, QPDFObjectHandle::newNull());
    ASSERT_TRUE(black);
    EXPECT_FALSE(*black);
}

// The soft mask is 2 × 1, so each of its pixels spans 20 × 20 points. It is blacked out at its own
// resolution, apart from the image's.
TEST(BlackOutImage, MasksBecomeOpaqueWhereCovered) {
    Fixture f;
    QPDFObjectHandle soft =
        image_stream(f, "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", std::string("\0\0", 2));
    QPDFObjectHandle stencil = image_stream(f, "<< /Width 4 /Height 2 /ImageMask true >>", "\xff\xff");
    QPDFObjectHandle image = image_stream(
        f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask " + soft.unparse() + " >>",
        "abcdefgh");
    QPDFObjectHandle masked = image_stream(
        f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask " + stencil.unparse() + " >>",
        "abcdefgh");

    Result<std::optional<QPDFObjectHandle>> black =
        black_out_image(f.qpdf(), image, drawn, {left_half}, QPDFObjectHandle::newNull());
    ASSERT_TRUE(black && *black);
    QPDFObjectHandle new_soft = (**black).getDict().getKey("/SMask");
    EXPECT_NE(new_soft.getObjGen(), soft.getObjGen());
    // left_half covers the whole left mask pixel, so it becomes 0xff, opaque, and the right one
    // keeps 0.
    EXPECT_EQ(testing::decoded(new_soft), std::string("\xff\0", 2));
    EXPECT_EQ(testing::decoded(soft), std::string("\0\0", 2));

    black = black_out_image(f.qpdf(), masked, drawn, {left_half}, QPDFObjectHandle::newNull());
    ASSERT_TRUE(black && *black);
    // The stencil /Mask is treated like a stencil image: its covered bits are cleared, 0xff
    // becoming 0x3f in each row.
    EXPECT_EQ(testing::decoded((**black).getDict().getKey("/Mask")), "\x3f\x3f");
}

// /CS0 is only a name, so its palette must come from the resources. Entry 0 is FF and entry 1 is
// 00, so the darker index 1 replaces the covered samples.
TEST(BlackOutImage, NamedColourSpacesComeFromTheResources) {
    Fixture f;
    QPDFObjectHandle resources = f.parse("<< /ColorSpace << /CS0 [/Indexed /DeviceGray 1 <FF00>] >> >>");
    QPDFObjectHandle image = image_stream(f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /CS0 >>",
                                          std::string(8, '\0'));
    Result<std::optional<QPDFObjectHandle>> black = black_out_image(f.qpdf(), image, drawn, {left_half}, resources);
    ASSERT_TRUE(black && *black);
    EXPECT_EQ(testing::decoded(**black), std::string("\1\1\0\0\1\1\0\0", 8));
}

// "xx" is not valid data for any of these decoders. Each message must begin with the shared prefix
// followed by the decoder's own word. The last case fails because an image filter is not last in
// the chain.
TEST(BlackOutImage, DataNoDecoderCanReadFailsWithTheDecodersWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"/CCITTFaxDecode", "CCITT fax data cannot be decoded: "},
        {"/JBIG2Decode", "JBIG2 data cannot be decoded: "},
        {"/JPXDecode", "JPEG 2000 data cannot be decoded: "},
        {"/DCTDecode", "JPEG data cannot be decoded: "},
        {"[/DCTDecode /FlateDecode]", "an image filter is followed by another"},
    };
    for (const auto& [filter, message] : cases) {
        Fixture f;
        QPDFObjectHandle image = image_stream(
            f, std::string("<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter ") + filter + " >>",
            "xx");
        Result<std::optional<QPDFObjectHandle>> black =
            black_out_image(f.qpdf(), image, drawn, {left_half}, QPDFObjectHandle::newNull());
        ASSERT_FALSE(black) << filter;
        EXPECT_TRUE(black.error().starts_with(std::string("an image under a region cannot be decoded: ") + message))
            << black.error();
    }
}

// The palette holds tints 00, FF and 80 of a spot colour whose function maps tint 1 to full black
// ink. The fullest tint, FF at index 1, becomes the covered samples' value.
TEST(BlackOutImage, ThePaletteOfTintsGivesItsFullestInk) {
    Fixture f;
    QPDFObjectHandle tint = f.qpdf().makeIndirectObject(f.parse("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"));
    QPDFObjectHandle image = image_stream(
        f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed [/Separation /Spot /DeviceCMYK " +
               tint.unparse() + "] 2 <00 FF 80>] >>",
        std::string(8, '\0'));
    Result<std::optional<QPDFObjectHandle>> black =
        black_out_image(f.qpdf(), image, drawn, {left_half}, QPDFObjectHandle::newNull());
    ASSERT_TRUE(black && *black);
    EXPECT_EQ(testing::decoded(**black), std::string("\1\1\0\0\1\1\0\0", 8));
}

// The rewritten header lists its keys in sorted order (BPC, CS, H, W) and replaces the filter with
// [/AHx /Fl], ending "ID" with a newline. The test then rebuilds a stream with the full filter
// names to decode what follows.
TEST(BlackOutInlineImage, WritesTheCoveredPixelsBlackAsHexadecimalFlate) {
    Fixture f;
    Result<std::optional<std::string>> black = black_out_inline_image(
        "BI /W 4 /H 2 /BPC 8 /CS /G /F /AHx ID 6162636465666768>", drawn, {left_half}, f.qpdf(),
        QPDFObjectHandle::newNull());
    ASSERT_TRUE(black) << black.error();
    ASSERT_TRUE(*black);
    const std::string& text = **black;
    const std::string head = "BI /BPC 8 /CS /G /H 2 /W 4 /F [/AHx /Fl] ID\n";
    ASSERT_TRUE(text.starts_with(head)) << text;
    // The hexadecimal text after the header is used as stream data, so decoding goes through both
    // ASCIIHex and Flate.
    QPDFObjectHandle stream = f.qpdf().newStream(text.substr(head.size()));
    stream.getDict().replaceKey("/Filter", f.parse("[/ASCIIHexDecode /FlateDecode]"));
    EXPECT_EQ(testing::decoded(stream), std::string("\0\0cd\0\0gh", 8));

    // A fax image with its parameters, decoded though the object model
    // cannot: 8 × 2 white pixels of 10 points each.
    black = black_out_inline_image("BI /W 8 /H 2 /BPC 1 /CS /G /F /CCF /DP << /K -1 /Columns 8 >> ID " +
                                       testing::fax_data(std::string(2, '\0'), 8, 2, -1),
                                   Matrix{80, 0, 0, 20, 0, 0}, {left_half}, f.qpdf(), QPDFObjectHandle::newNull());
    ASSERT_TRUE(black) << black.error();
    ASSERT_TRUE(*black);
    const std::string fax_head = "BI /BPC 1 /CS /G /H 2 /W 8 /F [/AHx /Fl] ID\n";
    ASSERT_TRUE((*black)->starts_with(fax_head)) << **black;
    stream = f.qpdf().newStream((*black)->substr(fax_head.size()));
    stream.getDict().replaceKey("/Filter", f.parse("[/ASCIIHexDecode /FlateDecode]"));
    EXPECT_EQ(testing::decoded(stream), "\x3f\x3f");  // the two pixels under the region black

    // The region lies 10 points beyond both the image's right and top edges, so no text is
    // returned and the content keeps its original inline image.
    Result<std::optional<std::string>> outside = black_out_inline_image(
        "BI /W 4 /H 2 /BPC 8 /CS /G ID abcdefgh", drawn, {{50, 50, 60, 60}}, f.qpdf(), QPDFObjectHandle::newNull());
    ASSERT_TRUE(outside);
    EXPECT_FALSE(*outside);
}

// The soft mask is 8 × 4, twice the image's resolution, so each of its pixels spans 5 × 5 points
// and its left half is four bytes per row.
TEST(BlackedOutImages, DrawingsWithTheSameCoveredPixelsShareOneCopy) {
    Fixture f;
    QPDFObjectHandle soft = image_stream(f, "<< /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
                                         std::string(32, '\x40'));
    QPDFObjectHandle image = image_stream(
        f, "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask " + soft.unparse() + " >>",
        "abcdefgh");
    BlackedOutImages images;
    auto copy = [&](const Matrix& ctm, const PdfRect& region) {
        Result<std::optional<QPDFObjectHandle>> black =
            images.black_out(f.qpdf(), image, ctm, {region}, QPDFObjectHandle::newNull());
        EXPECT_TRUE(black && *black);
        // A failed call yields a null handle, so the later object comparisons and decodes still
        // run and report.
        return black && *black ? **black : QPDFObjectHandle::newNull();
    };
    // Its left half covered where it is drawn at the origin, and 100 points
    // to the right; then its right half, then its left half again.
    QPDFObjectHandle left = copy(drawn, left_half);
    // The image and the region both move 100 points right, so the same pixels are covered and the
    // earlier copy is reused.
    QPDFObjectHandle moved = copy(Matrix{40, 0, 0, 20, 100, 0}, {100, 0, 120, 20});
    QPDFObjectHandle right = copy(drawn, {20, 0, 40, 20});
    // Covering the left half again after a different covering still finds the first copy, so later
    // calls do not evict earlier ones.
    QPDFObjectHandle again = copy(drawn, left_half);
    EXPECT_EQ(moved.getObjGen(), left.getObjGen());
    EXPECT_EQ(again.getObjGen(), left.getObjGen());
    EXPECT_NE(right.getObjGen(), left.getObjGen());

    // Each copy has its own pixels black: the decoded image kept for the
    // later drawings is not changed by the earlier ones.
    EXPECT_EQ(testing::decoded(left), std::string("\0\0cd\0\0gh", 8));
    EXPECT_EQ(testing::decoded(right), std::string("ab\0\0ef\0\0", 8));
    EXPECT_EQ(testing::decoded(left.getDict().getKey("/SMask")),
              std::string(4, '\xff') + std::string(4, '\x40') + std::string(4, '\xff') + std::string(4, '\x40') +
                  std::string(4, '\xff') + std::string(4, '\x40') + std::string(4, '\xff') + std::string(4, '\x40'));
    EXPECT_EQ(testing::decoded(right.getDict().getKey("/SMask")),
              std::string(4, '\x40') + std::string(4, '\xff') + std::string(4, '\x40') + std::string(4, '\xff') +
                  std::string(4, '\x40') + std::string(4, '\xff') + std::string(4, '\x40') + std::string(4, '\xff'));
    EXPECT_EQ(testing::decoded(image), "abcdefgh");
}

// ---- full-page images, half covered, through the export -------------------

constexpr int columns = 64;
// At 612 points across, each column is 9.5625 points wide, so the half-page edge at 306 falls
// exactly after column 31.
constexpr int rows = 48;

// RGB samples stay within 60–186, 40–181 and 90–200 for x < 64 and y < 48. Every value is well
// above 0, so no sample of the original is black and none wraps past 255.
std::string gradient() {
    std::string samples;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            samples += static_cast<char>(60 + 2 * x);
            samples += static_cast<char>(40 + 3 * y);
            samples += static_cast<char>(200 - x - y);
        }
    }
    return samples;
}

// Two pages drawing the same full-page image; the left half of page 1 is
// covered. Gives the decoded image of each page after the export.
std::pair<std::string, std::string> export_half_covered(QPDFObjectHandle (*make_image)(Fixture&), bool& jpeg) {
    // Both pages draw one shared image object, so the redaction on the first page must give it a
    // copy and leave the second page's image intact.
    Fixture f;
    QPDFObjectHandle image = make_image(f);
    std::vector<QPDFObjectHandle> pages;
    for (int i = 0; i < 2; ++i) {
        QPDFObjectHandle page = f.page("x");
        page.replaceKey("/Resources", f.parse("<< /XObject << /Im0 " + image.unparse() + " >> >>"));
        // The content draws the unit image square scaled to 612 × 792 points, so the image fills
        // the page.
        page.getKey("/Contents").replaceStreamData("q 612 0 0 792 0 0 cm /Im0 Do Q", QPDFObjectHandle::newNull(),
                                                   QPDFObjectHandle::newNull());
        pages.push_back(page);
    }
    f.set_pages(pages);
    testing::TempDir dir;
    const std::filesystem::path output = dir.path() / "out.pdf";
    PdfEdits edits;
    // This redaction covers the left half of the first page, which the caller reads back as the
    // first of the two results.
    edits.redactions.push_back({1, 0, 0, 0.5, 1});
    Result<PdfDocument> document = parse_pdf(testing::share(f.bytes()));
    EXPECT_TRUE(document);
    // The parsed document is moved into apply_edits, which writes the edited file to the output
    // path.
    Status exported = apply_edits(std::move(*document), edits, output.string());
    EXPECT_TRUE(exported) << exported.error();
    const std::string written = testing::read_file(output);
    // The written file must pass qpdf's structural check before its images are looked at.
    EXPECT_TRUE(testing::qpdf_check_clean(written));

    testing::Reparsed reparsed = testing::reparse(written);
    std::vector<std::string> drawn;
    for (QPDFObjectHandle page : reparsed.pages()) {
        QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
        EXPECT_EQ(xobjects.getKeys().size(), 1u);  // the page draws one image, and holds no other
        QPDFObjectHandle only = xobjects.getKey(*xobjects.getKeys().begin());
        // jpeg is assigned on each page in turn, so the last page read decides its final value.
        jpeg = only.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode");
        drawn.push_back(testing::decoded(only));
    }
    // at throws if the reparsed file has fewer than two pages, failing the test instead of reading
    // past the end.
    return {drawn.at(0), drawn.at(1)};
}

QPDFObjectHandle flate_image(Fixture& f) {
    return image_stream(f, "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace "
                           "/DeviceRGB >>",
                        gradient());
}

// Encodes the gradient as a three-component JPEG and stores it with DCTDecode, then adds the image
// dictionary entries.
QPDFObjectHandle jpeg_image(Fixture& f) {
    QPDFObjectHandle image = f.qpdf().newStream();
    image.replaceStreamData(*encode_jpeg(gradient(), columns, rows, 3), QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle entries = f.parse(
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>");
    for (const auto& [key, value] : entries.getDictAsMap()) image.getDict().replaceKey(key, value);
    return image;
}

// Returns sample c of pixel (x, y) in 3-byte RGB rows of 64 pixels. For example, x 1, y 2, c 2 is
// byte (2 × 64 + 1) × 3 + 2 = 389.
std::uint8_t at(const std::string& samples, int x, int y, int c) {
    return static_cast<std::uint8_t>(samples[(static_cast<std::size_t>(y) * columns + x) * 3 + c]);
}

TEST(BlackOutImage, HalfOfAFullPageFlateImageIsBlackTheOtherHalfExact) {
    bool jpeg = true;
    auto [covered, other] = export_half_covered(flate_image, jpeg);
    EXPECT_FALSE(jpeg);
    const std::string original = gradient();
    ASSERT_EQ(covered.size(), original.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Columns 0 to 31 lie wholly left of the 306-point edge and must be exactly 0.
                // Columns 32 to 63 lie wholly right of it and must match the gradient byte for
                // byte, since Flate is lossless.
                ASSERT_EQ(at(covered, x, y, c), x < columns / 2 ? 0 : at(original, x, y, c)) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(other, original);  // the second page keeps the image it had
}

TEST(BlackOutImage, HalfOfAFullPageJpegIsBlackTheOtherHalfAsBefore) {
    bool jpeg = false;
    auto [covered, other] = export_half_covered(jpeg_image, jpeg);
    EXPECT_TRUE(jpeg);
    Fixture f;
    // The comparison baseline is the JPEG as decoded, not gradient(), because JPEG coding does not
    // give the exact samples back.
    const std::string original = testing::decoded(jpeg_image(f));  // as a reader decodes it
    ASSERT_EQ(covered.size(), original.size());
    EXPECT_EQ(other, original);
    int darkest_covered = 0, worst_kept = 0;
    double kept_difference = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (x < columns / 2) {
                    darkest_covered = std::max<int>(darkest_covered, at(covered, x, y, c));
                } else {
                    const int d = std::abs(at(covered, x, y, c) - at(original, x, y, c));
                    worst_kept = std::max(worst_kept, d);
                    kept_difference += d;
                }
            }
        }
    }
    // The covered half is stored again as JPEG, so near-black values up to 4 are allowed instead
    // of exact zeros.
    EXPECT_LE(darkest_covered, 4);
    EXPECT_LE(worst_kept, 16);
    // The mean difference runs over the 48 × 32 × 3 = 4608 samples of the kept half, and the limit
    // allows small shifts from JPEG coding.
    EXPECT_LE(kept_difference / (rows * columns / 2 * 3), 2.0);
}

}  // namespace
}  // namespace sheafmill
