// Scanned and compressed images under a region, through the export: each
// filter and parameter they come with is decoded, the covered pixels are
// black in every image the file still holds, and what lies outside the
// region renders as before. The images poppler extracts from the output are
// compared with those it extracts from the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_assemble/testing/test_support.hpp"
#include "pdf_edit/redaction/jpeg_codec.hpp"
#include "pdf_edit/redaction/redact_images.hpp"
#include "pdf_edit/redaction/testing/redaction_judges.hpp"
#include "pdf_edit/redaction/testing/scan_fixtures.hpp"

namespace sheafmill {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;
using testing::TempDir;

// Every fixture is 64 × 32 pixels: image() writes /Width 64 /Height 32 and the fax parameters say
// /Columns 64, so these constants must change together with those strings.
constexpr int width = 64;
constexpr int height = 32;

// One-bit rows, 1 for black: squares of four pixels and a diagonal.
std::string checker_rows() {
    // Rows are packed whole bytes, most significant bit first: (64 + 7) / 8 = 8 bytes a row. Pixel
    // (10, 3) has 10/4 + 3/4 = 2, which is even, so it is black: byte 3 * 8 + 1 gets the bit 0x80
    // >> 2 = 0x20.
    const int row = (width + 7) / 8;
    std::string rows(static_cast<std::size_t>(row) * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (((x / 4 + y / 4) % 2 == 0) || x == 2 * y) rows[y * row + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return rows;
}

// Eight-bit samples of a picture: gradients crossed by stripes.
std::string picture(int components) {
    std::string samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int stripe = (x / 8) % 2 ? 40 : 0;
            // Samples are interleaved by component and can pass 255, so the char cast wraps them.
            // For example x = 63, y = 31, c = 2 gives 30 + 189 + 124 + 40 - 20 = 363, stored as
            // 107.
            for (int c = 0; c < components; ++c) samples += static_cast<char>(30 + 3 * x + 2 * y * c + stripe - 10 * c);
        }
    }
    return samples;
}

// Columns 0–7 are opaque and columns 8–15 have opacity 120, repeating every 16 columns. The test
// later expects this same pattern in the uncovered half of the mask that the export builds.
int opacity_at(int x) { return x % 16 < 8 ? 255 : 120; }

std::string with_alpha(const std::string& rgb) {
    std::string out;
    // Appends one opacity byte after each RGB triple. The pixel index i / 3 taken modulo the width
    // is the pixel's column, so the opacity depends only on x.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        out += rgb.substr(i, 3);
        out += static_cast<char>(opacity_at(static_cast<int>(i / 3) % width));
    }
    return out;
}

// Makes a stream holding the raw bytes, then copies each key of the parsed dictionary onto the
// stream's own dictionary. The data is therefore stored exactly as given and must already be coded
// for the filters named in `entries`.
QPDFObjectHandle image(Fixture& f, const std::string& entries, const std::string& data) {
    QPDFObjectHandle stream = f.qpdf().newStream(data);
    QPDFObjectHandle dict = f.parse("<< /Type /XObject /Subtype /Image /Width 64 /Height 32 " + entries + " >>");
    for (const auto& [key, value] : dict.getDictAsMap()) stream.getDict().replaceKey(key, value);
    return stream;
}

struct ScanCase {
    const char* what;
    std::function<QPDFObjectHandle(Fixture&)> make;
    // A tolerance of 0 (fax, JBIG2, indexed) makes every comparison in the test exact. For
    // JPEG-coded data, 32 bounds the worst kept sample, and a quarter and an eighth of it bound
    // the covered half's spread and the mean difference.
    int tolerance = 0;  // what a JPEG coding may change of the kept pixels
    // The data's opacity, which poppler does not take as a soft mask: the
    // output has one, and the page is judged by MuPDF.
    bool opacity_in_data = false;
};

const char* fax_gray = "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode ";

