// Placed PNG and JPEG images: decoded from the edit's base64, made an image
// object of the document, and painted stretched over the edit's rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Places every image on its page, one image object, resource name and
// content stream each, in list order. Images on missing pages or with an
// empty rectangle are skipped.
Status place_images(QPDF& qpdf, const std::vector<ImageEdit>& images);

// PNG colour types, as the file's header numbers them.
enum class PngColorType : std::uint8_t { gray = 0, rgb = 2, indexed = 3, gray_alpha = 4, rgba = 6 };

// 8-bit samples of the given colour type as 8-bit RGB, alpha composited onto
// white; a palette image is refused.
Result<std::string> png_to_rgb8(std::string_view samples, PngColorType type);

// A decoded PNG: width × height pixels of 8-bit RGB, rows top to bottom.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgb;
};

// Decodes a PNG file into RGB: 1, 2 and 4-bit grey are expanded and 16-bit
// samples reduced to 8 bits; a transparency chunk is not applied.
Result<RgbImage> decode_png_rgb(std::string_view file);

// What a JPEG's frame says about its colours.
struct JpegColor {
    std::string color_space;  // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
    bool inverted = false;    // CMYK samples stored inverted (an Adobe APP14 marker)
};

// By the component count of the first frame header: 1 grey, 3 RGB, 4 CMYK.
Result<JpegColor> jpeg_color(std::string_view data);

// The bytes in the zlib format at compression level 6.
Result<std::string> zlib_compress(std::string_view bytes);

}  // namespace sheafmill
