// What the redaction tests ask of poppler and qpdf about an exported file:
// the words of a page with their boxes, the text in an area, a rendering,
// and the file with every stream decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_assemble/testing/test_support.hpp"
#include "records/records.hpp"

namespace sheafmill::testing {

// A rectangle as the page is displayed: points from the top-left corner of
// the crop box, y downwards, after the page's rotation.
struct ShownRect {
    double x0, y0, x1, y1;
};

bool intersects(const ShownRect& a, const ShownRect& b);

struct ShownPoint {
    double x, y;
};

struct Word {
    std::string text;
    ShownRect box;
};

std::string quoted(const std::filesystem::path& path);

// The same word in the same place: its text, and its left and top within
// half a point.
bool same_place(const Word& a, const Word& b);

// pdftotext's words of the page, with their boxes.
std::vector<Word> words_on_page(const std::filesystem::path& pdf, int page);

// The text that pdftotext finds in an area (whole points around it, at 72
// dpi; pdftotext takes the characters that lie wholly inside); blanks removed.
std::string text_in_area(const std::filesystem::path& pdf, int page, const ShownRect& area);

// pdftotext's text of one page.
std::string page_text(const std::filesystem::path& pdf, int page);

struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// pdftoppm's rendering of the page at 72 dpi, one gray byte per pixel.
GrayImage render(const TempDir& dir, const std::filesystem::path& pdf, int page, const std::string& name);

// How a redacted page's rendering differs from the one before: pixels that
// changed more than 2 pixels outside every area (their borders may differ by
// anti-aliasing), and pixels not black more than 1 pixel inside one. The
// areas are in the renderings' pixels, y downwards.
struct RenderChange {
    std::size_t changed_outside = 0;
    std::size_t not_black_inside = 0;
};
RenderChange render_change(const GrayImage& before, const GrayImage& after, const std::vector<ShownRect>& areas);

// The points of the paths that mutool draws on the page, fills and strokes
// (clips draw nothing), as the page is displayed: every point a path moves
// or draws a line to, and of a curve its end and the points at a quarter,
// half and three quarters of it; and the page as mutool shows it.
struct TracedPaths {
    ShownRect page{0, 0, 0, 0};
    std::vector<ShownPoint> points;
};
TracedPaths traced_paths(const std::filesystem::path& pdf, int page);

// The points that lie inside one of the areas by more than a hundredth of a
// point.
std::vector<ShownPoint> points_inside(const std::vector<ShownPoint>& points, const std::vector<ShownRect>& areas);

std::string without_blanks(std::string text);

std::size_t occurrences(const std::string& haystack, const std::string& needle);

// The whole file with every stream decoded, as qpdf writes it for reading.
std::string expanded(const std::filesystem::path& pdf);

// The bytes as hexadecimal digits, two a byte.
std::string hex_digits(const std::string& bytes, bool lower_case = false);

// Whether the expanded file spells the word anywhere: as its bytes, as
// UTF-16 (big-endian, as text strings with a byte order mark hold it), or
// either of those inside a hexadecimal string (in either case of digits).
bool spelled(const std::string& expanded_file, const std::string& word);

// How the export command takes the document: as a whole source, or
// assembled anew from its pages (as it takes several sources, or pages
// moved or left out).
enum class ExportRoad { whole_source, assembled };

// Exports the document twice, as the export command does on the road:
// without edits to baseline (every export takes some kinds of annotation
// off, so that is the picture to compare with) and with the edits to output.
// Gives the failure text, or an empty text.
std::string export_twice(const std::string& document, const PdfEdits& edits,
                         const std::filesystem::path& baseline, const std::filesystem::path& output,
                         ExportRoad road = ExportRoad::whole_source);

// A test name made of a sample file's name and a page number.
std::string file_page_name(const std::string& file, int page);

// A stream object's text for a hand-made file: the dictionary entries, the
// Length of the data, and the data.
std::string stream_object(const std::string& entries, const std::string& data);

// A stream's data decoded by every filter.
std::string decoded(QPDFObjectHandle stream);

}  // namespace sheafmill::testing