const ScanCase cases[] = {
    {"fax_group_4",
     [](Fixture& f) {
         return image(f, std::string(fax_gray) + "/DecodeParms << /K -1 /Columns 64 /Rows 32 >>",
                      testing::fax_data(checker_rows(), width, height, -1));
     }},
    {"fax_group_4_black_is_1_rows_from_the_height",
     [](Fixture& f) {
         // There is no /Rows, so the decoder must take the row count from /Height. BlackIs1 only
         // states the polarity the data uses.
         return image(f, std::string(fax_gray) + "/DecodeParms << /K -1 /Columns 64 /BlackIs1 true >>",
                      testing::fax_data(checker_rows(), width, height, -1));
     }},
    {"fax_group_3_with_line_ends",
     [](Fixture& f) {
         return image(f, std::string(fax_gray) + "/DecodeParms << /K 0 /Columns 64 /EndOfLine true >>",
                      testing::fax_data(checker_rows(), width, height, 0));
     }},
    {"fax_group_3_two_dimensional",
     [](Fixture& f) {
         return image(f, std::string(fax_gray) + "/DecodeParms << /K 4 /Columns 64 /EndOfLine true >>",
                      testing::fax_data(checker_rows(), width, height, 1));
     }},
    {"fax_group_3_byte_aligned_without_line_ends",
     [](Fixture& f) {
         // With /K absent, K takes its default of 0, so this is one-dimensional coding whose rows
         // start on byte boundaries and which has no end-of-block code.
         return image(f, std::string(fax_gray) + "/DecodeParms << /Columns 64 /EncodedByteAlign true /EndOfBlock false >>",
                      testing::fax_data(checker_rows(), width, height, 0, true));
     }},
    {"fax_stencil_mask",
     [](Fixture& f) {
         // A stencil mask carries neither /ColorSpace nor /BitsPerComponent, and its one-bit
         // samples are painted in the fill colour rather than read as gray.
         return image(f, "/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
                      testing::fax_data(checker_rows(), width, height, -1));
     }},
    {"jbig2_generic_region",
     [](Fixture& f) {
         return image(f, "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
                      testing::jbig2_generic_region(checker_rows(), width, height));
     }},
    {"jbig2_with_globals",
     [](Fixture& f) {
         // 8 × 8 patterns on a grid of 8 × 4: a cross where the grid has a bit.
         std::string pattern(8, '\0');
         // Row y sets the bits at y and 7 - y, so the diagonals cross. Row 0 is 0x80 | 0x01 =
         // 0x81, and row 3 is 0x10 | 0x08 = 0x18.
         for (int y = 0; y < 8; ++y) pattern[y] = static_cast<char>(0x80 >> y | 0x01 << y);
         // Four bytes give eight grid bits a row over four rows. With 8 × 8 patterns the halftone
         // covers 64 × 32 pixels, the same as every other case.
         std::string grid = "\xA5\x5A\xC3\x3C";
         testing::Jbig2WithGlobals data = testing::jbig2_halftone(pattern, 8, grid, 8, 4);
         QPDFObjectHandle globals = f.qpdf().newStream(data.globals);
         // A stream can only be named by reference, so unparse() yields the reference that
         // /JBIG2Globals needs.
         return image(f, "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals " +
                             globals.unparse() + " >>",
                      data.page);
     }},
    {"jpx_gray_in_its_own_colour_space",
     [](Fixture& f) { return image(f, "/Filter /JPXDecode", testing::jpx_file(picture(1), width, height, 1)); },
     32},
    {"jpx_rgb",
     [](Fixture& f) {
         return image(f, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
                      testing::jpx_file(picture(3), width, height, 3));
     },
     32},
    {"jpx_with_its_opacity_in_the_data",
     [](Fixture& f) {
         // Four components with /SMaskInData 1 keep the opacity inside the codestream. The case
         // sets opacity_in_data, so the test expects one extra extracted image, the soft mask.
         return image(f, "/Filter /JPXDecode /SMaskInData 1",
                      testing::jpx_file(with_alpha(picture(3)), width, height, 4, true));
     },
     32, true},
    {"dct_with_empty_parameters",
     [](Fixture& f) {
         return image(f, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /DecodeParms << >>",
                      *encode_jpeg(picture(3), width, height, 3));
     },
     32},
    {"dct_with_an_array_of_empty_parameters",
     [](Fixture& f) {
         return image(f, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/DCTDecode] /DecodeParms [<< >>]",
                      *encode_jpeg(picture(1), width, height, 1));
     },
     32},
    {"dct_stored_without_colour_transform",
     [](Fixture& f) {
         return image(f, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>",
                      testing::jpeg_untransformed_rgb(picture(3), width, height));
     },
     32},
    {"dct_after_flate",
     [](Fixture& f) {
         // Filters are undone in array order, so the data is a JPEG that has then been deflated.
         // The null entry gives Flate no parameters.
         return image(f, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode] "
                         "/DecodeParms [null << /ColorTransform 1 >>]",
                      deflate_bytes(*encode_jpeg(picture(3), width, height, 3)));
     },
     32},
    {"indexed_without_black",
     [](Fixture& f) {
         std::string indices;
         // s % 3 keeps every index within 0..2, which is the palette's highest index of 2.
         for (unsigned char s : picture(1)) indices += static_cast<char>(s % 3);
         return image(f, "/ColorSpace [/Indexed /DeviceRGB 2 <FFFFFF FFE080 A0C0FF>] /BitsPerComponent 8", indices);
     }},
};


