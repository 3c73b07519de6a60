#include "pdf_edit/redaction/redact_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sheafmill {

Matrix multiply(const Matrix& m, const Matrix& n) {
    return {
        m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
        m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f,
    };
}

std::optional<Matrix> invert(const Matrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det)) return std::nullopt;
    const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    return Matrix{a, b, c, d, -(m.e * a + m.f * c), -(m.e * b + m.f * d)};
}

Point apply(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f}; }

namespace {

// Shapes closer than this to touching count as apart.
constexpr double touch = 1e-6;

struct Interval {
    double low, high;
};

template <std::size_t N>
Interval project(const std::array<Point, N>& points, Point axis) {
    Interval out{INFINITY, -INFINITY};
    for (const Point& p : points) {
        const double v = p.x * axis.x + p.y * axis.y;
        out.low = std::min(out.low, v);
        out.high = std::max(out.high, v);
    }
    return out;
}

bool apart(Interval a, Interval b) { return a.high < b.low + touch || b.high < a.low + touch; }

}  // namespace

bool drawn_box_meets(const Matrix& m, double x0, double y0, double x1, double y1, const PdfRect& region) {
    const std::array<Point, 4> quad = {apply(m, {x0, y0}), apply(m, {x1, y0}), apply(m, {x1, y1}),
                                       apply(m, {x0, y1})};
    const std::array<Point, 4> rect = {Point{region.x0, region.y0}, Point{region.x1, region.y0},
                                       Point{region.x1, region.y1}, Point{region.x0, region.y1}};
    // Separating axes: the region's sides, then the drawn box's.
    std::array<Point, 4> axes = {Point{1, 0}, Point{0, 1}, Point{m.b, -m.a}, Point{m.d, -m.c}};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        Point axis = axes[i];
        const double length = std::hypot(axis.x, axis.y);
        if (!(length > 1e-12)) continue;
        axis = {axis.x / length, axis.y / length};
        Interval q = project(quad, axis);
        Interval r = project(rect, axis);
        const bool quad_flat = q.high - q.low < touch;
        const bool rect_flat = r.high - r.low < touch;
        if (quad_flat || rect_flat) {
            // Something flat meets what it lies within, edges included.
            const Interval& flat = quad_flat ? q : r;
            const Interval& other = quad_flat ? r : q;
            if (flat.high < other.low - touch || flat.low > other.high + touch) return false;
            continue;
        }
        if (apart(q, r)) return false;
    }
    return true;
}

PdfRect spanning(Point p, Point q) {
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

bool contains(const PdfRect& r, Point p) { return r.x0 <= p.x && p.x <= r.x1 && r.y0 <= p.y && p.y <= r.y1; }

namespace {

// The part of a convex polygon on the inner side of one edge of a
// rectangle: inside(p) tells the side, cut(p, q) where the edge crosses pq.
template <typename Inside, typename Cut>
std::vector<Point> clip_to_edge(const std::vector<Point>& polygon, Inside inside, Cut cut) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        if (inside(p)) out.push_back(p);
        if (inside(p) != inside(q)) out.push_back(cut(p, q));
    }
    return out;
}

// The part of a convex polygon inside the rectangle.
std::vector<Point> clip(std::vector<Point> polygon, const PdfRect& r) {
    auto at_x = [](double x) {
        return [x](Point p, Point q) { return Point{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)}; };
    };
    auto at_y = [](double y) {
        return [y](Point p, Point q) { return Point{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y}; };
    };
    polygon = clip_to_edge(polygon, [&](Point p) { return p.x >= r.x0; }, at_x(r.x0));
    polygon = clip_to_edge(polygon, [&](Point p) { return p.x <= r.x1; }, at_x(r.x1));
    polygon = clip_to_edge(polygon, [&](Point p) { return p.y >= r.y0; }, at_y(r.y0));
    return clip_to_edge(polygon, [&](Point p) { return p.y <= r.y1; }, at_y(r.y1));
}

// The rectangle around the points, of which there is at least one.
PdfRect bounds_of(const std::vector<Point>& points) {
    PdfRect around = spanning(points.front(), points.front());
    for (const Point& p : points) {
        around = {std::min(around.x0, p.x), std::min(around.y0, p.y), std::max(around.x1, p.x),
                  std::max(around.y1, p.y)};
    }
    return around;
}

