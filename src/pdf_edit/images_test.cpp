// Images: decoding, the image objects, the operators drawn and the pixels.
#include "pdf_edit/images.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/base64.hpp"
#include "pdf_edit/testing/edit_test_support.hpp"

namespace sheafmill {
namespace {

using testing::Fixture;

// Concatenates the pixel's bytes the given number of times to build raw samples.
std::string repeat(std::initializer_list<int> pixel, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        for (int byte : pixel) out += static_cast<char>(byte);
    }
    return out;
}

// A side × side PNG of colour type 2 (RGB) at 8 bits, every pixel pure red.
std::string red_png(std::uint32_t side = 4) { return testing::png_file(side, side, 2, 8, repeat({255, 0, 0}, side * side)); }

// An edit on page 1, with the file base64-encoded the way it arrives in an edit.
ImageEdit image(std::string file, std::string mime, double x, double y, double w, double h) {
    ImageEdit e;
    e.pageNumber = 1;
    e.x = x, e.y = y, e.w = w, e.h = h;
    e.mime = std::move(mime);
    e.dataBase64 = base64_encode(file);
    return e;
}

struct OnePage {
    Fixture f;
    QPDFObjectHandle page;
    OnePage() : page(f.page("page")) { f.set_pages({page}); }
    Status place(const std::vector<ImageEdit>& images) { return place_images(f.qpdf(), images); }
    // The page's own XObject resources, where add_image_resource enters the image.
    QPDFObjectHandle xobject(const std::string& name) { return page.getKey("/Resources").getKey("/XObject").getKey(name); }
};

TEST(PlaceImages, WorkedExampleAndTheImageObject) {
    OnePage p;
    ASSERT_TRUE(p.place({image(red_png(), "image/png", 0.25, 0.25, 0.5, 0.25)}));
    EXPECT_EQ(testing::last_content(p.page), "\nq\n306 0 0 198 153 396 cm\n/SmIm Do\nQ");
    QPDFObjectHandle im = p.xobject("/SmIm");
    ASSERT_TRUE(im.isStream());
    QPDFObjectHandle d = im.getDict();
    EXPECT_EQ(d.getKey("/Type").getName(), "/XObject");
    EXPECT_EQ(d.getKey("/Subtype").getName(), "/Image");
    EXPECT_EQ(d.getKey("/Width").getIntValue(), 4);
    EXPECT_EQ(d.getKey("/Height").getIntValue(), 4);
    EXPECT_EQ(d.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(d.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(d.getKey("/Filter").getName(), "/FlateDecode");
    // Decoded through FlateDecode, the data is exactly the 16 red pixels, with no alpha or padding
    // added.
    auto data = im.getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), repeat({255, 0, 0}, 16));
}

TEST(PlaceImages, RectanglesNamesAndSkips) {
    OnePage p;
    std::vector<ImageEdit> images = {
        image(red_png(), "image/png", 0.8, 0, 0.4, 0.5),        // squeezed into the right fifth
        image(red_png(), " IMAGE/PNG ", 0, 0, 0.0001, 0.5),     // narrower than half a unit
        image(red_png(), "image/png", 0, 0, 0, 0.5),            // skipped: no width
        image(red_png(), "image/png", 0, 0, 0.5, -1),           // skipped: no height
    };
    // Page 2 does not exist in this one-page document.
    images.push_back(image(red_png(), "image/png", 0, 0, 1, 1));
    images.back().pageNumber = 2;  // skipped: no such page
    ASSERT_TRUE(p.place(images));
    QPDFObjectHandle contents = p.page.getKey("/Contents");
    // Skipped edits add no stream, so the original content plus two new streams makes three.
    ASSERT_EQ(contents.getArrayNItems(), 3);
    auto stream_text = [&](int i) {
        auto data = contents.getArrayItem(i).getStreamData(qpdf_dl_all);
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    };
    // The first rectangle runs from 0.8 to 1.2 of the width and is cut at the edge: 0.2 × 612 =
    // 122.4 wide from 489.6, and 0.5 × 792 = 396 high starting at y 396.
    EXPECT_EQ(stream_text(1), "\nq\n122.4 0 0 396 489.6 396 cm\n/SmIm Do\nQ");
    // 0.0001 × 612 is about 0.06 and is floored to 0.5; the MIME type with spaces and capitals
    // still counts as PNG, and the name SmIm2 avoids the one already taken.
    EXPECT_EQ(stream_text(2), "\nq\n0.5 0 0 396 0 396 cm\n/SmIm2 Do\nQ");
}

TEST(PlaceImages, ErrorsNameTheImageByItsPlaceInTheList) {
    const std::string png = red_png();
    // Colour type 3 with a palette, which libpng decodes and png_to_rgb8 refuses.
    std::string palette_png = testing::png_file(2, 2, 3, 8, std::string(4, '\0'), repeat({1, 2, 3}, 1));
    ImageEdit skipped = image(png, "image/png", 0, 0, 0, 1);
    ImageEdit broken = image(png, "image/png", 0, 0, 1, 1);
    // A newline inside the base64 is not trimmed, so decoding fails at offset 8.
    broken.dataBase64.insert(8, "\n");
    ImageEdit padded = image(png, "image/png", 0, 0, 1, 1);
    // Whitespace around the base64 is trimmed, so this edit succeeds and the failure comes from
    // the next one.
    padded.dataBase64 = " \n" + padded.dataBase64 + "\t ";
    ImageEdit gif = image("GIF89a\x01\x00\x01\x00", "image/gif", 0, 0, 1, 1);
    ImageEdit png_as_jpeg = image(png, "image/jpeg", 0, 0, 1, 1);
    // The bytes start like a JPEG, so they override the gif type, but the data ends before any
    // frame size.
    ImageEdit cut_jpeg = image("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", "image/gif", 0, 0, 1, 1);
    ImageEdit palette = image(palette_png, "image/png", 0, 0, 1, 1);
    ImageEdit truncated = image(png.substr(0, 20), "image/png", 0, 0, 1, 1);
    // The header is intact but the image data is cut short, so the failure comes after decoding
    // began.
    ImageEdit no_pixels = image(png.substr(0, png.size() - 30), "image/png", 0, 0, 1, 1);

    struct Case {
        std::vector<ImageEdit> images;
        // Matched as a prefix, since libpng's own message follows for the PNG failures.
        std::string error;
    } cases[] = {
        {{broken}, "image 0: base64 decode: Invalid symbol 10, offset 8."},
        {{skipped, broken}, "image 1: base64 decode: Invalid symbol 10, offset 8."},
        {{gif}, "image 0: Only PNG and JPEG images are supported"},
        {{png_as_jpeg}, "image 0: Not a JPEG file"},
        {{cut_jpeg}, "image 0: Could not read JPEG dimensions"},
        {{palette}, "image 0: Unsupported PNG color type Indexed; use RGB or RGBA"},
        {{padded, truncated}, "image 1: PNG read_info: "},
        {{no_pixels}, "image 0: PNG decode: "},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, so each list starts from an untouched page.
        OnePage p;
        Status placed = p.place(c.images);
        ASSERT_FALSE(placed) << c.error;
        EXPECT_TRUE(placed.error().starts_with(c.error)) << placed.error();
    }
}

// Checks all 65,536 grey/alpha pairs against integer rounding to nearest; the float formula in
// composite_on_white must agree on every one.
TEST(PngToRgb8, CompositesOntoWhiteAsTheIntegerFormulaRounds) {
    for (int v = 0; v <= 255; ++v) {
        for (int a = 0; a <= 255; ++a) {
            std::string samples{static_cast<char>(v), static_cast<char>(a)};
            Result<std::string> rgb = png_to_rgb8(samples, PngColorType::gray_alpha);
            ASSERT_TRUE(rgb);
            const int expected = (2 * (v * a + 255 * (255 - a)) + 255) / 510;  // nearest to (v·a + 255·(255 − a)) / 255
            ASSERT_EQ(static_cast<unsigned char>((*rgb)[0]), expected) << v << " " << a;
        }
    }
    // Red at alpha 128 keeps 255 and lifts the zero channels to 127; alpha 0 turns any colour
    // white.
    EXPECT_EQ(png_to_rgb8(std::string("\xFF\x00\x00\x80", 4), PngColorType::rgba).value_or(""), "\xFF\x7F\x7F");
    EXPECT_EQ(png_to_rgb8(std::string("\x10\x20\x30\x00", 4), PngColorType::rgba).value_or(""), "\xFF\xFF\xFF");
    // Each grey byte is repeated three times.
    EXPECT_EQ(png_to_rgb8("\x05\x06", PngColorType::gray).value_or(""), "\x05\x05\x05\x06\x06\x06");
    Result<std::string> indexed = png_to_rgb8("\x00", PngColorType::indexed);
    ASSERT_FALSE(indexed);
    EXPECT_EQ(indexed.error(), "Unsupported PNG color type Indexed; use RGB or RGBA");
}

TEST(DecodePngRgb, EveryNonPaletteLayoutAndDepth) {
    // Two pixels in one row: black-ish and white-ish in each layout.
    struct Case {
        const char* what;
        int color_type, bit_depth;
        std::string samples;
        std::string rgb;
        bool interlaced = false;
    } cases[] = {
        {"grey 1", 0, 1, "\x40", std::string("\x00\x00\x00\xFF\xFF\xFF", 6)},
        {"grey 2", 0, 2, "\x70", std::string("\x55\x55\x55\xFF\xFF\xFF", 6)},
        {"grey 4", 0, 4, "\x3F", std::string("\x33\x33\x33\xFF\xFF\xFF", 6)},
        {"grey 8", 0, 8, "\x10\xF0", "\x10\x10\x10\xF0\xF0\xF0"},
        {"grey 16", 0, 16, std::string("\x12\x34\xFF\xFF", 4), "\x12\x12\x12\xFF\xFF\xFF"},
        {"grey alpha 16", 4, 16, std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8), std::string("\x00\x00\x00\xFF\xFF\xFF", 6)},
        {"rgb 16", 2, 16, std::string("\xFF\xFF\x00\x00\x80\x00\x00\x00\x00\x00\xFF\xFF", 12), std::string("\xFF\x00\x80\x00\x00\xFF", 6)},
        {"rgba 16", 6, 16, std::string("\xFF\xFF\x00\x00\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00", 16), std::string("\xFF\x00\x00\xFF\xFF\xFF", 6)},
        {"rgba 8 interlaced", 6, 8, std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8), std::string("\x00\x00\xFF\xFF\xFF\xFF", 6), true},
    };
    for (const Case& c : cases) {
        // Each case is a 2 × 1 image; after expansion, scaling or compositing, the first pixel is
        // the darker one and the second the lighter. The interlaced case depends on
        // png_set_interlace_handling for both pixels to come out right.
        Result<RgbImage> image = decode_png_rgb(testing::png_file(2, 1, c.color_type, c.bit_depth, c.samples, "", c.interlaced));
        ASSERT_TRUE(image) << c.what << ": " << image.error();
        EXPECT_EQ(image->width, 2u) << c.what;
        EXPECT_EQ(image->height, 1u) << c.what;
        EXPECT_EQ(image->rgb, c.rgb) << c.what;
    }
    // A 4-bit palette image is decoded but refused when turned into RGB, with png_to_rgb8's
    // message.
    Result<RgbImage> palette = decode_png_rgb(testing::png_file(2, 1, 3, 4, "\x01", repeat({1, 2, 3, 4, 5, 6}, 1)));
    ASSERT_FALSE(palette);
    EXPECT_EQ(palette.error(), "Unsupported PNG color type Indexed; use RGB or RGBA");
}

