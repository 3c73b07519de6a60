/*
 * Test judges that run outside tools on a written PDF and parse what they print. pdftotext gives
 * words, boxes and text in an area. pdftoppm gives a gray rendering, mutool the traced path
 * points, and qpdf the fully decoded file. Small pure helpers compare their results: rectangle
 * overlap, word position, pixel differences, points inside areas and spelled-out words.
 * export_twice writes an unedited baseline and an edited output through the same road, so the
 * judges can compare the two files page by page.
 */
#include "pdf_edit/redaction/testing/redaction_judges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <regex>
#include <sstream>

#include <qpdf/Buffer.hh>

#include "pdf_assemble/assemble.hpp"
#include "pdf_assemble/fast_road.hpp"
#include "pdf_edit/apply_edits.hpp"

namespace sheafmill::testing {

namespace fs = std::filesystem;

namespace {

std::string page_range(int page) {
    // First and last page are both set to the one page. The surrounding spaces let it sit between
    // other options.
    return " -f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
}

}  // namespace

bool intersects(const ShownRect& a, const ShownRect& b) {
    // The comparisons are strict, so rectangles that only share an edge, such as a.x1 == b.x0, do
    // not intersect.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool same_place(const Word& a, const Word& b) {
    // Only the left and top are compared, so a word whose right or bottom differs still counts as
    // in the same place.
    return a.text == b.text && std::abs(a.box.x0 - b.box.x0) < 0.5 && std::abs(a.box.y0 - b.box.y0) < 0.5;
}

RenderChange render_change(const GrayImage& before, const GrayImage& after, const std::vector<ShownRect>& areas) {
    // The test uses pixel centres (x + 0.5). With margin -1 an area shrinks by a pixel; with 2 it
    // grows by two. For an area from x 10 to 20, column 11 (centre 11.5) is inside, while columns
    // 8 to 10 lie in a band that neither count checks.
    auto near = [&](double x, double y, double margin) {
        return std::ranges::any_of(areas, [&](const ShownRect& r) {
            return r.x0 - margin <= x && x <= r.x1 + margin && r.y0 - margin <= y && y <= r.y1 + margin;
        });
    };
    RenderChange change;
    // before is read at after's coordinates, so both renderings must have the same size.
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            if (near(x + 0.5, y + 0.5, -1)) {
                // Gray values above 8 count as not black, allowing for slight rendering noise.
                if (after.at(x, y) > 8) ++change.not_black_inside;
            } else if (!near(x + 0.5, y + 0.5, 2) && before.at(x, y) != after.at(x, y)) {
                ++change.changed_outside;
            }
        }
    }
    return change;
}

