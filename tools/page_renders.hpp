// For tests: pages drawn by poppler (pdftoppm) and mutool, and the text
// mutool reads off a page. mutool draws annotations from their stored
// appearances only; poppler makes form fields' appearances itself when the
// form asks for them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "tools/harness_client.hpp"

namespace sheafmill::testing {

// A page drawn at 144 dpi (two pixels a point).
struct Render {
    int width = 0, height = 0;
    std::string rgb;

    // The pixels inside a rectangle given in points from the page's lower
    // left corner, less a margin of two points where a border may be, that
    // pass the test.
    template <class Test>
    int count(double x0, double y0, double x1, double y1, Test test) const {
        x0 += 2, y0 += 2, x1 -= 2, y1 -= 2;
        int n = 0;
        for (int y = std::max(0, int(height - 2 * y1)); y < std::min(height, int(height - 2 * y0)); ++y) {
            for (int x = std::max(0, int(2 * x0)); x < std::min(width, int(2 * x1)); ++x) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
                n += test(p) ? 1 : 0;
            }
        }
        return n;
    }
    int dark_pixels(double x0, double y0, double x1, double y1) const {
        return count(x0, y0, x1, y1, [](const unsigned char* p) { return p[0] + p[1] + p[2] < 3 * 128; });
    }
    // Rectangles as {x0, y0, x1, y1}.
    int dark(const double* r) const { return dark_pixels(r[0], r[1], r[2], r[3]); }
    // Pixels of a blue tint: a marked option of a list box.
    int tinted(const double* r) const {
        return count(r[0], r[1], r[2], r[3], [](const unsigned char* p) { return p[2] > p[0] + 30; });
    }
};

inline Render read_ppm(const std::filesystem::path& file) {
    Render r;
    std::string ppm = read_whole(file);
    std::istringstream header(ppm);
    std::string magic;
    int max = 0;
    header >> magic >> r.width >> r.height >> max;
    if (magic != "P6") return {};
    r.rgb = ppm.substr(static_cast<std::size_t>(header.tellg()) + 1);
    if (r.rgb.size() != static_cast<std::size_t>(r.width) * r.height * 3) return {};
    return r;
}

// Page `page` of the file drawn by pdftoppm, through a file in `dir`.
inline Render poppler_render(const std::filesystem::path& dir, const std::string& file, int page = 1) {
    const std::string p = std::to_string(page), out = (dir / "poppler").string();
    run_command("pdftoppm -q -r 144 -f " + p + " -l " + p + " -singlefile '" + file + "' '" + out + "'");
    return read_ppm(out + ".ppm");
}

inline Render mutool_render(const std::filesystem::path& dir, const std::string& file, int page = 1) {
    const std::string out = (dir / "mutool.ppm").string();
    run_command("mutool draw -q -r 144 -o '" + out + "' '" + file + "' " + std::to_string(page));
    return read_ppm(out);
}

inline std::string mutool_text(const std::string& file, int page = 1) {
    return run_command("mutool draw -q -F txt -o - '" + file + "' " + std::to_string(page) + " 2>/dev/null").output;
}

}  // namespace sheafmill::testing
