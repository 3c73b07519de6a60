/*
 * Replaces a document's highlight annotations. Every existing Highlight annotation is removed
 * first, then each edit's page-fraction rectangles are mapped through the displayed page into user
 * space, widened to the axis-aligned boxes their corners cover, and drawn as filled rectangles in
 * a Form XObject appearance that shares one translucent graphics state. The finished annotation is
 * appended to the page's Annots. Edits whose page is not found or that have no area are skipped. A
 * failure while mapping a page or attaching returns at once, after the old highlights are gone and
 * earlier edits are already attached.
 */
#include "pdf_edit/highlights.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/annotations.hpp"
#include "pdf_edit/content_encoder.hpp"

namespace sheafmill {

namespace {

// Used both for the appearance's fill and stroke alpha and for the annotation's own CA.
constexpr float opacity = 0.38f;

// Exactly two digits after the point, the nearest such value (an exact tie
// to the even digit, as printf rounds the binary value).
std::string two_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Narrowed to float before formatting, so written numbers carry only float precision.
QPDFObjectHandle real(double value) { return QPDFObjectHandle::newReal(format_real(static_cast<float>(value))); }

QPDFObjectHandle reals(const std::vector<double>& values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (double v : values) array.appendItem(real(v));
    return array;
}

QPDFObjectHandle name(const char* text) { return QPDFObjectHandle::newName(text); }

struct Bounds {
    double minx, miny, maxx, maxy;
};

// Seeded from the first rectangle, so rects must not be empty; the only caller passes one box per
// non-empty edit rectangle.
Bounds bounds_of(const std::vector<PdfRect>& rects) {
    Bounds b{rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1};
    for (const PdfRect& r : rects) {
        b.minx = std::min(b.minx, r.x0);
        b.miny = std::min(b.miny, r.y0);
        b.maxx = std::max(b.maxx, r.x1);
        b.maxy = std::max(b.maxy, r.y1);
    }
    return b;
}

// The content is drawn relative to (minx, miny), so the BBox starts at 0 0. The 0.5 minimum
// matches the one in highlight_appearance. The state is named /SmHL because the content's "gs"
// operator looks it up by that name.
QPDFObjectHandle appearance_stream(QPDF& qpdf, const std::vector<PdfRect>& rects, const Bounds& b, RgbColor color) {
    QPDFObjectHandle stream = qpdf.newStream(highlight_appearance(rects, b.minx, b.miny, color));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Form"));
    dict.replaceKey("/BBox", reals({0, 0, std::max(b.maxx - b.minx, 0.5), std::max(b.maxy - b.miny, 0.5)}));
    QPDFObjectHandle state = QPDFObjectHandle::newDictionary();
    state.replaceKey("/Type", name("/ExtGState"));
    state.replaceKey("/ca", real(opacity));
    state.replaceKey("/CA", real(opacity));
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/SmHL", state);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/ExtGState", states);
    dict.replaceKey("/Resources", resources);
    return stream;
}

// The rectangle of user space a quadrilateral covers.
PdfRect covered(const Quad& q) {
    PdfRect r{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const PdfPoint& p : q) {
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

// QuadPoints is flat, eight numbers per quad in the corner order the Quad holds. NM combines the
// colour text with k, the edit's 1-based position in the whole list, so skipped edits still use up
// their numbers.
QPDFObjectHandle annotation(QPDF& qpdf, const HighlightEdit& edit, std::size_t k, const std::vector<Quad>& quads,
                            const Bounds& b, RgbColor color, QPDFObjectHandle appearance) {
    std::vector<double> quad_points;
    for (const Quad& q : quads) {
        for (const PdfPoint& p : q) quad_points.insert(quad_points.end(), {p.x, p.y});
    }
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);

    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", name("/Annot"));
    dict.replaceKey("/Subtype", name("/Highlight"));
    dict.replaceKey("/Rect", reals({b.minx, b.miny, b.maxx, b.maxy}));
    dict.replaceKey("/QuadPoints", reals(quad_points));
    dict.replaceKey("/C", reals({color.r, color.g, color.b}));
    dict.replaceKey("/CA", real(opacity));
    dict.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    dict.replaceKey("/Contents", QPDFObjectHandle::newString("Sheafmill highlight (" + edit.color + ")"));
    dict.replaceKey("/NM", QPDFObjectHandle::newString("SmHL:" + edit.color + ":" + std::to_string(k)));
    dict.replaceKey("/AP", ap);
    return qpdf.makeIndirectObject(dict);
}

// An indirect array is appended in place, which changes it wherever else it is referenced. An
// indirect non-array is put, with the new annotation, into a new indirect array. A direct array is
// appended, and anything else is replaced by a one-item array. qpdf exceptions become errors with
// the same prefix.
Status attach_annotation(QPDF& qpdf, QPDFObjGen page_id, QPDFObjectHandle annotation) {
    try {
        QPDFObjectHandle page = qpdf.getObject(page_id);
        if (!page.isDictionary()) {
            return std::unexpected(std::string("page dict mut: expected a dictionary, found ") + page.getTypeName());
        }
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (annots.isIndirect()) {
            QPDFObjectHandle target = qpdf.getObject(annots.getObjGen());
            if (target.isArray()) {
                target.appendItem(annotation);
            } else {
                QPDFObjectHandle both = qpdf.makeIndirectObject(QPDFObjectHandle::newArray());
                both.appendItem(annots);
                both.appendItem(annotation);
                page.replaceKey("/Annots", both);
            }
        } else if (annots.isArray()) {
            annots.appendItem(annotation);
        } else {
            page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{annotation}));
        }
    } catch (const std::exception& e) {
        return std::unexpected("page dict mut: " + std::string(e.what()));
    }
    return {};
}