TEST(JpegColor, ColourSpaceFromTheFrameComponents) {
    // SOI, APP14 "Adobe" (when asked), SOF0 with the given component count.
    auto jpeg = [](int components, bool adobe) {
        // SOI, then the optional APP14, then SOF0 of length 8 + 3 × components with precision 8,
        // height 16 and width 32, one three-byte entry per component, then SOS and EOI.
        std::string d = "\xFF\xD8";
        if (adobe) d += std::string("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x02", 16);
        std::string sof = std::string("\xFF\xC0\x00", 3) + static_cast<char>(8 + 3 * components) +
                          std::string("\x08\x00\x10\x00\x20", 5) + static_cast<char>(components);
        for (int i = 0; i < components; ++i) sof += std::string{static_cast<char>(i + 1), '\x11', '\0'};
        return d + sof + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xFF\xD9", 12);
    };
    struct Case {
        int components;
        bool adobe;
        const char* space;
        bool inverted;
    } cases[] = {
        {1, false, "DeviceGray", false}, {3, false, "DeviceRGB", false}, {3, true, "DeviceRGB", false},
        {4, false, "DeviceCMYK", false}, {4, true, "DeviceCMYK", true},
    };
    // The Adobe marker matters only with four components; with three, inverted stays false.
    for (const Case& c : cases) {
        Result<JpegColor> color = jpeg_color(jpeg(c.components, c.adobe));
        ASSERT_TRUE(color) << c.components;
        EXPECT_EQ(color->color_space, c.space);
        EXPECT_EQ(color->inverted, c.inverted);
    }
    // Two components are neither grey, RGB nor CMYK, so the call fails.
    EXPECT_FALSE(jpeg_color(jpeg(2, false)));
}

