// The plane geometry of cutting line art at the regions, in the page's user
// space: lines and curves cut where they enter a region, and filled areas
// less the regions. What stays of a curve is drawn as that curve, or the
// part of it, so that it renders as before.
#pragma once

#include <vector>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/redact_geometry.hpp"
#include "records/result.hpp"

namespace sheafmill {

// A straight line or a cubic Bézier curve from where the one before ended.
struct PathSegment {
    bool curve = false;
    Point c1, c2;  // the control points of a curve
    Point to;
};

// One subpath: from its start through its segments, back to its start
// when closed.
struct Contour {
    Point start;
    std::vector<PathSegment> segments;
    bool closed = false;
};

// How far the curves may be taken for straight chords in the computations,
// in points of the page: far below what a rendering at any usual resolution
// can show. Cuts across a curve lie within this of where the curve meets
// the region's edge.
inline constexpr double flattening_tolerance = 0.002;

// Appends to out the points that follow p0 along the cubic Bézier curve
// p0 p1 p2 p3, the last of them p3, such that the polyline from p0 through
// them strays from the curve by no more than tolerance.
void flatten_cubic(Point p0, Point p1, Point p2, Point p3, double tolerance, std::vector<Point>& out);

// Whether the contour passes through the inside of a region; running along
// a region's edge or through its corner does not count. A contour of a
// single point enters when the point lies inside.
bool enters_regions(const Contour& contour, const std::vector<PdfRect>& regions);

// A stretch of a contour that line_outside keeps, and where on the contour
// it begins: the segment (the line that closes a contour counted last) and
// the parameter along it.
struct Stretch {
    Contour contour;
    std::size_t segment = 0;
    double t = 0;
};

// The stretches of the contour that lie outside the insides of the regions,
// in order along it and in its direction, as open contours. A closed
// contour that a region cuts opens there, the stretch through its start in
// one piece unless told to keep the two apart; one that no region cuts is
// given back as it is.
std::vector<Stretch> line_outside(const Contour& contour, const std::vector<PdfRect>& regions,
                                  bool join_at_start = true);

// The length of the contour from its start to parameter t of its segment
// (as line_outside counts them).
double length_to(const Contour& contour, std::size_t segment, double t);

enum class FillRule { nonzero, even_odd };

// The area that the contours (taken as closed) fill together by the rule,
// less the regions: closed contours that do not overlap, holes running
// against the contours around them, so that either rule fills them alike.
// Fails when a coordinate is too large to compute with.
Result<std::vector<Contour>> area_outside(const std::vector<Contour>& contours, FillRule rule,
                                          const std::vector<PdfRect>& regions);

}  // namespace sheafmill
