#include "pdf_edit/redaction/path_clip.hpp"

#include <algorithm>
#include <array>
#include <clipper.hpp>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace sheafmill {
namespace {

Point bezier_at(Point p0, Point p1, Point p2, Point p3, double t) {
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y};
}

// Into how many equal steps of its parameter a curve is cut so that the
// chords stray from it by no more than the tolerance: they stray by at most
// 3/4 of the larger second difference of the control points, divided by the
// square of the steps.
int cubic_steps(Point p0, Point p1, Point p2, Point p3, double tolerance) {
    const double d = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                              std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    constexpr int most_steps = 4096;
    const double wanted = std::ceil(std::sqrt(0.75 * d / tolerance));
    if (!std::isfinite(wanted)) return most_steps;
    return std::clamp(static_cast<int>(std::min(wanted, 1e6)), 1, most_steps);
}

// One segment of a contour with the point it starts from; the line that
// closes a contour is one too.
struct Piece {
    Point from;
    PathSegment segment;

    Point at(double t) const {
        if (t <= 0) return from;
        if (t >= 1) return segment.to;
        if (!segment.curve)
            return {from.x + (segment.to.x - from.x) * t, from.y + (segment.to.y - from.y) * t};
        return bezier_at(from, segment.c1, segment.c2, segment.to, t);
    }
    int steps() const {
        return segment.curve ? cubic_steps(from, segment.c1, segment.c2, segment.to, flattening_tolerance)
                             : 1;
    }
};

std::vector<Piece> pieces_of(const Contour& contour) {
    std::vector<Piece> pieces;
    pieces.reserve(contour.segments.size() + 1);
    Point at = contour.start;
    for (const PathSegment& segment : contour.segments) {
        pieces.push_back({at, segment});
        at = segment.to;
    }
    if (contour.closed && (at.x != contour.start.x || at.y != contour.start.y))
        pieces.push_back({at, {false, {}, {}, contour.start}});
    return pieces;
}

// The part of the piece from parameter a to b (the other way round when
// a > b), drawn from the point at a.
PathSegment part_of(const Piece& piece, double a, double b) {
    if (!piece.segment.curve) return {false, {}, {}, piece.at(b)};
    const double low = std::min(a, b), high = std::max(a, b);
    // De Casteljau: the curve up to high, then of that the part from low.
    auto split = [](std::array<Point, 4> p, double t, bool keep_left) {
        auto mix = [t](Point u, Point v) { return Point{u.x + (v.x - u.x) * t, u.y + (v.y - u.y) * t}; };
        const Point p01 = mix(p[0], p[1]), p12 = mix(p[1], p[2]), p23 = mix(p[2], p[3]);
        const Point p012 = mix(p01, p12), p123 = mix(p12, p23);
        const Point mid = mix(p012, p123);
        return keep_left ? std::array<Point, 4>{p[0], p01, p012, mid}
                         : std::array<Point, 4>{mid, p123, p23, p[3]};
    };
    std::array<Point, 4> p{piece.from, piece.segment.c1, piece.segment.c2, piece.segment.to};
    if (high < 1) p = split(p, high, true);
    if (low > 0) p = split(p, low / high, false);
    if (a <= b) return {true, p[1], p[2], piece.at(b)};
    return {true, p[2], p[1], piece.at(b)};
}

// How far inside a region a point must lie to count as inside it.
constexpr double inside_by = 1e-6;

bool strictly_inside(const PdfRect& r, Point p) {
    return r.x0 + inside_by < p.x && p.x < r.x1 - inside_by && r.y0 + inside_by < p.y &&
           p.y < r.y1 - inside_by;
}

bool point_inside(Point p, const std::vector<PdfRect>& regions) {
    return std::ranges::any_of(regions, [&](const PdfRect& r) { return strictly_inside(r, p); });
}

struct Span {
    double from, to;  // parameters along a piece
};

// The part of the line a → b inside the rectangle's inside, by the
// parameter (Liang and Barsky's clipping of a line).
std::optional<Span> inside_part(Point a, Point b, const PdfRect& r) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double from = 0, to = 1;
    auto limit = [&](double p, double q) {  // p·t <= q
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            from = std::max(from, t);
        } else {
            to = std::min(to, t);
        }
        return from <= to;
    };
    if (!limit(-dx, a.x - r.x0) || !limit(dx, r.x1 - a.x) || !limit(-dy, a.y - r.y0) ||
        !limit(dy, r.y1 - a.y))
        return std::nullopt;
    // Along an edge or through a corner the middle stays on the border.
    const Point middle{a.x + dx * (from + to) / 2, a.y + dy * (from + to) / 2};
    if (!strictly_inside(r, middle)) return std::nullopt;
    return Span{from, to};
}

std::vector<Span> merged(std::vector<Span> spans) {
    if (spans.size() < 2) return spans;
    std::ranges::sort(spans, {}, &Span::from);
    std::vector<Span> out{spans.front()};
    for (const Span& span : spans) {
        if (span.from <= out.back().to) {
            out.back().to = std::max(out.back().to, span.to);
        } else {
            out.push_back(span);
        }
    }
    return out;
}