// An image as pdfimages writes it (PBM, PGM or PPM): gray or RGB values.
struct Extracted {
    int width = 0, height = 0, components = 1;
    std::vector<int> values;
    // Values are stored row-major with the components of one pixel next to each other.
    int at(int x, int y, int c) const { return values[(static_cast<std::size_t>(y) * width + x) * components + c]; }
};

Extracted read_pnm(const fs::path& path) {
    const std::string bytes = testing::read_file(path);
    std::istringstream header(bytes);
    std::string magic;
    Extracted image;
    int max = 1;
    header >> magic >> image.width >> image.height;
    if (magic != "P4") header >> max;
    // tellg() stops on the whitespace after the last header number, and + 1 skips it. For "P5\n64
    // 32\n255\n", reading stops at the final newline, and the raster begins on the byte after it.
    std::size_t at = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (magic == "P4") {
        const std::size_t row = (static_cast<std::size_t>(image.width) + 7) / 8;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // In P4 a set bit is black. It is mapped to 0 and a clear bit to 255, so bilevel
                // images compare like gray ones.
                const bool black = (static_cast<unsigned char>(bytes[at + y * row + x / 8]) >> (7 - x % 8)) & 1;
                image.values.push_back(black ? 0 : 255);
            }
        }
        return image;
    }
    image.components = magic == "P6" ? 3 : 1;
    // One byte per sample is read, which covers the 8-bit PGM and PPM that pdfimages writes.
    for (std::size_t i = 0; i < pixels * image.components; ++i)
        image.values.push_back(static_cast<unsigned char>(bytes[at + i]));
    return image;
}

// Every image (and soft mask) poppler finds on page 1, in drawing order.
std::vector<Extracted> extracted_images(const TempDir& dir, const fs::path& pdf, const std::string& name) {
    const fs::path folder = dir.path() / name;
    fs::create_directories(folder);
    // Only page 1 is extracted. pdfimages numbers its files with zero-padded counters, so sorting
    // the names below restores the drawing order.
    testing::run_command("pdfimages -f 1 -l 1 " + testing::quoted(pdf) + " " + testing::quoted(folder / "im"));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Extracted> images;
    for (const fs::path& file : files) images.push_back(read_pnm(file));
    return images;
}

// MuPDF's rendering of page 1 at 72 dpi, one gray byte per pixel.
testing::GrayImage mupdf_render(const TempDir& dir, const fs::path& pdf, const std::string& name) {
    const fs::path file = dir.path() / (name + ".pgm");
    // At 72 dpi one pixel is one point, so a 612 × 792 page renders as 612 × 792 pixels, and the
    // image drawn over the page fills it.
    testing::run_command("mutool draw -q -r 72 -c gray -o " + testing::quoted(file) + " " + testing::quoted(pdf) + " 1");
    const Extracted pgm = read_pnm(file);
    testing::GrayImage image;
    image.width = pgm.width;
    image.height = pgm.height;
    image.pixels.assign(pgm.values.begin(), pgm.values.end());
    return image;
}

// A one-page document whose content draws the image as /Im0, exported
// without and with the region; gives the export's failure text, or "".
std::string export_page_drawing(Fixture& f, QPDFObjectHandle scan, const std::string& content,
                                const RegionEdit& region, const fs::path& baseline, const fs::path& output) {
    QPDFObjectHandle page = f.page("x");
    page.replaceKey("/Resources", f.parse("<< /XObject << /Im0 " + scan.unparse() + " >> >>"));
    // Replaces the page's content with `content`. The two null handles leave the stream without a
    // filter, so the text is stored as written.
    page.getKey("/Contents").replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    f.set_pages({page});
    PdfEdits edits;
    edits.redactions.push_back(region);
    // The baseline is exported without the region and the output with it. Comparing the two
    // isolates what the region changed.
    return testing::export_twice(f.bytes(), edits, baseline, output);
}

