// The line art of a content under the regions: the paths it builds and
// paints, cut where they enter a region, and the shadings it paints, kept out
// of the regions.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/path_clip.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"
#include "records/result.hpp"

namespace sheafmill {

// What a path's painting comes to: its operations, from its first to the
// painting operator, kept as they were read, or the operations to write in
// their place.
struct PaintedPath {
    std::size_t begin = 0;  // the path's first operation; the painting operator is the last one
    std::optional<std::vector<ContentOperation>> replacement;
    // When the path also clips ("W", "W*"): the box around it on the page.
    std::optional<PdfRect> clip_bounds;
};

// The dash pattern of strokes as "d" sets it: the lengths of dashes and
// gaps in turn, in user space (none: solid), and the phase.
struct DashPattern {
    std::vector<double> lengths;
    double phase = 0;
};

// Follows one path at a time from its construction ("m", "l", "c", "v",
// "y", "h", "re") through a clip ("W", "W*") to its painting. A painted
// path that enters a region loses what lies inside the regions: a subpath
// that lies wholly inside goes, one that crosses a region's edge is cut
// there: the fill as an area (by the path's rule, so a fill-and-stroke
// becomes a fill and a stroke of different paths), the stroke as lines, a
// cut closed subpath opened where it was cut, and a dashed stretch drawn
// with the phase that its dashes had there; what stays of a curve is that
// curve, or the part of it. Subpaths that no region cuts, and whose fill no
// cut one overlaps, are written as they were read; so is a path that loses
// nothing, and the clip a path sets.
class PathScrub {
  public:
    explicit PathScrub(const std::vector<PdfRect>& regions) : regions_(regions) {}

    // A path construction operator at input index `index`.
    void build(const ParsedOperation& operation, std::size_t index);
    // "W" or "W*" after the path.
    void clip();
    // Whether a path is being built.
    bool building() const { return begin_.has_value(); }
    // The path is given up as it is (something other than a path operator
    // came before its painting): the first of its operations, which are to
    // be kept as they were read.
    std::size_t give_up();

    // The painting operator at `index` ends the path built of the
    // operations before it in input, drawn with ctm and dashed as dash says.
    // Fails when its coordinates are too large to compute with.
    Result<PaintedPath> paint(std::span<const ParsedOperation> input, std::size_t index, const Matrix& ctm,
                              const DashPattern& dash);

  private:
    struct Subpath {
        std::size_t begin = 0, end = 0;   // its operations in input
        Contour shape;                    // in user space
        bool own_start = true;            // begins with its own "m" or "re"
        bool closed_by_painting = false;  // by "s", "b" or "b*"
    };

    Subpath& open_subpath(std::size_t index);
    static std::vector<ContentOperation> as_read(std::span<const ParsedOperation> input,
                                                 const Subpath& subpath);

    const std::vector<PdfRect>& regions_;
    std::optional<std::size_t> begin_;
    std::vector<Subpath> subpaths_;
    std::optional<Point> current_;
    bool clips_ = false;
    std::vector<PdfRect> boxes_;  // of the subpaths being painted
};

// The operations that paint the shading operation "sh", drawn with ctm into
// the extent (the box on the page that it can reach), outside the regions
// only: under a clip of the extent less the regions, or not at all when the
// regions cover the extent. Nothing when no region meets the extent. Fails
// as PathScrub::paint does.
Result<std::optional<std::vector<ContentOperation>>> shading_outside(const ParsedOperation& shading,
                                                                     const Matrix& ctm, const PdfRect& extent,
                                                                     const std::vector<PdfRect>& regions);

}  // namespace sheafmill
