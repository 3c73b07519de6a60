#include "pdf_edit/redaction/redact_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

bool drawn_box_meets_any(const Matrix& m, double x0, double y0, double x1, double y1,
                         const std::vector<PdfRect>& regions) {
    return std::ranges::any_of(regions,
                               [&](const PdfRect& r) { return drawn_box_meets(m, x0, y0, x1, y1, r); });
}

}  // namespace sheafmill
