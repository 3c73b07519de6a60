/*
 * Test helpers for the edit stages. They read a page's newest content stream, write a document to
 * memory, and build PNG and JPEG files in memory with libpng and libjpeg. They also render a page
 * with pdftoppm into an RGB raster. render_page writes the PDF to a temporary directory, runs
 * pdftoppm, and parses the binary PPM it writes. Raster::mean and Raster::at then read colours
 * from that raster.
 */
#include "pdf_edit/testing/edit_test_support.hpp"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <qpdf/QPDFWriter.hh>

#include "pdf_assemble/testing/test_support.hpp"

#ifdef SHEAFMILL_HAVE_JPEG
#include <cstdio>
#include <jpeglib.h>
#endif

namespace sheafmill::testing {

std::string last_content(QPDFObjectHandle page) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    // "/Contents" is either one stream or an array of them; the last item of an array is the most
    // recently appended. A non-stream gives an empty string.
    QPDFObjectHandle stream = contents.isArray() ? contents.getArrayItem(contents.getArrayNItems() - 1) : contents;
    if (!stream.isStream()) return "";
    // Decodes through all of the stream's filters, so the text compares as plain content
    // operators.
    auto buffer = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string written(QPDF& qpdf) {
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // A fixed "/ID" keeps the written bytes the same from run to run.
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_uncompress);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

namespace {

// libpng's write callback; it appends each chunk to the string passed as the io pointer.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string png_file(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth,
                     const std::string& samples, const std::string& palette, bool interlaced) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The structs are freed and the error becomes an
    // exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png_file failed");
    }
    png_set_write_fn(png, &out, append_to_string, nullptr);
    png_set_IHDR(png, info, width, height, bit_depth, color_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    // Reads the palette in whole RGB triples; one or two trailing bytes are ignored.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
        colors.push_back({static_cast<png_byte>(palette[i]), static_cast<png_byte>(palette[i + 1]),
                          static_cast<png_byte>(palette[i + 2])});
    }
    if (!colors.empty()) png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_write_info(png, info);
    // All rows are assumed equal in length. For example, 12 bytes over 2 rows gives 6 bytes per
    // row.
    const std::size_t row_bytes = samples.size() / height;
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The rows point into samples without copying.
        rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(samples.data()) + y * row_bytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpeg_file(std::uint32_t width, std::uint32_t height, int components, const std::string& samples) {
#ifdef SHEAFMILL_HAVE_JPEG
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and grows size; it is copied out and then freed below.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // One component means grey and three mean RGB; any other count is taken as CMYK.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * components;
    // Writes one scanline per call; next_scanline advances after each call.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data()) + c.next_scanline * row_bytes);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
#else
    (void)width, (void)height, (void)components, (void)samples;
    // An empty string tells callers that this build cannot make JPEGs.
    return "";
#endif
}

Rgb Raster::at(int x, int y) const {
    // Three bytes per pixel, rows top to bottom; coordinates are not range-checked.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Rgb Raster::mean(double x0, double y0, double x1, double y1) const {
    // Fractions are truncated to pixels. With a width of 100, 0.3 to 0.7 averages columns 30 to
    // 69.
    const int px0 = static_cast<int>(x0 * width), px1 = static_cast<int>(x1 * width);
    const int py0 = static_cast<int>(y0 * height), py1 = static_cast<int>(y1 * height);
    long long r = 0, g = 0, b = 0, n = 0;
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            Rgb c = at(x, y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    }
    // An empty region gives black.
    if (n == 0) return {};
    // Integer division truncates each channel mean.
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

Raster render_page(const std::string& pdf, int page, int dpi, bool crop_box, bool annotations) {
    TempDir dir;
    std::filesystem::path input = dir.write("in.pdf", pdf);
    std::filesystem::path output = dir.path() / "out";
    const std::string p = std::to_string(page);
    // -singlefile names the output exactly out.ppm; -f and -l both set to the page render only
    // that page.
    CommandResult result = run_command("pdftoppm -q " + std::string(annotations ? "" : "-hide-annotations ") +
                                       "-r " + std::to_string(dpi) + " -f " + p + " -l " + p +
                                       (crop_box ? " -cropbox" : "") + " -singlefile '" + input.string() + "' '" +
                                       output.string() + "'");
    Raster raster;
    std::string ppm = read_file(output.string() + ".ppm");
    // A failed run or an output that is not binary PPM gives an empty raster.
    if (result.status != 0 || ppm.size() < 2 || ppm.substr(0, 2) != "P6") return raster;
    std::istringstream header(ppm);
    std::string magic;
    int max_value = 0;
    header >> magic >> raster.width >> raster.height >> max_value;
    // One whitespace byte follows the maximum value, and the pixels start after it. Each sample is
    // read as one byte.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    raster.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end());
    // A size that does not match width × height × 3 also gives an empty raster.
    if (raster.rgb.size() != static_cast<std::size_t>(raster.width) * raster.height * 3) raster = {};
    return raster;
}

bool near(Rgb a, Rgb b, int tolerance) {
    // Each channel must be within the tolerance on its own.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace sheafmill::testing
