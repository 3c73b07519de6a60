/*
 * Lays out and draws text-box edits as page content in Helvetica. text_width_helvetica measures
 * UTF-8 text with a built-in width table. layout_text_box chooses a font size and rectangle that
 * fit the page as shown. text_box_operations turns the layout into content operations.
 * add_font_resource adds a WinAnsi Type1 Helvetica under a new resource name. draw_text_boxes
 * groups the boxes by page and adds one font per page and one stream per box, inserting a turning
 * matrix when the page is shown rotated.
 */
#include "pdf_edit/text_boxes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <map>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/displayed_page.hpp"
#include "pdf_edit/utf8.hpp"

namespace sheafmill {

namespace {

// Total padding in points added to the text's width and height.
constexpr double margin = 6;
constexpr double min_size = 4;
// The final size always falls between min_size and max_size.
constexpr double max_size = 72;
// Line spacing as a multiple of the font size.
constexpr double line_height = 1.2;

// Helvetica advance widths of the codes 32 to 126, in thousandths of the
// size; 39 is quotesingle and 96 grave, as in WinAnsiEncoding.
constexpr std::array<int, 95> ascii_widths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P to _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // ` to o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,        // p to ~
};

// The accented Latin-1 letters take their base letter's width; the other
// codes from 192 to 255 take 556.
int latin1_letter_width(char32_t c) {
    if (c >= 0xC0 && c <= 0xC5) return 667;  // À to Å
    if (c == 0xC7) return 722;               // Ç
    if (c >= 0xC8 && c <= 0xCB) return 667;  // È to Ë
    if (c >= 0xCC && c <= 0xCF) return 278;  // Ì to Ï
    if (c == 0xD1) return 722;               // Ñ
    if (c >= 0xD2 && c <= 0xD6) return 778;  // Ò to Ö
    if (c >= 0xD9 && c <= 0xDC) return 722;  // Ù to Ü
    if (c == 0xDD) return 667;               // Ý
    if (c >= 0xE0 && c <= 0xE5) return 556;  // à to å
    if (c == 0xE7) return 500;               // ç
    if (c >= 0xE8 && c <= 0xEB) return 556;  // è to ë
    if (c >= 0xEC && c <= 0xEF) return 222;  // ì to ï
    if (c == 0xF1) return 556;               // ñ
    if (c >= 0xF2 && c <= 0xF6) return 556;  // ò to ö
    if (c >= 0xF9 && c <= 0xFC) return 556;  // ù to ü
    if (c == 0xFD || c == 0xFF) return 500;  // ý, ÿ
    return 556;
}

int helvetica_width(char32_t c) {
    // For example, 'A' (65) maps to index 33, which is 667. Codes 127 to 191 and anything above
    // 255 take 556.
    if (c >= 32 && c <= 126) return ascii_widths[c - 32];
    if (c >= 192 && c <= 255) return latin1_letter_width(c);
    return 556;
}

bool has_white_background(std::string_view background) {
    std::string_view b = trim_white_space(background);
    // Only "white", in any case and with surrounding white space, draws a background; " White "
    // does, "#fff" does not.
    if (b.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(b[i])) != "white"[i]) return false;
    }
    return true;
}

double widest_line(const std::vector<std::string>& lines, double size) {
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, text_width_helvetica(line, size));
    return widest;
}

// Dropping "\r" lets CRLF text split into lines the same way LF text does.
std::string without_carriage_returns(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

}  // namespace

double text_width_helvetica(std::string_view text, double size) {
    long long thousandths = 0;
    // For example, "Hi" at size 10: 722 + 222 = 944 thousandths, which is 9.44 points.
    for (char32_t c : decode_utf8(text)) thousandths += helvetica_width(c);
    return static_cast<double>(thousandths) / 1000.0 * size;
}

// Always returns at least one line. "" gives [""], and "a\n" gives ["a", ""].
std::vector<std::string> split_text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

RgbColor parse_hex_color(std::string_view text) {
    constexpr RgbColor fallback{0.067f, 0.094f, 0.153f};
    std::string_view t = trim_white_space(text);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    std::string digits;
    for (char c : t) digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A three-digit shorthand is doubled, so "abc" becomes "aabbcc".
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        // Input of the wrong length or with non-hex characters gives the fallback colour.
        return fallback;
    }
    auto channel = [&](std::size_t at) {
        // Each pair is scaled by 255, so "ff" gives 1.0 and "80" gives about 0.502.
        return static_cast<float>(std::stoi(digits.substr(at, 2), nullptr, 16)) / 255.0f;
    };
    return RgbColor{channel(0), channel(2), channel(4)};
}

