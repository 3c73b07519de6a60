// The geometry of cutting line art: flattened curves stay within the
// tolerance, lines are cut exactly at the regions' edges, and areas lose
// just the regions.
#include "pdf_edit/redaction/path_clip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace sheafmill {
namespace {

using Polyline = std::vector<Point>;

// Evaluates the cubic Bézier in Bernstein form, with weights s³, 3s²t, 3st² and t³ where s = 1 −
// t. So t = 0 gives p0 and t = 1 gives p3, and the checks below measure flatten_cubic against this
// direct formula.
Point bezier(Point p0, Point p1, Point p2, Point p3, double t) {
    const double s = 1 - t;
    return {s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
            s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y};
}

// Projects p onto the line through a and b and clamps the parameter to 0..1, so beyond either end
// the nearest end point counts. A segment of no length gives t = 0 and the distance to a. For p
// (5, 5), a (0, 0) and b (10, 0): t = 0.5, the foot is (5, 0) and the distance is 5.
double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Takes the least distance over each pair of neighbouring points. With fewer than two points there
// is no segment and the result stays infinite, so any check against a tolerance fails.
double distance_to_polyline(Point p, const Polyline& line) {
    double best = INFINITY;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, distance_to_segment(p, line[i], line[i + 1]));
    return best;
}

// A contour of straight lines through the points.
Contour lines(const Polyline& points, bool closed) {
    // Every point after the first becomes a straight segment, with curve false and the control
    // points left default. points must not be empty, since front() is read; one point gives a
    // contour with no segments.
    Contour contour{points.front(), {}, closed};
    for (std::size_t i = 1; i < points.size(); ++i) contour.segments.push_back({false, {}, {}, points[i]});
    return contour;
}

// The contour's points: its start and every segment's end.
Polyline corners(const Contour& contour) {
    // Curve control points are left out, so for a contour built by lines() this gives back the
    // points it was built from.
    Polyline points{contour.start};
    for (const PathSegment& s : contour.segments) points.push_back(s.to);
    return points;
}

// The contour as a polyline along its curves.
Polyline flattened(const Contour& contour) {
    // Each curve is flattened from points.back(), which is the previous segment's end, at the fine
    // tolerance 0.001, so area sums and radius checks follow the curves closely.
    Polyline points{contour.start};
    for (const PathSegment& s : contour.segments) {
        if (s.curve) {
            flatten_cubic(points.back(), s.c1, s.c2, s.to, 0.001, points);
        } else {
            points.push_back(s.to);
        }
    }
    return points;
}

// A test curve: its four control points and a label for SCOPED_TRACE.
struct Curve {
    const char* what;
    Point p0, p1, p2, p3;
};

// The distance from the point to the nearest point of the curve: the
// nearest of 400 steps, then narrowed down around it.
double distance_to_curve(Point p, const Curve& c) {
    // t is clamped because the bracket of the search below reaches one step past 0 or 1 when the
    // best sample lies at an end.
    auto distance = [&](double t) {
        const Point q = bezier(c.p0, c.p1, c.p2, c.p3, std::clamp(t, 0.0, 1.0));
        return std::hypot(q.x - p.x, q.y - p.y);
    };
    constexpr int steps = 400;
    int best = 0;
    // Samples t = 0, 1/400, …, 1 and keeps the first nearest sample; a later sample only wins when
    // it is strictly nearer.
    for (int i = 1; i <= steps; ++i) {
        if (distance(static_cast<double>(i) / steps) < distance(static_cast<double>(best) / steps)) best = i;
    }
    // The minimum is taken to lie within one step either side of the best sample, which holds when
    // the distance has a single dip there.
    double low = (best - 1.0) / steps, high = (best + 1.0) / steps;
    // Ternary search: each round keeps two thirds of the bracket, so 100 rounds shrink its width
    // of 2/400 by (2/3)^100, to about 1e-20, far finer than the 1e-6 checks below need.
    for (int i = 0; i < 100; ++i) {
        const double a = low + (high - low) / 3, b = high - (high - low) / 3;
        // When a is nearer than b, the minimum cannot lie beyond b, so the upper third goes;
        // otherwise the lower third does.
        if (distance(a) < distance(b)) {
            high = b;
        } else {
            low = a;
        }
    }
    return distance((low + high) / 2);
}

