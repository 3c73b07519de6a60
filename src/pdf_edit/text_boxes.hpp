// Text boxes drawn into the page content: an optional white background and
// the lines of text in Helvetica, the box grown and the size fitted so that
// the text stays on the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Draws every box on its page (boxes on missing pages are skipped): one font
// per page and one content stream per box, in list order.
Status draw_text_boxes(QPDF& qpdf, const std::vector<TextBoxEdit>& boxes);

// Adds a Helvetica font to the page's own font resources under a free name
// from prefix, and gives that name (without its slash).
Result<std::string> add_font_resource(QPDF& qpdf, QPDFObjGen page, std::string_view prefix);

// Where one box is drawn and at which size, in user space.
struct TextBoxLayout {
    double left = 0, bottom = 0, width = 1, height = 1;
    double size = 4;
    std::vector<std::string> lines;
};
TextBoxLayout layout_text_box(const TextBoxEdit& box, const PageBox& page);

// The content operations of one laid-out box with the page's font name.
std::vector<ContentOperation> text_box_operations(const TextBoxEdit& box, const TextBoxLayout& layout,
                                                  const std::string& font_name);

// The advance width of UTF-8 text in Helvetica at the size, in user units.
double text_width_helvetica(std::string_view text, double size);

// The text cut at every line feed; "" gives one empty line.
std::vector<std::string> split_text_lines(std::string_view text);

// "#rrggbb" or "#rgb" (blanks around, any case, any number of "#"), else the
// fallback 0.067 0.094 0.153.
RgbColor parse_hex_color(std::string_view text);

// One byte per character: the low 8 bits of its code point.
std::string text_to_single_bytes(std::string_view line);

}  // namespace sheafmill