// Whether the regions together cover the rectangle: every cell that their
// edges cut it into lies in one of them (cells thinner than touching are
// passed over).
bool rect_covered(const PdfRect& area, const std::vector<PdfRect>& regions) {
    std::vector<double> xs{area.x0, area.x1}, ys{area.y0, area.y1};
    for (const PdfRect& r : regions) {
        for (double x : {r.x0, r.x1}) {
            if (area.x0 < x && x < area.x1) xs.push_back(x);
        }
        for (double y : {r.y0, r.y1}) {
            if (area.y0 < y && y < area.y1) ys.push_back(y);
        }
    }
    std::ranges::sort(xs);
    std::ranges::sort(ys);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            if (xs[i + 1] - xs[i] < touch || ys[j + 1] - ys[j] < touch) continue;
            const Point middle{(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2};
            if (std::ranges::none_of(regions, [&](const PdfRect& r) { return contains(r, middle); })) return false;
        }
    }
    return true;
}

}  // namespace

bool drawn_part_covered(const Matrix& m, const PdfRect& box, const PdfRect& page, const std::vector<PdfRect>& regions) {
    const std::vector<Point> part = clip({apply(m, {box.x0, box.y0}), apply(m, {box.x1, box.y0}),
                                          apply(m, {box.x1, box.y1}), apply(m, {box.x0, box.y1})},
                                         page);
    if (part.empty()) return false;
    const PdfRect around = bounds_of(part);
    if (around.x1 - around.x0 < touch || around.y1 - around.y0 < touch) return false;
    return rect_covered(around, regions);
}

namespace {

double area_of(const std::vector<Point>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::abs(twice) / 2;
}

// The area of the convex polygon that the regions cover: the regions' edges
// cut the plane into cells, each wholly inside or outside their union, and
// the polygon's part in each covered cell counts.
double covered_area(const std::vector<Point>& polygon, const std::vector<PdfRect>& regions) {
    std::vector<double> xs, ys;
    for (const PdfRect& r : regions) {
        xs.insert(xs.end(), {r.x0, r.x1});
        ys.insert(ys.end(), {r.y0, r.y1});
    }
    std::ranges::sort(xs);
    std::ranges::sort(ys);
    double area = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            if (!(xs[i] < xs[i + 1] && ys[j] < ys[j + 1])) continue;
            const Point middle{(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2};
            if (std::ranges::none_of(regions, [&](const PdfRect& r) { return contains(r, middle); }))
                continue;
            area += area_of(clip(polygon, {xs[i], ys[j], xs[i + 1], ys[j + 1]}));
        }
    }
    return area;
}

}  // namespace

double drawn_box_covered_share(const Matrix& m, const PdfRect& box, const std::optional<PdfRect>& page,
                               const std::vector<PdfRect>& regions) {
    const std::vector<Point> drawn = {apply(m, {box.x0, box.y0}), apply(m, {box.x1, box.y0}),
                                      apply(m, {box.x1, box.y1}), apply(m, {box.x0, box.y1})};
    const double whole = area_of(drawn);
    if (!(whole > 0) || !std::isfinite(whole)) return 0;
    const std::vector<Point> shown = page ? clip(drawn, *page) : drawn;
    if (shown.empty()) return 1;
    // The parts of the regions around the box's shown part (which lies on
    // the page): the others add nothing, and a page of many regions stays
    // cheap.
    const PdfRect around = bounds_of(shown);
    std::vector<PdfRect> near;
    for (const PdfRect& r : regions) {
        const PdfRect part{std::max(r.x0, around.x0), std::max(r.y0, around.y0), std::min(r.x1, around.x1),
                           std::min(r.y1, around.y1)};
        if (part.x0 < part.x1 && part.y0 < part.y1) near.push_back(part);
    }
    const double off_page = whole - area_of(shown);
    return std::clamp((off_page + covered_area(shown, near)) / whole, 0.0, 1.0);
}

bool drawn_box_meets_any(const Matrix& m, double x0, double y0, double x1, double y1,
                         const std::vector<PdfRect>& regions) {
    return std::ranges::any_of(regions,
                               [&](const PdfRect& r) { return drawn_box_meets(m, x0, y0, x1, y1, r); });
}

}  // namespace sheafmill
