/*
 * Applies redaction regions to a document. Regions arrive in normalised page coordinates and are
 * grouped by page number and converted to user space. Each page then goes through three steps in
 * order: its text under the regions is scrubbed, the annotations overlapping them are emptied and
 * hidden, and a black fill of the rectangles is appended to its content. The std::map makes pages
 * run in ascending number. The first failing page stops the run, and pages handled before it stay
 * changed.
 */
#include "pdf_edit/redaction.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "pdf_edit/annotations.hpp"
#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/scrub.hpp"

namespace sheafmill {
namespace {

// One page's object id and its regions, already in user space.
struct PageRegions {
    QPDFObjGen page;
    std::vector<PdfRect> rects;
};

// Page number to the page's regions in user space, in list order.
Result<std::map<std::uint32_t, PageRegions>> group_regions(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                                                           const std::vector<RegionEdit>& regions) {
    std::map<std::uint32_t, PageRegions> grouped;
    for (const RegionEdit& region : regions) {
        std::optional<QPDFObjGen> page = page_at(pages, region.pageNumber);
        if (!page) continue;
        // The box is read again for each region, and one failure aborts the whole grouping.
        Result<PageBox> box = page_box(qpdf, *page);
        if (!box) return std::unexpected(box.error());
        // try_emplace keeps the page id from the first region of that number, and later regions
        // only append.
        PageRegions& entry = grouped.try_emplace(region.pageNumber, PageRegions{*page, {}}).first->second;
        entry.rects.push_back(norm_rect_to_page(region.x, region.y, region.w, region.h, *box));
    }
    return grouped;
}

// Indirect values are refused, and reals pass through float, so 0.1 becomes about
// 0.100000001490116.
std::optional<double> direct_number(QPDFObjectHandle object) {
    if (object.isIndirect()) return std::nullopt;
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return static_cast<double>(static_cast<float>(object.getNumericValue()));
    return std::nullopt;
}

// The annotation's "Rect", read as it stands (a reference is not followed).
std::optional<PdfRect> annotation_rect(QPDFObjectHandle annotation) {
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    if (rect.isIndirect() || !rect.isArray() || rect.getArrayNItems() < 4) return std::nullopt;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        std::optional<double> n = direct_number(rect.getArrayItem(i));
        if (!n) return std::nullopt;
        r[i] = *n;
    }
    // Corners are reordered, so [100 50 20 80] gives x0 20, y0 50, x1 100, y1 80.
    return PdfRect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// Strict: rectangles that only share an edge or a corner do not overlap.
bool overlaps(const PdfRect& region, const PdfRect& annotation) {
    // A region spanning x 0 to 10 and an annotation spanning x 10 to 20 give 10 > 10, which is
    // false, so they do not overlap.
    return region.x1 > annotation.x0 && annotation.x1 > region.x0 && region.y1 > annotation.y0 &&
           annotation.y1 > region.y0;
}

// F 2 is the Hidden flag, and assigning it replaces any other flags. Dropping AP removes the drawn
// appearance. V is only replaced when present, so non-field annotations do not gain one.
void empty_and_hide(QPDFObjectHandle annotation) {
    annotation.replaceKey("/Contents", QPDFObjectHandle::newString(""));
    annotation.replaceKey("/F", QPDFObjectHandle::newInteger(2));
    annotation.removeKey("/AP");
    if (annotation.hasKey("/V")) annotation.replaceKey("/V", QPDFObjectHandle::newString(""));
}

// Annotations that cannot be read or changed, or that have no usable
// "Rect", are left as they are.
void neutralise_annotations(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& rects) {
    // Exceptions are swallowed per annotation, so one bad annotation does not stop the rest.
    for (QPDFObjGen id : page_annotation_refs(qpdf, page)) {
        try {
            QPDFObjectHandle annotation = qpdf.getObject(id);
            if (!annotation.isDictionary()) continue;
            std::optional<PdfRect> area = annotation_rect(annotation);
            if (!area) continue;
            if (std::ranges::any_of(rects, [&](const PdfRect& r) { return overlaps(r, *area); })) {
                empty_and_hide(annotation);
            }
        } catch (const std::exception&) {
        }
    }
}

// q and Q keep the black fill colour from reaching any later content. Sizes have a floor of 0.5,
// so a region with x0 equal to x1 still paints a strip 0.5 wide.
std::vector<ContentOperation> black_fill(const std::vector<PdfRect>& rects) {
    std::vector<ContentOperation> operations;
    operations.push_back({"q", {}});
    operations.push_back({"rg", real_operands({0, 0, 0})});
    for (const PdfRect& r : rects) {
        operations.push_back(
            {"re", real_operands({r.x0, r.y0, std::max(r.x1 - r.x0, 0.5), std::max(r.y1 - r.y0, 0.5)})});
        operations.push_back({"f", {}});
    }
    operations.push_back({"Q", {}});
    return operations;
}

}  // namespace

Status apply_redactions(QPDF& qpdf, const std::vector<RegionEdit>& regions) {
    // With no regions, nothing is read, not even the page map.
    if (regions.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());
    Result<std::map<std::uint32_t, PageRegions>> grouped = group_regions(qpdf, *pages, regions);
    if (!grouped) return std::unexpected(grouped.error());

    for (const auto& [number, entry] : *grouped) {
        // The text is scrubbed first. A failure there returns before the annotations and fill are
        // touched and names the page number.
        if (auto scrubbed = scrub_redacted_text(qpdf, entry.page, entry.rects); !scrubbed) {
            return std::unexpected("redaction text scrub failed on page " + std::to_string(number) + ": " +
                                   scrubbed.error());
        }
        neutralise_annotations(qpdf, entry.page, entry.rects);
        if (auto filled = append_page_content(qpdf, entry.page, black_fill(entry.rects)); !filled) {
            return std::unexpected("redact fill: " + filled.error());
        }
    }
    return {};
}

}  // namespace sheafmill
