// The page as it is shown. Edits are measured on the page turned by its own
// or inherited "Rotate" and drawn in its unrotated space: the one mapping
// from fractions of the shown page into the page's user space.
#pragma once

#include <array>

#include <qpdf/QPDF.hh>

#include "pdf_edit/page_helpers.hpp"
#include "records/result.hpp"

namespace sheafmill {

struct PdfPoint {
    double x = 0, y = 0;
};

// A page's unrotated box, shown turned clockwise by quarter_turns (0 to 3).
struct DisplayedPage {
    PageBox box;
    int quarter_turns = 0;
};

// The clockwise quarter turns the page is shown with: its "Rotate", else the
// nearest ancestor's (at most 64 dictionaries), a whole number of degrees
// brought into 0..359; one that is no multiple of 90 counts as 0, as for
// the page's viewer.
int page_quarter_turns(QPDF& qpdf, QPDFObjGen page);

// The page's box (page_box and its error) and its quarter turns.
Result<DisplayedPage> displayed_page(QPDF& qpdf, QPDFObjGen page);

// The shown page as a box of its own: the unrotated box's lower-left corner,
// the sides swapped for a quarter or three-quarter turn. Laid out in it,
// content reads upright as shown once frame_to_page maps it onto the page.
PageBox displayed_frame(const DisplayedPage& page);

// From the shown frame into the page's user space; the identity when the
// page is not turned.
Matrix frame_to_page(const DisplayedPage& page);

// first, then second.
Matrix concatenate(const Matrix& first, const Matrix& second);

PdfPoint apply(const Matrix& m, PdfPoint p);

// The "cm" operation of the matrix, its six numbers as reals.
ContentOperation matrix_operation(const Matrix& m);

// The corners of a rectangle in fractions of the shown page (origin top
// left, clamped like norm_rect_to_page), in user space, in the order lower
// left, lower right, upper right, upper left as shown.
std::array<PdfPoint, 4> displayed_rect_corners(double x, double y, double w, double h, const DisplayedPage& page);

// The same rectangle as the rectangle of user space it covers.
PdfRect displayed_rect_to_page(double x, double y, double w, double h, const DisplayedPage& page);

// A point in fractions of the shown page, clamped to it, in user space.
PdfPoint displayed_point_to_page(double x, double y, const DisplayedPage& page);

}  // namespace sheafmill