// Places one image filling the left half of a white page and gives the
// rendered colour of its middle.
testing::Rgb rendered_middle(const std::string& file, const std::string& mime, QPDFObjectHandle* dict = nullptr) {
    Fixture f;
    auto page = f.page("");
    f.set_pages({page});
    // The image covers x 0 to 0.5 over the full height; the region sampled at the end, 0.1 to 0.4,
    // lies inside it.
    Status placed = place_images(f.qpdf(), {image(file, mime, 0, 0, 0.5, 1)});
    EXPECT_TRUE(placed) << placed.error();
    if (dict != nullptr) *dict = page.getKey("/Resources").getKey("/XObject").getKey("/SmIm").getDict().shallowCopy();
    std::string bytes = testing::written(f.qpdf());
    // The written file must pass qpdf's check before it is rendered.
    EXPECT_TRUE(testing::qpdf_check_clean(bytes)) << testing::qpdf_check(bytes).output;
    testing::Raster raster = testing::render_page(bytes, 1);
    EXPECT_GT(raster.width, 0);
    // The right half stays white.
    EXPECT_TRUE(testing::near(raster.mean(0.6, 0.1, 0.9, 0.9), {255, 255, 255})) << describe(raster.mean(0.6, 0.1, 0.9, 0.9));
    return raster.mean(0.1, 0.1, 0.4, 0.9);
}

