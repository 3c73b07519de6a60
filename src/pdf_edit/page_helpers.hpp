// What the drawing stages share: following references, a page's visible box,
// page fractions into user space, PDF's affine map, a page's own resources,
// free resource names, and new content streams on a page. Coordinates are in
// the page's unrotated space; /Rotate is never read here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/content_encoder.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The visible rectangle of a page: lower-left corner and size, each side at
// least 1.
struct PageBox {
    double x0 = 0, y0 = 0, width = 1, height = 1;
};

// An affine map in PDF order, [a b c d e f]: (x, y) goes to
// (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// A rectangle in user space, x0 <= x1 and y0 <= y1.
struct PdfRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RgbColor {
    float r = 0, g = 0, b = 0;
};

// The pages in page-tree order (index 0 is page 1). The error is the object
// model's message.
Result<std::vector<QPDFObjGen>> page_map(QPDF& qpdf);

// The id of the 1-based page number, or nothing for 0 and numbers past the end.
std::optional<QPDFObjGen> page_at(const std::vector<QPDFObjGen>& pages, std::uint32_t number);

// The object a reference names (an object that is no reference is itself the
// result); a dangling reference is returned as the reference itself.
QPDFObjectHandle resolve_object(QPDF& qpdf, QPDFObjectHandle object);

// The integers and reals among the first four elements of an array, each
// resolved, as doubles; other elements are skipped.
std::vector<double> box_numbers(QPDF& qpdf, QPDFObjectHandle array);

// A box ("CropBox", "MediaBox") of the page or, failing that, of its nearest
// ancestor that has a usable one; at most 64 dictionaries are visited.
std::optional<std::array<double, 4>> inherited_page_attr(QPDF& qpdf, QPDFObjGen page, std::string_view key);

// The boxes a page is shown with, in user space: its media box (letter size,
// 612 × 792, when it has none or one without area), and the part of its crop
// box that lies on that media box (the media box when it has no crop box,
// one without area, or one whose part on the media box has no area).
// as_given tells whether the page's own boxes say so to every reader; a
// page whose boxes need a fallback does not. A page with neither box is
// "page missing MediaBox".
struct PageBoxes {
    PdfRect media;
    PdfRect shown;
    bool as_given = true;
};
Result<PageBoxes> page_boxes(QPDF& qpdf, QPDFObjGen page);

// The shown part of page_boxes, each side at least 1, or its error.
Result<PageBox> page_box(QPDF& qpdf, QPDFObjGen page);

// Writes the boxes of page_boxes into a page whose own boxes are not as
// given ("MediaBox" the media box, "CropBox" the shown part), so that every
// reader shows the page as its viewer does; other pages stay as they are.
// Fails as page_boxes does, or with "page dict: " or "page dict mut: " and
// the library's message.
Status write_shown_boxes(QPDF& qpdf, QPDFObjGen page);

// Page fractions (origin top left, y down) into user space, clamped to the page.
PdfRect norm_rect_to_page(double x, double y, double w, double h, const PageBox& box);

// The id of the page's own indirect resources dictionary; a direct or
// inherited dictionary is copied into a new object first.
Result<QPDFObjGen> page_resources_ref(QPDF& qpdf, QPDFObjGen page);

// The id of the indirect dictionary under category ("Font", "XObject") of the
// resources dictionary, made or copied into a new object as needed.
Result<QPDFObjGen> resource_category_ref(QPDF& qpdf, QPDFObjGen resources, std::string_view category);

// A key not yet in the category dictionary: prefix, else prefix2 up to
// prefix1000 (the name without its slash); or
// "could not allocate " + kind_word + " name". Only picks the name.
Result<std::string> allocate_resource_name(QPDFObjectHandle category, std::string_view prefix,
                                           std::string_view kind_word);

// The streams a page's "Contents" draws, as a new array of references: a
// reference to an array of streams stands for that array's elements (the
// array itself in a new array would leave the page's drawing unreadable).
// Only references to streams are kept: a deleted object or any other value
// in an array of streams is something readers can only skip.
QPDFObjectHandle content_stream_list(QPDF& qpdf, QPDFObjectHandle contents);

// Encodes the operations and adds them to the page as one new content stream
// after its existing content, making "Contents" an array.
Status append_page_content(QPDF& qpdf, QPDFObjGen page, std::vector<ContentOperation> operations);

}  // namespace sheafmill