// The rectangles a highlight is drawn with, in page fractions.
std::vector<NormRect> chosen_rects(const HighlightEdit& edit) {
    if (!edit.rects.empty()) return nonempty_rects(edit.rects);
    if (edit.w > 0 && edit.h > 0) return {NormRect{edit.x, edit.y, edit.w, edit.h}};
    return {};
}

}  // namespace

// Any other string, the empty one included, gets the last triple. The colour text is still written
// unchanged into Contents and NM.
RgbColor highlight_rgb(const std::string& color) {
    if (color == "green") return {0.35f, 0.85f, 0.4f};
    if (color == "blue") return {0.35f, 0.6f, 0.95f};
    if (color == "pink") return {0.95f, 0.4f, 0.7f};
    return {1.0f, 0.92f, 0.2f};
}

// Zero, negative and NaN widths or heights all fail the > 0 test and are dropped.
std::vector<NormRect> nonempty_rects(const std::vector<NormRect>& rects) {
    std::vector<NormRect> kept;
    for (const NormRect& r : rects) {
        if (r.w > 0 && r.h > 0) kept.push_back(r);
    }
    return kept;
}

std::vector<Quad> norm_rects_to_page(const std::vector<NormRect>& rects, const DisplayedPage& page) {
    std::vector<Quad> mapped;
    for (const NormRect& r : rects) mapped.push_back(displayed_rect_corners(r.x, r.y, r.w, r.h, page));
    return mapped;
}

std::string highlight_appearance(const std::vector<PdfRect>& rects, double minx, double miny, RgbColor color) {
    std::string text = "q /SmHL gs " + format_real(color.r) + " " + format_real(color.g) + " " +
                       format_real(color.b) + " rg\n";
    for (const PdfRect& r : rects) {
        text += two_decimals(r.x0 - minx) + " " + two_decimals(r.y0 - miny) + " " +
                two_decimals(std::max(r.x1 - r.x0, 0.5)) + " " + two_decimals(std::max(r.y1 - r.y0, 0.5)) +
                " re f\n";
    }
    text += "Q\n";
    return text;
}

Status add_highlight_annotations(QPDF& qpdf, const std::vector<HighlightEdit>& highlights) {
    // Removal runs before the empty check, so an empty list clears all existing highlights.
    if (auto removed = remove_annotations_by_subtype(qpdf, "Highlight"); !removed) return removed;
    if (highlights.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());

    for (std::size_t i = 0; i < highlights.size(); ++i) {
        const HighlightEdit& edit = highlights[i];
        const std::size_t k = i + 1;
        std::optional<QPDFObjGen> page = page_at(*pages, edit.pageNumber);
        // An edit whose page number page_at cannot find is skipped, not treated as an error.
        if (!page) continue;
        std::vector<NormRect> norm = chosen_rects(edit);
        if (norm.empty()) continue;
        Result<DisplayedPage> shown = displayed_page(qpdf, *page);
        if (!shown) return std::unexpected(shown.error());
        std::vector<Quad> quads = norm_rects_to_page(norm, *shown);
        std::vector<PdfRect> rects;
        for (const Quad& q : quads) rects.push_back(covered(q));
        const Bounds b = bounds_of(rects);
        // Bounds without positive area, or with NaN, are skipped before anything is written.
        if (!(b.maxx > b.minx && b.maxy > b.miny)) continue;

        const RgbColor color = highlight_rgb(edit.color);
        QPDFObjectHandle appearance = appearance_stream(qpdf, rects, b, color);
        QPDFObjectHandle annot = annotation(qpdf, edit, k, quads, b, color, appearance);
        if (auto attached = attach_annotation(qpdf, *page, annot); !attached) return attached;
    }
    return {};
}

}  // namespace sheafmill