std::vector<Word> words_on_page(const fs::path& pdf, int page) {
    std::string html = run_command("pdftotext -q -bbox" + page_range(page) + quoted(pdf) + " -").output;
    // The word's text is taken exactly as written between the tags, so any entity in it stays
    // unexpanded.
    std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({m[5].str(), {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
    }
    return words;
}

// The text that pdftotext finds in an area (whole points around it, at 72
// dpi; pdftotext takes the characters that lie wholly inside); blanks removed.
std::string text_in_area(const fs::path& pdf, int page, const ShownRect& area) {
    // The area is widened to whole points. For x from 82.3 to 85.6, x becomes 82 and the width
    // becomes 86 - 82 = 4.
    const int x = static_cast<int>(std::floor(area.x0));
    const int y = static_cast<int>(std::floor(area.y0));
    const int w = static_cast<int>(std::ceil(area.x1)) - x;
    const int h = static_cast<int>(std::ceil(area.y1)) - y;
    std::string text = run_command("pdftotext -q" + page_range(page) + "-x " + std::to_string(x) + " -y " +
                                   std::to_string(y) + " -W " + std::to_string(w) + " -H " +
                                   std::to_string(h) + " " + quoted(pdf) + " -")
                           .output;
    return without_blanks(text);
}

namespace {

double attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    // The leading space keeps the name from matching the tail of a longer attribute name. A
    // missing attribute reads as 0.
    const std::regex pattern(" " + name + R"re(="([-0-9.e+]+)")re");
    return std::regex_search(element, m, pattern) ? std::stod(m[1]) : 0;
}

}  // namespace

TracedPaths traced_paths(const fs::path& pdf, int page) {
    const std::string trace =
        run_command("mutool draw -q -F trace -o - " + quoted(pdf) + " " + std::to_string(page)).output;
    const std::string number = "([-0-9.e+]+)";
    const std::regex transform("transform=\"" + number + " " + number + " " + number + " " + number + " " +
                               number + " " + number + "\"");
    const std::regex page_box("<page mediabox=\"" + number + " " + number + " " + number + " " + number +
                              "\"");
    TracedPaths traced;
    std::vector<ShownPoint>& points = traced.points;
    std::optional<std::array<double, 6>> m;  // of the fill or stroke being read
    auto shown = [&](double x, double y) {
        const std::array<double, 6>& t = *m;
        points.push_back({t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]});
    };
    ShownPoint current{0, 0};
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        auto has = [&](const char* tag) { return line.find(tag) != std::string::npos; };
        if (std::regex_search(line, found, page_box)) {
            traced.page = {std::stod(found[1]), std::stod(found[2]), std::stod(found[3]),
                           std::stod(found[4])};
        } else if (has("<fill_path") || has("<stroke_path")) {
            // A path tag without a transform keeps the matrix held so far, which is none after a
            // closing tag.
            if (!std::regex_search(line, found, transform)) continue;
            // The matrix [a b c d e f] maps (x, y) to (a x + c y + e, b x + d y + f), as in
            // shown().
            m = std::array<double, 6>{};
            for (int i = 0; i < 6; ++i) (*m)[i] = std::stod(found[i + 1]);
        } else if (has("</fill_path") || has("</stroke_path")) {
            m.reset();
        } else if (m && (has("<moveto") || has("<lineto"))) {
            current = {attribute(line, "x"), attribute(line, "y")};
            shown(current.x, current.y);
        } else if (m && has("<curveto")) {
            const ShownPoint p1{attribute(line, "x1"), attribute(line, "y1")};
            const ShownPoint p2{attribute(line, "x2"), attribute(line, "y2")};
            const ShownPoint p3{attribute(line, "x3"), attribute(line, "y3")};
            // The cubic Bezier starts at the current point, which is already recorded, so t = 0 is
            // left out. At t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8.
            for (double t : {0.25, 0.5, 0.75, 1.0}) {
                const double s = 1 - t;
                shown(s * s * s * current.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
                      s * s * s * current.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y);
            }
            // The next segment starts where this curve ends.
            current = p3;
        }
    }
    return traced;
}

std::vector<ShownPoint> points_inside(const std::vector<ShownPoint>& points,
                                      const std::vector<ShownRect>& areas) {
    // A point within a hundredth of a point of an edge counts as outside, so paths drawn along an
    // area's border are not reported.
    constexpr double by = 0.01;
    std::vector<ShownPoint> inside;
    for (const ShownPoint& p : points) {
        if (std::ranges::any_of(areas, [&](const ShownRect& r) {
                return r.x0 + by < p.x && p.x < r.x1 - by && r.y0 + by < p.y && p.y < r.y1 - by;
            }))
            inside.push_back(p);
    }
    return inside;
}

std::string without_blanks(std::string text) {
    // The form feed is in the set because pdftotext ends each page with one.
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f' || c == '\r' || c == '\t'; });
    return text;
}

// pdftoppm's rendering of the page at 72 dpi, one gray byte per pixel.
GrayImage render(const TempDir& dir, const fs::path& pdf, int page, const std::string& name) {
    const fs::path prefix = dir.path() / name;
    // -singlefile makes pdftoppm write prefix.pgm, with no page number in the name.
    run_command("pdftoppm -q -gray -r 72 -singlefile" + page_range(page) + quoted(pdf) + " " +
                quoted(prefix));
    const std::string pgm = read_file(prefix.string() + ".pgm");
    GrayImage image;
    std::istringstream header(pgm);
    std::string magic;
    int max_value = 0;
    header >> magic >> image.width >> image.height >> max_value;
    // Reading max_value leaves the stream on the single whitespace byte that ends the header, and
    // + 1 steps past it. For "P5\n612 792\n255\n", tellg is 14 and the pixels start at 15.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    // Anything but a binary PGM holding width times height bytes gives an empty image. max_value
    // is not checked, and each pixel is taken as one byte.
    if (magic != "P5" || pgm.size() < start + static_cast<std::size_t>(image.width) * image.height) return {};
    image.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start), pgm.end());
    return image;
}

