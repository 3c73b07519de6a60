// Shared pieces of the edit stage tests: reading what a stage appended, image
// files made in code, and pixels of pages rendered by poppler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill::testing {

// The decoded data of the page's last content stream.
std::string last_content(QPDFObjectHandle page);

// The document written by qpdf, streams uncompressed.
std::string written(QPDF& qpdf);

// A PNG file. samples are rows top to bottom in the colour type's layout at
// the bit depth (rows start on byte boundaries); palette is RGB triples.
std::string png_file(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth,
                     const std::string& samples, const std::string& palette = "", bool interlaced = false);

// A baseline JPEG of 1 (grey), 3 (RGB) or 4 (CMYK, with libjpeg's Adobe
// marker) components; empty when this build has no JPEG encoder.
std::string jpeg_file(std::uint32_t width, std::uint32_t height, int components, const std::string& samples);

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One page rendered by pdftoppm.
struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const;
    // The mean colour of a region given in page fractions, origin top left.
    Rgb mean(double x0, double y0, double x1, double y1) const;
};
// One page as pdftoppm shows it, of its media box or, with crop_box, of its
// crop box; without annotations, the page content alone.
Raster render_page(const std::string& pdf, int page, int dpi = 36, bool crop_box = false, bool annotations = true);

bool near(Rgb a, Rgb b, int tolerance = 12);
std::string describe(Rgb c);

}  // namespace sheafmill::testing