TEST(PlaceImages, ReadersShowPngsFlattenedOntoWhite) {
    // Red at alpha 128 is stored as 255, 127, 127, and renders that way.
    testing::Rgb half_red = rendered_middle(testing::png_file(8, 8, 6, 8, repeat({255, 0, 0, 128}, 64)), "image/png");
    EXPECT_TRUE(testing::near(half_red, {255, 127, 127})) << describe(half_red);
    // A 1-bit grey image of zeros expands to black.
    testing::Rgb grey = rendered_middle(testing::png_file(8, 8, 0, 1, std::string(8, '\0')), "image/png");
    EXPECT_TRUE(testing::near(grey, {0, 0, 0})) << describe(grey);
}

TEST(PlaceImages, ReadersShowJpegsInTheirOwnColourSpace) {
    // The JPEG cases need an encoder in the test build; without one the helper returns nothing and
    // the test is skipped.
    if (testing::jpeg_file(1, 1, 1, std::string(1, '\0')).empty()) GTEST_SKIP() << "no JPEG encoder in this build";
    struct Case {
        const char* what;
        int components;
        std::initializer_list<int> pixel;
        const char* space;
        testing::Rgb shown;
    } cases[] = {
        {"grey", 1, {60}, "/DeviceGray", {60, 60, 60}},
        {"rgb", 3, {20, 40, 200}, "/DeviceRGB", {20, 40, 200}},
        // Cyan ink stored inverted, as Adobe-marked CMYK files hold it.
        {"cmyk", 4, {0, 255, 255, 255}, "/DeviceCMYK", {0, 174, 239}},
    };
    for (const Case& c : cases) {
        std::string file = testing::jpeg_file(16, 16, c.components, repeat(c.pixel, 256));
        QPDFObjectHandle dict;
        testing::Rgb shown = rendered_middle(file, "image/jpeg", &dict);
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.space) << c.what;
        EXPECT_EQ(dict.getKey("/Filter").getName(), "/DCTDecode") << c.what;
        // /Decode is set only for inverted samples, and inverted only with the Adobe marker, so
        // the four-component files made here must carry that marker.
        EXPECT_EQ(dict.hasKey("/Decode"), c.components == 4) << c.what;
        // A tolerance of 40 allows for JPEG's lossy coding and for the reader's CMYK-to-RGB
        // conversion.
        EXPECT_TRUE(testing::near(shown, c.shown, 40)) << c.what << " " << describe(shown);
    }
}

}  // namespace
}  // namespace sheafmill