// The parts of the piece inside the regions, in order and merged; those of
// a curve found along its chords.
std::vector<Span> inside_spans(const Piece& piece, const std::vector<PdfRect>& regions) {
    std::vector<Span> spans;
    const int n = piece.steps();
    Point from = piece.from;
    for (int k = 0; k < n; ++k) {
        const Point to = piece.at(static_cast<double>(k + 1) / n);
        for (const PdfRect& r : regions) {
            if (std::optional<Span> span = inside_part(from, to, r))
                spans.push_back({(k + span->from) / n, (k + span->to) / n});
        }
        from = to;
    }
    return merged(std::move(spans));
}

bool single_point(const Contour& contour) { return contour.segments.empty(); }

}  // namespace

void flatten_cubic(Point p0, Point p1, Point p2, Point p3, double tolerance, std::vector<Point>& out) {
    const int steps = cubic_steps(p0, p1, p2, p3, tolerance);
    for (int i = 1; i < steps; ++i) out.push_back(bezier_at(p0, p1, p2, p3, static_cast<double>(i) / steps));
    out.push_back(p3);
}

bool enters_regions(const Contour& contour, const std::vector<PdfRect>& regions) {
    if (single_point(contour)) return point_inside(contour.start, regions);
    return std::ranges::any_of(pieces_of(contour),
                               [&](const Piece& piece) { return !inside_spans(piece, regions).empty(); });
}

std::vector<Stretch> line_outside(const Contour& contour, const std::vector<PdfRect>& regions,
                                  bool join_at_start) {
    if (single_point(contour)) {
        if (point_inside(contour.start, regions)) return {};
        return {Stretch{contour}};
    }
    const std::vector<Piece> pieces = pieces_of(contour);
    std::vector<Stretch> stretches;
    std::optional<Stretch> current;
    bool cut = false, first_from_start = false, last_to_end = false;
    auto finish = [&] {
        if (current) stretches.push_back(std::move(*current));
        current.reset();
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        // Keeps the piece from a to b.
        auto keep = [&](double a, double b) {
            if (!(b > a)) return;
            if (!current) {
                current = Stretch{Contour{piece.at(a), {}, false}, i, a};
                first_from_start = first_from_start || (i == 0 && a == 0);
            }
            current->contour.segments.push_back(part_of(piece, a, b));
            if (b < 1) finish();
            if (b >= 1 && i + 1 == pieces.size()) last_to_end = true;
        };
        double at = 0;
        for (const Span& span : inside_spans(piece, regions)) {
            keep(at, span.from);
            finish();
            cut = true;
            at = span.to;
        }
        keep(at, 1);
    }
    finish();
    if (!cut) return {Stretch{contour}};
    // The stretch that ends where the closed contour began goes on into the
    // stretch that begins there.
    if (join_at_start && contour.closed && stretches.size() > 1 && first_from_start && last_to_end) {
        std::vector<PathSegment>& last = stretches.back().contour.segments;
        const std::vector<PathSegment>& first = stretches.front().contour.segments;
        last.insert(last.end(), first.begin(), first.end());
        stretches.erase(stretches.begin());
    }
    return stretches;
}

double length_to(const Contour& contour, std::size_t segment, double t) {
    const std::vector<Piece> pieces = pieces_of(contour);
    double length = 0;
    for (std::size_t i = 0; i < pieces.size() && i <= segment; ++i) {
        const double end = i == segment ? t : 1;
        if (!(end > 0)) break;
        const Piece part{pieces[i].from, part_of(pieces[i], 0, end)};
        const int n = part.steps();
        Point from = part.from;
        for (int k = 1; k <= n; ++k) {
            const Point to = part.at(static_cast<double>(k) / n);
            length += std::hypot(to.x - from.x, to.y - from.y);
            from = to;
        }
    }
    return length;
}

namespace {

// Clipper computes in integers: page coordinates in steps of 1/65536 point.
constexpr double scale = 65536;

using Grid = std::pair<ClipperLib::cInt, ClipperLib::cInt>;

std::optional<ClipperLib::IntPoint> on_grid(Point p) {
    constexpr double largest = static_cast<double>(ClipperLib::hiRange) / scale / 2;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) >= largest || std::abs(p.y) >= largest)
        return std::nullopt;
    return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
                                static_cast<ClipperLib::cInt>(std::llround(p.y * scale)));
}

Point off_grid(const ClipperLib::IntPoint& p) {
    return {static_cast<double>(p.X) / scale, static_cast<double>(p.Y) / scale};
}

// Where a point of a flattened curve came from: step k of the piece.
struct Origin {
    std::size_t contour, piece;
    int k;
};

// An edge of the clipped area that runs along a curve's chord, from step
// `from` to step `to`.
struct Along {
    std::size_t contour, piece;
    int from, to;
};