// Checks both directions: each of 2001 samples of the curve must lie within the tolerance of the
// polyline, and every polyline point within it of the curve. Together these show the polyline
// neither cuts corners nor strays off the curve.
TEST(FlattenCubic, EveryPointOfTheCurveLiesWithinTheToleranceOfThePolylineAndBack) {
    // Besides ordinary arcs, this covers a loop whose ends meet, a straight line with its control
    // points on it, and a curve of no extent at all; each must still end exactly at p3.
    const std::vector<Curve> curves = {
        {"a quarter circle of a letter", {0, 0}, {0, 5.5}, {4.5, 10}, {10, 10}},
        {"a wide arc of a map", {0, 0}, {300, 400}, {600, -400}, {900, 0}},
        {"a loop", {0, 0}, {100, 100}, {-100, 100}, {0, 0}},
        {"a straight line", {1, 1}, {2, 2}, {3, 3}, {4, 4}},
        {"a single point", {5, 5}, {5, 5}, {5, 5}, {5, 5}},
    };
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.what);
        // Runs once with a coarse tolerance and once with the library's own flattening_tolerance.
        for (double tolerance : {0.5, flattening_tolerance}) {
            // The polyline is started with p0 by hand, because flatten_cubic appends after it, the
            // way flattened() above uses it.
            Polyline line{c.p0};
            flatten_cubic(c.p0, c.p1, c.p2, c.p3, tolerance, line);
            // Exact equality: the last point must be p3 itself, not a computed point near it, so
            // that a following segment starts where this one ended.
            EXPECT_EQ(line.back().x, c.p3.x);
            EXPECT_EQ(line.back().y, c.p3.y);
            double worst_curve = 0, worst_line = 0;
            for (int i = 0; i <= 2000; ++i) {
                worst_curve = std::max(
                    worst_curve, distance_to_polyline(bezier(c.p0, c.p1, c.p2, c.p3, i / 2000.0), line));
            }
            for (const Point& p : line) worst_line = std::max(worst_line, distance_to_curve(p, c));
            EXPECT_LE(worst_curve, tolerance) << tolerance;
            EXPECT_LE(worst_line, tolerance) << tolerance;
        }
    }
}

// Spans 10 to 20 on both axes, in the order x0, y0, x1, y1 that the corner check in the area test
// reads.
const PdfRect region{10, 10, 20, 20};

// One case: the line's points, whether it closes, the regions, whether enters_regions should
// report entering, and the expected stretches' points in order.
struct LineCase {
    const char* what;
    Polyline line;
    bool closed;
    std::vector<PdfRect> regions;
    bool enters;
    std::vector<Polyline> outside;
};

