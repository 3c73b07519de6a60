// For tests: pages drawn by poppler (pdftoppm) and mutool, and the text
// mutool reads off a page. mutool draws annotations from their stored
// appearances only; poppler makes form fields' appearances itself when the
// form asks for them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A character as mutool reads it off a page, with its box in points from
// the page's lower left corner.
struct ReadCharacter {
    std::string text;  // UTF-8
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double baseline = 0;
};

// The text of an XML attribute's value, its references to characters
// replaced by them in UTF-8.
inline std::string xml_text(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t end = value.find(';', i);
        if (value[i] != '&' || end == std::string::npos) {
            out += value[i++];
            continue;
        }
        const std::string name = value.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        if (!name.starts_with('#')) continue;
        const unsigned long c = name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16) : std::stoul(name.substr(1));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The characters mutool reads off a page, in the order it reads them.
inline std::vector<ReadCharacter> mutool_characters(const std::string& file, int page = 1) {
    const std::string xml =
        run_command("mutool draw -q -F stext -o - '" + file + "' " + std::to_string(page) + " 2>/dev/null").output;
    double height = 0;
    if (std::smatch m; std::regex_search(xml, m, std::regex(R"re(<page [^>]*height="([-0-9.]+)")re"))) height = std::stod(m[1]);
    // quad: upper left, upper right, lower left, lower right (y downwards).
    const std::regex glyph(R"re(<char quad="([-0-9.]+) ([-0-9.]+) [-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)" x="[-0-9.]+" y="([-0-9.]+)"[^>]* c="([^"]*)"/>)re");
    std::vector<ReadCharacter> characters;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), glyph); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        characters.push_back({xml_text(m[6].str()), std::stod(m[1]), height - std::stod(m[4]), std::stod(m[3]), height - std::stod(m[2]),
                              height - std::stod(m[5])});
    }
    return characters;
}

}  // namespace sheafmill::testing