std::string text_to_single_bytes(std::string_view line) {
    std::string bytes;
    // Keeps the low byte of each code point, which is the WinAnsi byte for Latin-1 letters.
    // U+0141, for example, becomes 0x41.
    for (char32_t c : decode_utf8(line)) bytes += static_cast<char>(c & 0xFF);
    return bytes;
}

TextBoxLayout layout_text_box(const TextBoxEdit& box, const PageBox& page) {
    const double W = page.width, H = page.height;
    const double R = page.x0 + W, T = page.y0 + H;
    const PdfRect r = norm_rect_to_page(box.x, box.y, box.w, box.h, page);

    TextBoxLayout layout;
    layout.lines = split_text_lines(without_carriage_returns(box.text));
    // n is at least 1, because split_text_lines never returns an empty list.
    const double n = static_cast<double>(layout.lines.size());
    const double bh = std::max(r.y1 - r.y0, 1.0);

    auto fitted = [&](double s) { return std::clamp(s, min_size, max_size); };
    double s = box.fontSize;
    // A size outside 4 to 96, or NaN, is derived from the box instead. With a box height of 50 and
    // 2 lines, min(27.5, (50 − 6) / 2.4 ≈ 18.33) gives 18.33.
    if (!(s >= 4 && s <= 96)) s = fitted(std::min(0.55 * bh, std::max((bh - margin) / (line_height * n), min_size)));

    double tw = widest_line(layout.lines, s) + margin;
    // Text wider than the page shrinks the size in proportion. With W = 612 and tw = 700, s is
    // multiplied by 606 / 694.
    if (tw > W) {
        s = fitted(s * std::max(W - margin, 1.0) / std::max(tw - margin, 1.0));
        tw = widest_line(layout.lines, s) + margin;
    }
    double th = line_height * s * n + margin;
    // The height is fitted after the width, so the width is measured again at the new size.
    if (th > H) {
        s = fitted(s * std::max(H - margin, 1.0) / std::max(th - margin, 1.0));
        tw = widest_line(layout.lines, s) + margin;
        th = line_height * s * n + margin;
    }

    const double bw = std::max(r.x1 - r.x0, 1.0);
    // The box grows to fit the text but never beyond the page width.
    const double nw = std::min(std::max(bw, tw), W);
    double left = r.x0, right = r.x0 + nw;
    // A box that runs past the right edge slides left but never past the page's left edge.
    if (right > R) {
        left = std::max(R - nw, page.x0);
        right = left + nw;
        if (right > R) right = R;
    }

    const double nh = std::min(std::max(bh, th), H);
    // The box hangs down from its top edge. If it falls below the page it is raised, but no higher
    // than the page top; failing that, it is pinned to the bottom.
    double top = r.y1, bottom = r.y1 - nh;
    if (bottom < page.y0) {
        top = std::min(r.y1 + (page.y0 - bottom), T);
        bottom = top - nh;
        if (bottom < page.y0) {
            top = std::min(nh + page.y0, T);
            bottom = page.y0;
        }
    }

    layout.left = left;
    layout.bottom = bottom;
    layout.width = std::max(right - left, 1.0);
    layout.height = std::max(top - bottom, 1.0);
    // The final size also fits all lines into the final height, within 4 to 72. At the minimum of
    // 4 the lines may still overflow the box.
    layout.size = fitted(std::min(s, std::max((layout.height - margin) / (line_height * n), min_size)));
    return layout;
}

