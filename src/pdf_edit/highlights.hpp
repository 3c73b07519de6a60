// Text highlights written as Highlight annotations with their own appearance,
// replacing every Highlight annotation the document had.
#pragma once

#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/displayed_page.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Removes the document's Highlight annotations, then adds one annotation per
// highlight that has a usable rectangle on an existing page, after the page's
// other annotations, in list order.
Status add_highlight_annotations(QPDF& qpdf, const std::vector<HighlightEdit>& highlights);

// "green", "blue", "pink" by name (exact bytes); anything else is yellow.
RgbColor highlight_rgb(const std::string& color);

// The rectangles whose width and height are both greater than 0, in order.
std::vector<NormRect> nonempty_rects(const std::vector<NormRect>& rects);

// Each rectangle of the page as shown, as its corners in user space (lower
// left, lower right, upper right, upper left as shown).
using Quad = std::array<PdfPoint, 4>;
std::vector<Quad> norm_rects_to_page(const std::vector<NormRect>& rects, const DisplayedPage& page);

// The appearance stream's content for rectangles within the bounding box
// whose lower-left corner is (minx, miny).
std::string highlight_appearance(const std::vector<PdfRect>& rects, double minx, double miny, RgbColor color);

}  // namespace sheafmill