// The edges of the area, each back as the curve it was a chord of when it
// was one, so that the curves stay curves: runs of chords of one curve
// become that curve between their ends.
Contour recovered(const ClipperLib::Path& ring, const std::map<Grid, std::vector<Origin>>& origins,
                  const std::vector<std::vector<Piece>>& pieces, const std::vector<std::vector<int>>& steps) {
    const std::size_t m = ring.size();
    std::vector<std::optional<Along>> edges(m);
    for (std::size_t i = 0; i < m; ++i) {
        auto a = origins.find({ring[i].X, ring[i].Y});
        auto b = origins.find({ring[(i + 1) % m].X, ring[(i + 1) % m].Y});
        if (a == origins.end() || b == origins.end()) continue;
        for (const Origin& u : a->second) {
            for (const Origin& v : b->second) {
                if (u.contour == v.contour && u.piece == v.piece && std::abs(u.k - v.k) == 1)
                    edges[i] = Along{u.contour, u.piece, u.k, v.k};
            }
        }
    }
    // Whether edge i goes on along the curve of the edge before it.
    auto continues = [&](std::size_t i) {
        const std::optional<Along>& before = edges[(i + m - 1) % m];
        const std::optional<Along>& edge = edges[i];
        return before && edge && before->contour == edge->contour && before->piece == edge->piece &&
               before->to == edge->from && (before->to - before->from) == (edge->to - edge->from);
    };
    std::size_t start = 0;
    while (start < m && continues(start)) ++start;
    if (start == m) start = 0;

    Contour contour{off_grid(ring[start]), {}, true};
    for (std::size_t j = 0; j < m; ++j) {
        const std::size_t i = (start + j) % m;
        if (!edges[i]) {
            contour.segments.push_back({false, {}, {}, off_grid(ring[(i + 1) % m])});
            continue;
        }
        const Along first = *edges[i];
        while (j + 1 < m && continues((start + j + 1) % m)) ++j;
        const Along last = *edges[(start + j) % m];
        const double n = steps[first.contour][first.piece];
        PathSegment segment = part_of(pieces[first.contour][first.piece], first.from / n, last.to / n);
        segment.to = off_grid(ring[(start + j + 1) % m]);
        contour.segments.push_back(segment);
    }
    // The contour closes with a line of its own.
    const PathSegment& last = contour.segments.back();
    if (!last.curve && last.to.x == contour.start.x && last.to.y == contour.start.y)
        contour.segments.pop_back();
    return contour;
}

}  // namespace

Result<std::vector<Contour>> area_outside(const std::vector<Contour>& contours, FillRule rule,
                                          const std::vector<PdfRect>& regions) {
    const std::string out_of_range = "coordinates out of range";
    try {
        ClipperLib::Clipper clipper;
        clipper.PreserveCollinear(true);
        std::map<Grid, std::vector<Origin>> origins;
        std::vector<std::vector<Piece>> pieces;
        std::vector<std::vector<int>> steps;
        for (std::size_t c = 0; c < contours.size(); ++c) {
            Contour closed = contours[c];
            closed.closed = true;
            pieces.push_back(pieces_of(closed));
            steps.emplace_back();
            std::optional<ClipperLib::IntPoint> start = on_grid(closed.start);
            if (!start) return std::unexpected(out_of_range);
            ClipperLib::Path ring{*start};
            for (std::size_t p = 0; p < pieces.back().size(); ++p) {
                const Piece& piece = pieces.back()[p];
                const int n = piece.steps();
                steps.back().push_back(n);
                for (int k = piece.segment.curve ? 0 : 1; k <= n; ++k) {
                    std::optional<ClipperLib::IntPoint> point = on_grid(piece.at(static_cast<double>(k) / n));
                    if (!point) return std::unexpected(out_of_range);
                    if (k > 0) ring.push_back(*point);
                    if (piece.segment.curve) origins[{point->X, point->Y}].push_back({c, p, k});
                }
            }
            if (ring.size() >= 3) clipper.AddPath(ring, ClipperLib::ptSubject, true);
        }
        for (const PdfRect& r : regions) {
            ClipperLib::Path corners;
            for (Point p : {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x1, r.y1}, Point{r.x0, r.y1}}) {
                std::optional<ClipperLib::IntPoint> point = on_grid(p);
                if (!point) return std::unexpected(out_of_range);
                corners.push_back(*point);
            }
            clipper.AddPath(corners, ClipperLib::ptClip, true);
        }
        ClipperLib::Paths solution;
        const ClipperLib::PolyFillType subject =
            rule == FillRule::nonzero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
        if (!clipper.Execute(ClipperLib::ctDifference, solution, subject, ClipperLib::pftNonZero))
            return std::unexpected(std::string("area clipping failed"));
        std::vector<Contour> area;
        area.reserve(solution.size());
        for (const ClipperLib::Path& ring : solution) {
            if (!ring.empty()) area.push_back(recovered(ring, origins, pieces, steps));
        }
        return area;
    } catch (const std::exception& e) {
        return std::unexpected(std::string("area clipping: ") + e.what());
    }
}

}  // namespace sheafmill