TEST(LineOutside, CutsAtTheRegionsEdgesAndKeepsTheRestInOrder) {
    // Touching is not entering, so a line along an edge or through a corner is kept whole.
    // Overlapping regions cut once over their union, 10 to 30, leaving no stretch of no length
    // between 18 and 20. The closed square loses its corner (15, 15): it leaves the region at (15,
    // 10) and comes back at (10, 15). The parts on either side of its first point are joined into
    // one stretch from (10, 15) round to (15, 10), whichever corner it starts at.
    const std::vector<LineCase> cases = {
        {"a line across a region",
         {{0, 15}, {30, 15}},
         false,
         {region},
         true,
         {{{0, 15}, {10, 15}}, {{20, 15}, {30, 15}}}},
        {"a slanted line into a region", {{0, 0}, {15, 15}}, false, {region}, true, {{{0, 0}, {10, 10}}}},
        {"a line wholly inside", {{12, 12}, {18, 18}, {12, 18}}, false, {region}, true, {}},
        {"a line along an edge", {{0, 10}, {30, 10}}, false, {region}, false, {{{0, 10}, {30, 10}}}},
        {"a line through a corner",
         {{0, 0}, {30, 30}},
         false,
         {PdfRect{10, 20, 20, 30}},
         false,
         {{{0, 0}, {30, 30}}}},
        {"a line beside", {{0, 0}, {5, 30}}, false, {region}, false, {{{0, 0}, {5, 30}}}},
        {"a line across two regions that overlap, cut once",
         {{0, 15}, {40, 15}},
         false,
         {region, PdfRect{18, 12, 30, 18}},
         true,
         {{{0, 15}, {10, 15}}, {{30, 15}, {40, 15}}}},
        {"a line across two regions apart",
         {{0, 15}, {40, 15}},
         false,
         {region, PdfRect{25, 0, 30, 30}},
         true,
         {{{0, 15}, {10, 15}}, {{20, 15}, {25, 15}}, {{30, 15}, {40, 15}}}},
        {"a closed square cut at one side, opened there and joined across its first point",
         {{0, 0}, {15, 0}, {15, 15}, {0, 15}},
         true,
         {region},
         true,
         {{{10, 15}, {0, 15}, {0, 0}, {15, 0}, {15, 10}}}},
        {"a closed square whose first point lies inside",
         {{15, 15}, {0, 15}, {0, 0}, {15, 0}},
         true,
         {region},
         true,
         {{{10, 15}, {0, 15}, {0, 0}, {15, 0}, {15, 10}}}},
        {"a closed square around a region",
         {{0, 0}, {30, 0}, {30, 30}, {0, 30}},
         true,
         {region},
         false,
         {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}}},
        {"a point inside", {{15, 15}}, false, {region}, true, {}},
        {"a point outside", {{5, 5}}, false, {region}, false, {{{5, 5}}}},
        {"a dot of no length inside", {{15, 15}, {15, 15}}, false, {region}, true, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enters_regions(lines(c.line, c.closed), c.regions), c.enters);
        std::vector<Polyline> outside;
        for (const Stretch& stretch : line_outside(lines(c.line, c.closed), c.regions)) {
            // A contour that enters a region never comes back closed, because the cut opens it.
            // One that does not enter may come back closed, like the square around the region.
            EXPECT_FALSE(stretch.contour.closed && c.enters);
            outside.push_back(corners(stretch.contour));
        }
        // ASSERT rather than EXPECT, so the indexing below stays within both vectors.
        ASSERT_EQ(outside.size(), c.outside.size());
        for (std::size_t i = 0; i < outside.size(); ++i) {
            ASSERT_EQ(outside[i].size(), c.outside[i].size()) << "stretch " << i;
            for (std::size_t j = 0; j < outside[i].size(); ++j) {
                // Cut points are computed intersections, hence the 1e-9 margin rather than exact
                // equality.
                EXPECT_NEAR(outside[i][j].x, c.outside[i][j].x, 1e-9) << "stretch " << i << " point " << j;
                EXPECT_NEAR(outside[i][j].y, c.outside[i][j].y, 1e-9) << "stretch " << i << " point " << j;
            }
        }
    }
}

// The area that the outlines enclose, holes (running the other way) taken off.
double enclosed(const std::vector<Contour>& contours) {
    // Applies the shoelace formula to each flattened outline, with the index wrapping round
    // through % to close it. Signs are summed over all contours before abs, so a contour running
    // the other way subtracts: square(0, 0, 30) gives +900 and the clockwise inner_reversed −400,
    // 500 in all.
    double sum = 0;
    for (const Contour& contour : contours) {
        const Polyline o = flattened(contour);
        for (std::size_t i = 0; i < o.size(); ++i) {
            const Point& a = o[i];
            const Point& b = o[(i + 1) % o.size()];
            sum += a.x * b.y - b.x * a.y;
        }
    }
    return std::abs(sum / 2);
}

