/*
 * Rewrites the line art of a content stream so that nothing it paints lies inside the regions.
 * PathScrub gathers a path's construction operators into subpaths kept in user space, through
 * build and clip. paint then maps those subpaths to page space through ctm and screens them by
 * their boxes. For subpaths that enter a region, paint asks path_clip for what lies outside and
 * writes it back in user space through the inverted matrix. The calls must come in content order:
 * build for each construction operator, clip for W or W*, then paint or give_up, each of which
 * resets the state for the next path.
 */
#include "pdf_edit/redaction/scrub_paths.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "pdf_edit/redaction/path_clip.hpp"

namespace sheafmill {
namespace {

// The first n operands (n at most 6) as numbers, when there are n and all
// of them are.
std::optional<std::array<double, 6>> numbers(const ParsedOperation& operation, std::size_t n) {
    // With fewer operands than n the operator cannot be used; any operands past the first n are
    // ignored.
    if (operation.operands.size() < n) return std::nullopt;
    // Sized for the largest case, "c" with six numbers; the slots past n stay 0.
    std::array<double, 6> values{};
    for (std::size_t i = 0; i < n; ++i) {
        if (!operation.operands[i].is_number()) return std::nullopt;
        values[i] = operation.operands[i].number;
    }
    return values;
}

// What a painting operator does.
struct Painting {
    bool fill = false;
    bool stroke = false;
    bool closes = false;  // the last subpath, before stroking
    FillRule rule = FillRule::nonzero;
};

Painting painting_of(std::string_view op) {
    Painting p;
    // "n" matches none of these tests, so it neither fills nor strokes, and paint gives such a
    // path up unchanged.
    p.fill = op.starts_with('f') || op.starts_with('F') || op.starts_with('B') || op.starts_with('b');
    p.stroke = op == "S" || op == "s" || op.starts_with('B') || op.starts_with('b');
    // Only "s", "b" and "b*" close the last subpath before painting; "S", "B" and "B*" paint it as
    // it is.
    p.closes = op == "s" || op.starts_with('b');
    // The star suffix picks even-odd for "f*", "B*" and "b*"; every other operator gets nonzero,
    // including stroke-only ones, which never use the rule.
    p.rule = op.ends_with('*') ? FillRule::even_odd : FillRule::nonzero;
    return p;
}

// The box on the page around the contour drawn with ctm, control points
// included.
PdfRect bounds_on_page(const Contour& contour, const Matrix& ctm) {
    const Point start = apply(ctm, contour.start);
    // Seeding the box with the start means a contour with no segments yields a zero-size box at
    // its start.
    PdfRect box{start.x, start.y, start.x, start.y};
    auto add = [&](Point user) {
        const Point p = apply(ctm, user);
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    };
    for (const PathSegment& s : contour.segments) {
        // A Bezier curve lies within the hull of its control points, so including them gives a box
        // that can be larger than the curve but never smaller, which keeps the screening
        // conservative.
        if (s.curve) {
            add(s.c1);
            add(s.c2);
        }
        add(s.to);
    }
    return box;
}

Contour on_page(Contour contour, const Matrix& ctm) {
    contour.start = apply(ctm, contour.start);
    for (PathSegment& s : contour.segments)
        s = {s.curve, apply(ctm, s.c1), apply(ctm, s.c2), apply(ctm, s.to)};
    return contour;
}

bool overlap(const PdfRect& a, const PdfRect& b) {
    // The comparison is closed, so boxes that only touch count as meeting, and a path that ends on
    // a region's edge still gets the exact test.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The box around both.
PdfRect joined(const std::optional<PdfRect>& a, const PdfRect& b) {
    // An empty optional starts an accumulation: joining nothing with b gives b.
    if (!a) return b;
    return {std::min(a->x0, b.x0), std::min(a->y0, b.y0), std::max(a->x1, b.x1), std::max(a->y1, b.y1)};
}

bool meets_any(const PdfRect& box, const std::vector<PdfRect>& regions) {
    return std::ranges::any_of(regions, [&](const PdfRect& r) { return overlap(box, r); });
}

ContentOperation point_operation(const char* op, Point p) { return {op, real_operands({p.x, p.y})}; }

// The contour (in page space) as path operators in user space.
void append_contour(std::vector<ContentOperation>& out, const Contour& contour, const Matrix& to_user) {
    // Every contour begins with its own "m", so one contour never continues the previous one.
    // Points map through to_user one at a time, which keeps curves exact because the map is
    // affine.
    out.push_back(point_operation("m", apply(to_user, contour.start)));
    for (const PathSegment& s : contour.segments) {
        if (!s.curve) {
            out.push_back(point_operation("l", apply(to_user, s.to)));
            continue;
        }
        const Point c1 = apply(to_user, s.c1), c2 = apply(to_user, s.c2), to = apply(to_user, s.to);
        out.push_back({"c", real_operands({c1.x, c1.y, c2.x, c2.y, to.x, to.y})});
    }
    // Only closed contours get "h", so open stretches of a cut stroke stay open.
    if (contour.closed) out.push_back({"h", {}});
}

}  // namespace

PathScrub::Subpath& PathScrub::open_subpath(std::size_t index) {
    // A segment after a closed subpath (after "h" or "re") starts a new subpath at the current
    // point. Setting own_start to false makes as_read supply the "m" that this subpath's
    // operations lack.
    if (subpaths_.empty() || subpaths_.back().shape.closed) {
        Subpath& subpath = subpaths_.emplace_back();
        subpath.begin = index;
        subpath.shape.start = current_.value_or(Point{});
        subpath.own_start = false;
    }
    return subpaths_.back();
}

void PathScrub::build(const ParsedOperation& operation, std::size_t index) {
    // begin_ is set by the path's first operation even when that operation is unusable, so give_up
    // and paint cover every operation from there on.
    if (!begin_) begin_ = index;
    const std::string_view op = operation.op;
    // An operator without its numbers, or a segment with no point to start
    // from, draws nothing; it stays with the subpath it stands in.
    auto attach = [&] {
        // The operation joins the last subpath's range, so as_read writes it again along with that
        // subpath.
        if (!subpaths_.empty()) subpaths_.back().end = index + 1;
    };
    if (op == "m" || op == "re") {
        const std::optional<std::array<double, 6>> v = numbers(operation, op == "m" ? 2 : 4);
        if (!v) return attach();
        const Point at{(*v)[0], (*v)[1]};
        Subpath& subpath = subpaths_.emplace_back();
        subpath.begin = index;
        subpath.end = index + 1;
        subpath.shape.start = at;
        current_ = at;
        if (op == "re") {
            const double w = (*v)[2], h = (*v)[3];
            // For example, "50 120 100 20 re" gives start 50 120, then 150 120, 150 140 and 50
            // 140, closed. The current point stays at 50 120.
            for (Point p : {Point{at.x + w, at.y}, Point{at.x + w, at.y + h}, Point{at.x, at.y + h}})
                subpath.shape.segments.push_back({false, {}, {}, p});
            subpath.shape.closed = true;
        }
        return;
    }
    if (op == "h") {
        // A repeated "h", or one with nothing open to close, adds no segment but is still kept
        // with the subpath.
        if (subpaths_.empty() || subpaths_.back().shape.closed) return attach();
        subpaths_.back().shape.closed = true;
        subpaths_.back().end = index + 1;
        // A segment that follows starts from this subpath's start, through open_subpath.
        current_ = subpaths_.back().shape.start;
        return;
    }
    // Any operator other than "l" and "c" is read as "v" or "y", which take four numbers each.
    const std::size_t count = op == "l" ? 2 : op == "c" ? 6 : 4;
    const std::optional<std::array<double, 6>> v = numbers(operation, count);
    // A segment with no current point, because no "m" or "re" came before it, has nowhere to
    // start.
    if (!v || !current_) return attach();
    const std::array<double, 6>& n = *v;
    PathSegment segment;
    if (op == "l") {
        segment.to = {n[0], n[1]};
    } else {
        segment.curve = true;
        if (op == "c") {
            segment = {true, {n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}};
        } else if (op == "v") {  // the current point is the first control point
            segment = {true, *current_, {n[0], n[1]}, {n[2], n[3]}};
        } else {  // "y": the end point is the second control point
            segment = {true, {n[0], n[1]}, {n[2], n[3]}, {n[2], n[3]}};
        }
    }
    Subpath& subpath = open_subpath(index);
    subpath.shape.segments.push_back(segment);
    subpath.end = index + 1;
    // The segment's end becomes the first control point of a following "v".
    current_ = segment.to;
}

void PathScrub::clip() { clips_ = true; }

std::size_t PathScrub::give_up() {
    // begin is read before the reset; it is 0 when no path was being built.
    const std::size_t begin = begin_.value_or(0);
    begin_.reset();
    subpaths_.clear();
    current_.reset();
    clips_ = false;
    return begin;
}

std::vector<ContentOperation> PathScrub::as_read(std::span<const ParsedOperation> input,
                                                 const Subpath& subpath) {
    std::vector<ContentOperation> out;
    if (!subpath.own_start) out.push_back(point_operation("m", subpath.shape.start));
    for (std::size_t i = subpath.begin; i < subpath.end; ++i) out.push_back(unchanged_operation(input[i]));
    // The closing painting operator is not among the operations copied here, so the closing has to
    // be written out explicitly.
    if (subpath.closed_by_painting) out.push_back({"h", {}});
    return out;
}

Result<PaintedPath> PathScrub::paint(std::span<const ParsedOperation> input, std::size_t index,
                                     const Matrix& ctm, const DashPattern& dash) {
    PaintedPath painted;
    painted.begin = begin_.value_or(0);
    const Painting how = painting_of(input[index].op);
    // Closing before the boxes are taken makes the tests see the closing segment that "s" or "b"
    // strokes.
    if (how.closes && !subpaths_.empty() && !subpaths_.back().shape.closed) {
        subpaths_.back().shape.closed = true;
        subpaths_.back().closed_by_painting = true;
    }

    // Most paths lie apart from every region: their boxes tell.
    std::vector<PdfRect>& boxes = boxes_;
    // boxes_ keeps its storage from one paint to the next; boxes[i] always belongs to subpaths[i].
    boxes.clear();
    bool near = false;
    std::optional<PdfRect> all;
    for (const Subpath& subpath : subpaths_) {
        const PdfRect& box = boxes.emplace_back(bounds_on_page(subpath.shape, ctm));
        near = near || meets_any(box, regions_);
        all = joined(all, box);
    }
    // The clip bounds cover every subpath, cut or not. They are read before give_up clears clips_.
    if (clips_) painted.clip_bounds = all;
    const bool clips = clips_;
    // A path far from every region, or one ended by "n", returns with no replacement, so its
    // operations are written as they were read.
    if (!near || (!how.fill && !how.stroke)) {
        give_up();
        return painted;
    }
    // Moving the subpaths out first keeps them past give_up, which resets the state for the next
    // path; painted.begin already holds what give_up returns.
    std::vector<Subpath> subpaths = std::move(subpaths_);
    give_up();
    std::vector<Contour> contours;
    contours.reserve(subpaths.size());
    for (const Subpath& subpath : subpaths) contours.push_back(on_page(subpath.shape, ctm));

    std::vector<bool> fill_cut(subpaths.size()), stroke_cut(subpaths.size());
    bool cut = false;
    for (std::size_t i = 0; i < subpaths.size(); ++i) {
        if (!meets_any(boxes[i], regions_)) continue;
        Contour area = contours[i];
        // A fill paints the area that a subpath encloses even when the subpath is open, so the
        // fill test uses a closed copy, while the stroke test uses the subpath as drawn.
        area.closed = true;
        fill_cut[i] = how.fill && enters_regions(area, regions_);
        stroke_cut[i] = how.stroke && enters_regions(contours[i], regions_);
        cut = cut || fill_cut[i] || stroke_cut[i];
    }
    // A path whose boxes meet a region but which enters none keeps its operations.
    if (!cut) return painted;

    std::vector<ContentOperation>& out = painted.replacement.emplace();
    const std::optional<Matrix> to_user = invert(ctm);
    if (to_user && how.fill) {
        // The subpaths cut, and those whose fill may overlap theirs (their
        // boxes meet the box around the ones taken so far): the others fill
        // apart from them and keep their operations.
        std::vector<bool> clipped = fill_cut;
        std::optional<PdfRect> reach;
        auto take = [&](std::size_t i) {
            clipped[i] = true;
            reach = joined(reach, boxes[i]);
        };
        for (std::size_t i = 0; i < subpaths.size(); ++i) {
            if (fill_cut[i]) take(i);
        }
        // Each taken box widens reach, which can bring in further subpaths; the passes repeat
        // until one takes nothing.
        for (bool grown = true; grown && reach;) {
            grown = false;
            for (std::size_t i = 0; i < subpaths.size(); ++i) {
                if (clipped[i] || !overlap(boxes[i], *reach)) continue;
                take(i);
                grown = true;
            }
        }
        std::vector<Contour> cut_areas;
        const std::size_t before = out.size();
        for (std::size_t i = 0; i < subpaths.size(); ++i) {
            if (clipped[i]) {
                cut_areas.push_back(contours[i]);
            } else {
                std::ranges::move(as_read(input, subpaths[i]), std::back_inserter(out));
            }
        }
        // The taken subpaths are cut together under the path's rule, since where they overlap
        // decides which points are filled.
        Result<std::vector<Contour>> area = area_outside(cut_areas, how.rule, regions_);
        if (!area) return std::unexpected(area.error());
        for (const Contour& contour : *area) append_contour(out, contour, *to_user);
        // One fill operator ends both the subpaths written as read and the cut area; no fill
        // operator is written when nothing of either stays.
        if (out.size() > before) out.push_back({how.rule == FillRule::even_odd ? "f*" : "f", {}});
    }
    if (to_user && how.stroke) {
        // A dashed stretch is stroked on its own, its dashes going on from
        // where they stood at its start.
        double dashes = 0;
        for (double length : dash.lengths) dashes += length;
        // Lengths that sum to zero, or no lengths at all, count as a solid stroke.
        const bool dashed = dashes > 0;
        std::vector<ContentOperation> dashed_stretches;
        const std::size_t before = out.size();
        for (std::size_t i = 0; i < subpaths.size(); ++i) {
            // An uncut subpath is stroked as read. With a fill-and-stroke it is written a second
            // time here, after the fill.
            if (!stroke_cut[i]) {
                std::ranges::move(as_read(input, subpaths[i]), std::back_inserter(out));
                continue;
            }
            for (const Stretch& stretch : line_outside(contours[i], regions_, !dashed)) {
                if (!dashed) {
                    append_contour(out, stretch.contour, *to_user);
                    continue;
                }
                // From the tests: "[3 2] 1 d 50 150 m 250 150 l S" with the region spanning 100 to
                // 200 leaves stretches starting at 50 and at 200. The second stretch begins 150
                // along the line, so its phase is 1 + 150 = 151. The length is measured on the
                // user-space shape, where dash lengths apply.
                const double phase = dash.phase + length_to(subpaths[i].shape, stretch.segment, stretch.t);
                std::vector<ContentOperand> lengths;
                for (double length : dash.lengths) lengths.push_back(ContentOperand::real(length));
                // q and Q keep each stretch's own "d" from reaching the operations that follow.
                dashed_stretches.push_back({"q", {}});
                dashed_stretches.push_back(
                    {"d", {ContentOperand::array(std::move(lengths)), ContentOperand::real(phase)}});
                append_contour(dashed_stretches, stretch.contour, *to_user);
                dashed_stretches.push_back({"S", {}});
                dashed_stretches.push_back({"Q", {}});
            }
        }
        // The solid parts share one "S", written before the dashed stretches.
        if (out.size() > before) out.push_back({"S", {}});
        std::ranges::move(dashed_stretches, std::back_inserter(out));
    }
    if (clips) {
        // A clip takes effect after the painting operator, so writing the path's own operations
        // again, W or W* included, and ending them with "n" sets the same clip after the cut
        // painting without painting anything more.
        for (std::size_t i = painted.begin; i < index; ++i) out.push_back(unchanged_operation(input[i]));
        out.push_back({"n", {}});
    }
    return painted;
}

Result<std::optional<std::vector<ContentOperation>>> shading_outside(const ParsedOperation& shading,
                                                                     const Matrix& ctm, const PdfRect& extent,
                                                                     const std::vector<PdfRect>& regions) {
    using Drawn = std::optional<std::vector<ContentOperation>>;
    // Unlike overlap, this test is strict, so a region that only touches the extent leaves the
    // shading as it is.
    const bool under = std::ranges::any_of(regions, [&](const PdfRect& r) {
        return r.x0 < extent.x1 && extent.x0 < r.x1 && r.y0 < extent.y1 && extent.y0 < r.y1;
    });
    if (!under) return Drawn();
    // A little beyond the extent, so that the clip that bounds it stays the
    // one that draws its edges.
    const PdfRect e{extent.x0 - 2, extent.y0 - 2, extent.x1 + 2, extent.y1 + 2};
    // The enlarged extent as a closed rectangle in page space.
    const Contour box{
        {e.x0, e.y0},
        {{false, {}, {}, {e.x1, e.y0}}, {false, {}, {}, {e.x1, e.y1}}, {false, {}, {}, {e.x0, e.y1}}},
        true};
    const std::optional<Matrix> to_user = invert(ctm);
    Result<std::vector<Contour>> area = area_outside({box}, FillRule::nonzero, regions);
    if (!area) return std::unexpected(area.error());
    std::vector<ContentOperation> out;
    // An empty list drops the "sh", unlike the empty optional above, which keeps it. The list is
    // empty when the regions cover the whole enlarged extent or when ctm cannot be inverted.
    if (area->empty() || !to_user) return Drawn(std::move(out));
    out.push_back({"q", {}});
    for (const Contour& contour : *area) append_contour(out, contour, *to_user);
    // "W n" sets the clip without painting it, and q and Q confine that clip to this shading.
    out.push_back({"W", {}});
    out.push_back({"n", {}});
    out.push_back(unchanged_operation(shading));
    out.push_back({"Q", {}});
    return Drawn(std::move(out));
}

}  // namespace sheafmill