std::vector<ContentOperation> text_box_operations(const TextBoxEdit& box, const TextBoxLayout& l,
                                                  const std::string& font_name) {
    using O = ContentOperand;
    const double s = l.size;
    const RgbColor color = parse_hex_color(box.color);
    std::vector<ContentOperation> ops;
    ops.push_back({"q", {}});
    // The white rectangle is painted before the text and fills the whole laid-out box.
    if (has_white_background(box.background)) {
        ops.push_back({"rg", real_operands({1, 1, 1})});
        ops.push_back({"re", real_operands({l.left, l.bottom, l.width, l.height})});
        ops.push_back({"f", {}});
    }
    ops.push_back({"BT", {}});
    ops.push_back({"Tf", {O::name(font_name), O::real(s)}});
    ops.push_back({"rg", real_operands({color.r, color.g, color.b})});
    // Sets the leading that each "T*" moves down by.
    ops.push_back({"TL", real_operands({line_height * s})});
    // The first baseline sits 3 points in from the left and 3 + 0.75 × size below the top, but at
    // least 3 points above the bottom. With bottom 100, height 40 and size 12, it is 100 + 28 =
    // 128.
    ops.push_back({"Td", real_operands({l.left + 3, l.bottom + std::max(l.height - 3 - 0.75 * s, 3.0)})});
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        if (i > 0) ops.push_back({"T*", {}});
        // The bytes must match the font's WinAnsiEncoding for the widths used in layout to hold.
        ops.push_back({"Tj", {O::literal_string(text_to_single_bytes(l.lines[i]))}});
    }
    ops.push_back({"ET", {}});
    ops.push_back({"Q", {}});
    return ops;
}

Result<std::string> add_font_resource(QPDF& qpdf, QPDFObjGen page, std::string_view prefix) {
    Result<QPDFObjGen> resources = page_resources_ref(qpdf, page);
    if (!resources) return std::unexpected(resources.error());
    // Gets the Font dictionary of the page's resources.
    Result<QPDFObjGen> fonts_id = resource_category_ref(qpdf, *resources, "Font");
    if (!fonts_id) return std::unexpected(fonts_id.error());

    QPDFObjectHandle fonts;
    try {
        fonts = qpdf.getObject(*fonts_id);
    } catch (const std::exception& e) {
        return std::unexpected("Font dict: " + std::string(e.what()));
    }
    if (!fonts.isDictionary()) {
        return std::unexpected(std::string("Font dict: expected a dictionary, found ") + fonts.getTypeName());
    }
    // Picks a name with the given prefix that fonts does not already use.
    Result<std::string> name = allocate_resource_name(fonts, prefix, "font");
    if (!name) return name;
    try {
        // The encoding makes the bytes 160 to 255 the Latin-1 letters that
        // the width table measures, and 39 and 96 the quote and grave.
        QPDFObjectHandle font = qpdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        fonts.replaceKey("/" + *name, font);
    } catch (const std::exception& e) {
        return std::unexpected("Font dict mut: " + std::string(e.what()));
    }
    return name;
}

Status draw_text_boxes(QPDF& qpdf, const std::vector<TextBoxEdit>& boxes) {
    if (boxes.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());

    std::map<std::uint32_t, std::vector<const TextBoxEdit*>> by_page;
    for (const TextBoxEdit& box : boxes) by_page[box.pageNumber].push_back(&box);

    for (const auto& [number, page_boxes] : by_page) {
        std::optional<QPDFObjGen> page = page_at(*pages, number);
        // Page numbers with no matching page are skipped.
        if (!page) continue;
        Result<DisplayedPage> shown = displayed_page(qpdf, *page);
        if (!shown) return std::unexpected(shown.error());
        // Each page gets one new font resource, which all of its boxes share.
        Result<std::string> font = add_font_resource(qpdf, *page, "SmTb");
        if (!font) return std::unexpected(font.error());
        for (const TextBoxEdit* edit : page_boxes) {
            // Laid out on the page as shown, the text turns with the page
            // and reads upright.
            TextBoxLayout layout = layout_text_box(*edit, displayed_frame(*shown));
            std::vector<ContentOperation> operations = text_box_operations(*edit, layout, *font);
            if (shown->quarter_turns != 0) {
                // Inserted right after "q", the matrix turns the background and the text together,
                // and "Q" undoes it. Unrotated pages get no matrix.
                operations.insert(operations.begin() + 1, matrix_operation(frame_to_page(*shown)));
            }
            // Each box is appended as a stream of its own; an earlier box stays when a later one
            // fails.
            if (auto appended = append_page_content(qpdf, *page, std::move(operations)); !appended) {
                return std::unexpected("text box content: " + appended.error());
            }
        }
    }
    return {};
}

}  // namespace sheafmill