std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    // The search resumes one byte after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// The whole file with every stream decoded, as qpdf writes it for reading.
std::string expanded(const fs::path& pdf) {
    // Disabling object streams keeps every object out in plain text, where a search can find it.
    return run_command("qpdf --qdf --decode-level=all --object-streams=disable " + quoted(pdf) + " -").output;
}

namespace {

std::string utf16_be(const std::string& word) {
    std::string out;
    // Each byte is preceded by a zero byte, the UTF-16BE unit of an ASCII character: "Hi" becomes
    // 00 48 00 69.
    for (char c : word) {
        out += '\0';
        out += c;
    }
    return out;
}

}  // namespace

std::string hex_digits(const std::string& bytes, bool lower_case) {
    const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, so a byte 0x4A gives "4A", or "4a" when lower_case is set.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool spelled(const std::string& expanded_file, const std::string& word) {
    // Six spellings are searched: bytes and UTF-16BE, each as is, in lower-case hex and in
    // upper-case hex. A plain substring search needs no byte order mark.
    for (const std::string& form : {word, utf16_be(word)}) {
        for (const std::string& written : {form, hex_digits(form, true), hex_digits(form)}) {
            if (expanded_file.find(written) != std::string::npos) return true;
        }
    }
    return false;
}

std::string page_text(const fs::path& pdf, int page) {
    return run_command("pdftotext -q" + page_range(page) + quoted(pdf) + " -").output;
}

namespace {

// What the edits do not look into is copied from the bytes, on either road.
Result<PdfDocument> document_to_edit(const std::string& document, const PdfEdits& edits, ExportRoad road) {
    if (road == ExportRoad::assembled) {
        // The assembled road rebuilds the document from every page of the one source, in order, as
        // the export command does for several sources.
        Result<std::uint32_t> count = count_pdf_pages(document);
        if (!count) return std::unexpected(count.error());
        AssembleInput input{{{"source", share(document)}}, {}};
        for (std::uint32_t page = 1; page <= *count; ++page) input.pages.push_back({"source", page, 0});
        return assemble_document(input, model_scope(edits));
    }
    // The whole-source road parses the bytes and hands the entire document to the fast road.
    Result<PdfDocument> parsed = parse_pdf(share(document));
    if (!parsed) return parsed;
    return whole_source_on_fast_road(std::move(*parsed), model_scope(edits));
}

}  // namespace

std::string export_twice(const std::string& document, const PdfEdits& edits, const fs::path& baseline,
                         const fs::path& output, ExportRoad road_taken) {
    // The baseline comes first, with empty edits. Each export parses the document afresh, so the
    // two share no state, and the first failure's text is returned.
    for (const auto& [path, with] : {std::pair{baseline, PdfEdits{}}, std::pair{output, edits}}) {
        Result<PdfDocument> road = document_to_edit(document, with, road_taken);
        if (!road) return road.error();
        Status exported = apply_edits(std::move(*road), with, path.string());
        if (!exported) return exported.error();
    }
    return "";
}

std::string file_page_name(const std::string& file, int page) {
    std::string name = file + "_page" + std::to_string(page);
    // Every character that is not a letter or digit becomes '_', so "a-b.pdf" and page 3 give
    // "a_b_pdf_page3", a name gtest accepts.
    std::ranges::replace_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
}

std::string stream_object(const std::string& entries, const std::string& data) {
    // Length counts the data alone. The newline before endstream lies outside it.
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string decoded(QPDFObjectHandle stream) {
    // This is the same decoding as data_of in the scrub tests: qpdf_dl_all undoes every filter it
    // can.
    std::shared_ptr<Buffer> buffer = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace sheafmill::testing
