// The plane geometry of redaction: matrices, and whether a shape drawn
// through a matrix meets a region.
#pragma once

#include <optional>
#include <vector>

#include "pdf_edit/page_helpers.hpp"

namespace sheafmill {

// m × n: first m, then n.
Matrix multiply(const Matrix& m, const Matrix& n);

// The inverse, when the matrix has one.
std::optional<Matrix> invert(const Matrix& m);

struct Point {
    double x = 0, y = 0;
};

Point apply(const Matrix& m, Point p);

// Whether the rectangle x0..x1 × y0..y1 (in the space that m maps from)
// drawn through m meets the region with more than an edge or a corner. A
// degenerate rectangle meets a region it lies inside of, and a degenerate
// region meets what it crosses.
bool drawn_box_meets(const Matrix& m, double x0, double y0, double x1, double y1, const PdfRect& region);

// The rectangle with the two points as opposite corners.
PdfRect spanning(Point p, Point q);

// Whether the point lies in the rectangle, edges included.
bool contains(const PdfRect& r, Point p);

// Whether the regions together cover all of the part of the box (in the
// space that m maps from) drawn through m that lies on the page, edges
// included; a box with no part of any area on the page is not covered.
// The part is taken as the rectangle around it, which is the part itself
// unless m turns or slants the box.
bool drawn_part_covered(const Matrix& m, const PdfRect& box, const PdfRect& page, const std::vector<PdfRect>& regions);

bool drawn_box_meets_any(const Matrix& m, double x0, double y0, double x1, double y1,
                         const std::vector<PdfRect>& regions);

// The share of the area of the box (in the space that m maps from) drawn
// through m that the regions cover, the part that lies off the page (when
// there is one) counted as covered: 0 to 1, and 0 for a box drawn flat.
double drawn_box_covered_share(const Matrix& m, const PdfRect& box, const std::optional<PdfRect>& page,
                               const std::vector<PdfRect>& regions);

}  // namespace sheafmill