// Counterclockwise with y up: from (x0, y0) along x, then up, then back, so its shoelace sum is
// positive.
Contour square(double x0, double y0, double size) {
    return lines({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, true);
}

// One case: the outlines, the fill rule, the regions, and the area expected to remain.
struct AreaCase {
    const char* what;
    std::vector<Contour> outlines;
    FillRule rule;
    std::vector<PdfRect> regions;
    double area;
};

TEST(AreaOutside, TakesTheRegionsOutOfTheAreaByTheFillRule) {
    // Runs clockwise, against square(), so under the nonzero rule the winding inside it is 1 − 1 =
    // 0 and it is a hole.
    const Contour inner_reversed = lines({{5, 5}, {5, 25}, {25, 25}, {25, 5}}, true);
    // The corner overlap is 5 by 5, giving 225 − 25. Squares winding alike have winding 2 inside,
    // which nonzero fills (900) and even-odd leaves as a hole (900 − 400). The strip y 10 to 20
    // crosses the ring over 30 × 10 = 300, of which 200 is hole, giving 500 − 100. The overlapping
    // regions cover 100 + 100 − 25 = 175.
    const std::vector<AreaCase> cases = {
        {"a square with a region over its corner", {square(0, 0, 15)}, FillRule::nonzero, {region}, 225 - 25},
        {"a square around a region", {square(0, 0, 30)}, FillRule::nonzero, {region}, 900 - 100},
        {"a square inside a region", {square(12, 12, 5)}, FillRule::nonzero, {region}, 0},
        {"two squares winding alike, filled by the nonzero rule",
         {square(0, 0, 30), square(5, 5, 20)},
         FillRule::nonzero,
         {PdfRect{40, 40, 50, 50}},
         900},
        {"two squares winding alike, filled by the even-odd rule",
         {square(0, 0, 30), square(5, 5, 20)},
         FillRule::even_odd,
         {PdfRect{40, 40, 50, 50}},
         500},
        {"a ring by the nonzero rule, cut across",
         {square(0, 0, 30), inner_reversed},
         FillRule::nonzero,
         {PdfRect{-1, 10, 31, 20}},
         500 - 100},
        {"two regions that overlap, over one square",
         {square(0, 0, 30)},
         FillRule::nonzero,
         {region, PdfRect{15, 15, 25, 25}},
         900 - 175},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT so that *area below is only read on success; on failure the error message is
        // printed.
        Result<std::vector<Contour>> area = area_outside(c.outlines, c.rule, c.regions);
        ASSERT_TRUE(area) << area.error();
        // The 1e-3 margin leaves room for the flattening in enclosed().
        EXPECT_NEAR(enclosed(*area), c.area, 1e-3);
        for (const Contour& contour : *area) {
            // Every contour of an area comes back closed.
            EXPECT_TRUE(contour.closed);
            for (const Point& p : corners(contour)) {
                for (const PdfRect& r : c.regions) {
                    // No corner may lie strictly inside a region. The 1e-4 margin lets corners on
                    // a region's edges, where cuts land, count as outside.
                    EXPECT_FALSE(r.x0 + 1e-4 < p.x && p.x < r.x1 - 1e-4 && r.y0 + 1e-4 < p.y &&
                                 p.y < r.y1 - 1e-4)
                        << p.x << " " << p.y;
                }
            }
        }
    }
}

// A circle of radius 10 around 0 0 in four quarters, counterclockwise from
// its rightmost point.
Contour circle() {
    // k is 10 × 4/3 × (√2 − 1), the usual control distance for a quarter circle drawn by a cubic.
    // The quarters run (10, 0), (0, 10), (−10, 0), (0, −10) and back.
    constexpr double k = 5.5228475;
    return {{10, 0},
            {{true, {10, k}, {k, 10}, {0, 10}},
             {true, {-k, 10}, {-10, k}, {-10, 0}},
             {true, {-10, -k}, {-k, -10}, {0, -10}},
             {true, {k, -10}, {10, -k}, {10, 0}}},
            true};
}

// Points count as equal within 1e-4 on each axis, since they are recomputed through clipping.
bool same_point(Point a, Point b) { return std::abs(a.x - b.x) < 1e-4 && std::abs(a.y - b.y) < 1e-4; }

TEST(AreaOutside, WhatStaysOfACurveIsThatCurve) {
    // The region covers x ≤ 0, the left half, so what stays is the right half, of area π·10²/2 ≈
    // 157.08.
    Result<std::vector<Contour>> area =
        area_outside({circle()}, FillRule::nonzero, {PdfRect{-20, -20, 0, 20}});
    ASSERT_TRUE(area) << area.error();
    ASSERT_EQ(area->size(), 1u);
    EXPECT_NEAR(enclosed(*area), std::numbers::pi * 100 / 2, 0.05);
    // The right half is the two quarters it was, whichever way round.
    const Contour whole = circle();
    int quarters = 0;
    Point from = area->front().start;
    for (const PathSegment& s : area->front().segments) {
        // Quarter 0 runs from the start (10, 0) to (0, 10), and quarter 3 from segments[2].to, (0,
        // −10), back to (10, 0). A segment matches one of them forwards, or backwards with its
        // ends and control points swapped.
        for (std::size_t q : {0u, 3u}) {
            const Point q_from = q == 0 ? whole.start : whole.segments[2].to;
            const PathSegment& original = whole.segments[q];
            const bool forwards = same_point(from, q_from) && same_point(s.c1, original.c1) &&
                                  same_point(s.c2, original.c2) && same_point(s.to, original.to);
            const bool backwards = same_point(from, original.to) && same_point(s.c1, original.c2) &&
                                   same_point(s.c2, original.c1) && same_point(s.to, q_from);
            // Only curve segments count, so the straight edge closing the half along x = 0 never
            // adds one. Exactly two matches show both quarters kept as they were rather than
            // re-fitted.
            if (s.curve && (forwards || backwards)) ++quarters;
        }
        // Segments store only their end, so the start of the next segment is carried here.
        from = s.to;
    }
    EXPECT_EQ(quarters, 2);
}

TEST(LineOutside, ACurveCutAtARegionKeepsThePartOfItOutside) {
    // As a line, the right half comes back as one open stretch from (0, −10) through (10, 0) to
    // (0, 10), made of two quarter curves.
    const std::vector<Stretch> outside = line_outside(circle(), {PdfRect{-20, -20, 0, 20}});
    ASSERT_EQ(outside.size(), 1u);
    const Contour& half = outside.front().contour;
    EXPECT_FALSE(half.closed);
    EXPECT_TRUE(same_point(half.start, {0, -10})) << half.start.x << " " << half.start.y;
    ASSERT_EQ(half.segments.size(), 2u);
    EXPECT_TRUE(same_point(half.segments.back().to, {0, 10}));
    // The 0.01 margin covers both the flattening and the small gap between the cubic quarters and
    // a true circle of radius 10.
    for (const Point& p : flattened(half)) EXPECT_NEAR(std::hypot(p.x, p.y), 10, 0.01);

    // Cut across a quarter, what stays of it lies on it.
    const Curve quarter{"", {10, 0}, {10, 5.5228475}, {5.5228475, 10}, {0, 10}};
    const std::vector<Stretch> part = line_outside(
        Contour{quarter.p0, {{true, quarter.p1, quarter.p2, quarter.p3}}, false}, {PdfRect{-20, 5, 20, 20}});
    ASSERT_EQ(part.size(), 1u);
    const Contour& kept = part.front().contour;
    // The kept part stays one curve, not a run of lines.
    ASSERT_EQ(kept.segments.size(), 1u);
    EXPECT_TRUE(kept.segments.front().curve);
    // The cut end is found on the curve within flattening_tolerance of y = 5.
    EXPECT_NEAR(kept.segments.front().to.y, 5, flattening_tolerance);
    // Every flattened point lies within 1e-6 of the original quarter, so the kept piece is that
    // curve cut short, not a new curve fitted near it.
    for (const Point& p : flattened(kept)) EXPECT_LT(distance_to_curve(p, quarter), 1e-6);
}

TEST(LineOutside, EachStretchSaysWhereOnTheContourItBegins) {
    // The circle's right half begins a quarter before its start.
    const std::vector<Stretch> half = line_outside(circle(), {PdfRect{-20, -20, 0, 20}});
    ASSERT_EQ(half.size(), 1u);
    // The half begins at the start of quarter 3, (0, −10), with t 0.
    EXPECT_EQ(half.front().segment, 3u);
    EXPECT_NEAR(half.front().t, 0, 1e-9);
    // length_to measures along the contour from its start: three quarters of the circumference 20π
    // is 15π.
    EXPECT_NEAR(length_to(circle(), half.front().segment, half.front().t), 15 * std::numbers::pi, 0.01);

    // A closed square cut at its second side: kept apart at its start when
    // asked, the stretch after the cut begins half way along that side.
    const Contour square_contour = square(0, 0, 10);
    // The region crosses the second side, (10, 0) to (10, 10), from y = 4 to y = 6. The final
    // false keeps the stretches apart at the contour's start instead of joining them across it, as
    // in the closed cases above, so there are two stretches.
    const std::vector<Stretch> apart = line_outside(square_contour, {PdfRect{5, 4, 20, 6}}, false);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].segment, 0u);
    EXPECT_EQ(apart[1].segment, 1u);
    // The second stretch resumes at y = 6 on segment 1, six tenths of the way along it.
    EXPECT_NEAR(apart[1].t, 0.6, 1e-9);
    // Side 0 is 10 long, plus 0.6 × 10 along side 1, giving 16.
    EXPECT_NEAR(length_to(square_contour, apart[1].segment, apart[1].t), 16, 1e-9);
    // The end of the last side is the whole perimeter, 4 × 10.
    EXPECT_NEAR(length_to(square_contour, 3, 1), 40, 1e-9);
}

TEST(AreaOutside, FailsForCoordinatesBeyondReach) {
    // Coordinates of 1e300, and a NaN coordinate, each make area_outside give a failed Result,
    // which tests as false.
    EXPECT_FALSE(area_outside({square(0, 0, 1e300)}, FillRule::nonzero, {region}));
    EXPECT_FALSE(area_outside({lines({{0, 0}, {NAN, 0}, {1, 1}}, true)}, FillRule::nonzero, {region}));
}

}  // namespace
}  // namespace sheafmill
