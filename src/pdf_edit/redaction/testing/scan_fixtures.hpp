// Scanned-image data made for tests: CCITT fax data written by libtiff's
// encoder, JBIG2 streams built by hand around such data, JPEG 2000 written
// by OpenJPEG's encoder.
#pragma once

#include <string>

namespace sheafmill::testing {

// One-bit rows (1 for black, each row padded to a byte) as fax data. k < 0
// Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional; Group 3
// rows end with line-end codes unless without_line_ends, which also aligns
// every row to a byte.
std::string fax_data(const std::string& rows, int width, int height, int k, bool without_line_ends = false);

// A JBIG2 stream as a PDF embeds it: the page information, one immediate
// generic region coded with MMR (fax Group 4 data of the rows, 1 for
// black), and the end of the page.
std::string jbig2_generic_region(const std::string& rows, int width, int height);

// JBIG2 global segments and a page stream that uses them: a pattern
// dictionary of two width × width patterns (blank, and the pattern given)
// among the globals, and a halftone region drawing it where the grid's bit
// is 1, all coded with MMR. The page is grid_width × grid_height patterns.
struct Jbig2WithGlobals {
    std::string globals, page;
};
Jbig2WithGlobals jbig2_halftone(const std::string& pattern, int width, const std::string& grid, int grid_width,
                                int grid_height);

// 8-bit samples (components interleaved) as a JP2 file, reversibly coded.
// With alpha, the last component is marked as the opacity.
std::string jpx_file(const std::string& samples, int width, int height, int components, bool alpha = false);

// 8-bit RGB samples as a JPEG that stores them without the YCC transform
// and without the markers that would tell so.
std::string jpeg_untransformed_rgb(const std::string& samples, int width, int height);

}  // namespace sheafmill::testing