class RedactScan : public ::testing::TestWithParam<ScanCase> {};

// The image drawn over the whole page, and a region over its left half.
TEST_P(RedactScan, CoveredPixelsLeaveTheFileAndTheRestStays) {
    const ScanCase& c = GetParam();
    Fixture f;
    TempDir dir;
    const fs::path baseline = dir.path() / "baseline.pdf";
    const fs::path output = dir.path() / "redacted.pdf";
    // The matrix stretches the 64 × 32 image across the whole 612 × 792 page, so image column x
    // maps to roughly page column x * 9.56.
    ASSERT_EQ(export_page_drawing(f, c.make(f), "q 612 0 0 792 0 0 cm /Im0 Do Q", {1, 0, 0, 0.5, 1}, baseline, output),
              "");
    const std::string written = testing::read_file(output);
    EXPECT_TRUE(testing::qpdf_check_clean(written)) << testing::qpdf_check(written).output;

    // The file holds the blacked-out image (and its mask) only, stored with
    // Flate or as a JPEG.
    const std::string expanded = testing::expanded(output);
    const std::vector<Extracted> before = extracted_images(dir, baseline, "before");
    const std::vector<Extracted> after = extracted_images(dir, output, "after");
    ASSERT_FALSE(before.empty());
    // The opacity case gains exactly one image, the soft mask built from the data's alpha. Every
    // other case must keep the same number of images.
    ASSERT_EQ(after.size(), before.size() + (c.opacity_in_data ? 1 : 0));
    // Each image XObject left in the expanded file must be one that poppler extracts, so no unused
    // copy of the original can remain in the output.
    EXPECT_EQ(testing::occurrences(expanded, "/Subtype /Image"), after.size());
    if (c.opacity_in_data) {
        // The soft mask made of the data's opacity: opaque where covered.
        const Extracted& mask = after.back();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(mask.at(x, y, 0), x < width / 2 ? 255 : opacity_at(x)) << x << ", " << y;
        }
    }
    // None of these filters may appear in the output, which means each covered image was decoded
    // and stored again.
    for (const char* filter : {"/CCITTFaxDecode", "/JBIG2Decode", "/JPXDecode"})
        EXPECT_EQ(testing::occurrences(expanded, filter), 0u) << filter;

    for (std::size_t i = 0; i < before.size(); ++i) {
        Extracted was = before[i];
        // poppler ignores opacity stored in the data, so its baseline is not comparable. The
        // reference becomes the RGB samples that were fed to the encoder.
        if (c.opacity_in_data) {
            for (std::size_t k = 0; k < was.values.size(); ++k) was.values[k] = static_cast<unsigned char>(picture(3)[k]);
        }
        const Extracted& is = after[i];
        ASSERT_EQ(is.width, width) << "image " << i;
        ASSERT_EQ(is.height, height) << "image " << i;
        ASSERT_EQ(is.components, was.components) << "image " << i;
        int kept_worst = 0, covered_spread = 0;
        double kept_difference = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int k = 0; k < is.components; ++k) {
                    // Every covered sample must stay near pixel (0, 0), so the left half is one
                    // colour. With a tolerance of 32 the spread may be at most 8.
                    if (x < width / 2) {
                        covered_spread = std::max(covered_spread, std::abs(is.at(x, y, k) - is.at(0, 0, k)));
                    } else {
                        const int d = std::abs(is.at(x, y, k) - was.at(x, y, k));
                        kept_worst = std::max(kept_worst, d);
                        kept_difference += d;
                    }
                }
            }
        }
        EXPECT_LE(covered_spread, c.tolerance / 4) << "image " << i << ": the covered half is one colour";
        EXPECT_LE(kept_worst, c.tolerance) << "image " << i << ": the other half is as it was";
        // The mean is taken over the 32 × 32 × components kept samples. For JPEG cases the limit
        // is 32 / 8 = 4 per sample.
        EXPECT_LE(kept_difference / (width / 2 * height * is.components), c.tolerance / 8.0) << "image " << i;
    }

    // Outside the region the page looks as it did.
    auto shown = [&](const fs::path& pdf, const std::string& name) {
        // poppler would drop opacity stored in the data, so those pages are rendered by MuPDF,
        // which is expected to apply the soft mask that the output now carries.
        return c.opacity_in_data ? mupdf_render(dir, pdf, name) : testing::render(dir, pdf, 1, name);
    };
    const testing::GrayImage shown_before = shown(baseline, "shown-before");
    const testing::GrayImage shown_after = shown(output, "shown-after");
    ASSERT_EQ(shown_after.width, shown_before.width);
    // Lossy codings may move a few pixels along the picture's sharp edges.
    std::size_t compared = 0, off = 0;
    double difference = 0;
    for (int y = 0; y < shown_after.height; ++y) {
        // On a 612-pixel-wide page, kept pixels are compared from x = 318 onward, and pixels left
        // of x = 304 must be pure black. The band in between absorbs edge resampling at the
        // region's border.
        for (int x = shown_after.width / 2 + 12; x < shown_after.width; ++x) {
            const int d = std::abs(shown_after.at(x, y) - shown_before.at(x, y));
            ++compared;
            off += d > c.tolerance ? 1 : 0;
            difference += d;
        }
        for (int x = 0; x < shown_after.width / 2 - 2; ++x) ASSERT_EQ(shown_after.at(x, y), 0) << x << ", " << y;
    }
    // Lossless cases may have no pixel beyond the tolerance. Lossy cases may have up to 1% of the
    // compared pixels beyond it.
    EXPECT_LE(off, c.tolerance > 0 ? compared / 100 : 0);
    EXPECT_LE(difference / compared, c.tolerance / 8.0);
}

// Each case's `what` string becomes its test name, so every string must be a valid, unique gtest
// name.
INSTANTIATE_TEST_SUITE_P(Filters, RedactScan, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.what); });

// Three drawings of one image, two of them under the region: those two draw
// one copy under one name, the third keeps the original.
TEST(RedactRepeatedImage, IsBlackedOutOnceForAllItsCoveredDrawings) {
    Fixture f;
    TempDir dir;
    const fs::path baseline = dir.path() / "baseline.pdf";
    const fs::path output = dir.path() / "redacted.pdf";
    // The image is an uncompressed 8-bit gray image drawn three times at 128 × 64 points: twice
    // near the top, at x = 0 and x = 200, and once lower down at y = 100.
    ASSERT_EQ(export_page_drawing(f, image(f, "/BitsPerComponent 8 /ColorSpace /DeviceGray", picture(1)),
                                  "q 128 0 0 64 0 700 cm /Im0 Do Q q 128 0 0 64 200 700 cm /Im0 Do Q "
                                  "q 128 0 0 64 0 100 cm /Im0 Do Q",
                                  {1, 0, 0, 1, 0.25}, baseline, output),
              "");

    testing::Reparsed reparsed = testing::reparse(testing::read_file(output));
    QPDFObjectHandle drawn = reparsed.pages().at(0).getKey("/Resources").getKey("/XObject");
    // The page must name exactly two XObjects: the untouched /Im0 and a single blacked-out copy
    // shared by both covered drawings.
    ASSERT_EQ(drawn.getKeys().size(), 2u);
    EXPECT_TRUE(drawn.hasKey("/Im0"));
    std::string copy_name;
    // Keeps whichever key is not /Im0. With exactly two keys, that is the copy's name.
    for (const std::string& key : drawn.getKeys()) copy_name = key == "/Im0" ? copy_name : key;
    std::string content;
    // The contents are an array here, and the decoded streams are joined in order before the Do
    // operators are counted.
    for (QPDFObjectHandle stream : reparsed.pages().at(0).getKey("/Contents").aitems()) content += testing::decoded(stream);
    EXPECT_EQ(testing::occurrences(content, copy_name + " Do"), 2u) << content;
    EXPECT_EQ(testing::occurrences(content, "/Im0 Do"), 1u) << content;
    const std::vector<Extracted> images = extracted_images(dir, output, "after");
    ASSERT_EQ(images.size(), 3u);
    // In drawing order, the first two extractions are the covered drawings and must be all black.
    // The third must match the baseline byte for byte.
    for (int i : {0, 1}) EXPECT_EQ(images[i].values, std::vector<int>(images[i].values.size(), 0)) << i;
    EXPECT_EQ(images[2].values, extracted_images(dir, baseline, "before").at(2).values);
}

}  // namespace
}  // namespace sheafmill
