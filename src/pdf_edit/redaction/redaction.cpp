/*
 * Applies black-out regions to a document loaded in QPDF. The regions are first grouped by page
 * number and turned from coordinates of the shown page into user-space rectangles. Each page is
 * then handled in ascending page number: its text is scrubbed, its annotations are neutralised, it
 * loses /Thumb and /PieceInfo, and a black fill is appended. One ScrubSession and one
 * AnnotationRedaction span all pages, collecting the originals replaced by copies, the emptied
 * marked content and the annotation findings. The calls after the loop use these for the whole
 * document: unused originals, annotation finishing, validation data, structure texts and
 * associated files, and last the structure's pointers to the copies.
 */
#include "pdf_edit/redaction/redaction.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/displayed_page.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/redact_annotations.hpp"
#include "pdf_edit/redaction/redact_associated_files.hpp"
#include "pdf_edit/redaction/redact_geometry.hpp"
#include "pdf_edit/redaction/redact_originals.hpp"
#include "pdf_edit/redaction/redact_structure.hpp"
#include "pdf_edit/redaction/redact_validation_data.hpp"
#include "pdf_edit/redaction/scrub.hpp"
#include "pdf_edit/shared_annotations.hpp"

namespace sheafmill {
namespace {

// One page's object and its regions, already in the page's user space.
struct PageRegions {
    QPDFObjGen page;
    std::vector<PdfRect> rects;
};

// Page number to the page's regions in user space, in list order.
Result<std::map<std::uint32_t, PageRegions>> group_regions(QPDF& qpdf, const std::vector<QPDFObjGen>& pages,
                                                           const std::vector<RegionEdit>& regions) {
    // A std::map, so apply_redactions visits pages in ascending number whatever the order of the
    // list. Regions whose page number page_at does not resolve are skipped, and a displayed_page
    // failure on any kept region fails the whole grouping.
    std::map<std::uint32_t, PageRegions> grouped;
    for (const RegionEdit& region : regions) {
        std::optional<QPDFObjGen> page = page_at(pages, region.pageNumber);
        if (!page) continue;
        Result<DisplayedPage> shown = displayed_page(qpdf, *page);
        if (!shown) return std::unexpected(shown.error());
        // The first region of a page creates the entry with the page's object; later regions only
        // append, keeping list order.
        PageRegions& entry = grouped.try_emplace(region.pageNumber, PageRegions{*page, {}}).first->second;
        entry.rects.push_back(displayed_rect_to_page(region.x, region.y, region.w, region.h, *shown));
    }
    return grouped;
}

// Whether the regions together cover all of the page as it is shown.
bool covers_shown_page(QPDF& qpdf, const PageRegions& entry) {
    // A page whose boxes cannot be read counts as not covered.
    Result<PageBoxes> boxes = page_boxes(qpdf, entry.page);
    return boxes && drawn_part_covered(Matrix{}, boxes->shown, boxes->shown, entry.rects);
}

// The fill is wrapped in q/Q so the black colour set by rg does not reach anything drawn after it.
// Each side is at least 0.5 point, so a region 0 wide at x 100 still paints from 100 to 100.5.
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

// The page's thumbnail, and the authoring program's private data (a copy of
// the page with a thumbnail of its own), both show what the regions cover.
void drop_page_pictures(QPDF& qpdf, QPDFObjGen page) {
    QPDFObjectHandle dictionary = qpdf.getObject(page);
    dictionary.removeKey("/Thumb");
    dictionary.removeKey("/PieceInfo");
}

}  // namespace

Status apply_redactions(QPDF& qpdf, const std::vector<RegionEdit>& regions, const ObjectReader* read) {
    // With no regions, the document is left untouched and success is returned.
    if (regions.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());
    Result<std::map<std::uint32_t, PageRegions>> grouped = group_regions(qpdf, *pages, regions);
    if (!grouped) return std::unexpected(grouped.error());

    AnnotationRedaction annotations;
    // Computed before any page changes, so sharing is judged on the file as it was.
    annotations.shared = annotations_on_several_pages(qpdf, *pages);
    // Each page's new content is compressed while the next is scrubbed.
    FlateWorkers workers;
    const ObjectReader own_reader(qpdf);
    // Uses the caller's reader when one is given, else one made over this QPDF.
    const ObjectReader& reader = read != nullptr ? *read : own_reader;
    ScrubSession session(qpdf, reader, &workers);
    std::vector<MarkedContentRef> emptied;
    std::set<QPDFObjGen> redacted_pages;
    std::set<QPDFObjGen> covered_pages;
    for (const auto& [number, entry] : *grouped) {
        redacted_pages.insert(entry.page);
        if (covers_shown_page(qpdf, entry)) covered_pages.insert(entry.page);
        Result<std::vector<MarkedContentRef>> scrubbed = scrub_redacted_text(qpdf, entry.page, entry.rects, session);
        if (!scrubbed) {
            return std::unexpected("redaction text scrub failed on page " + std::to_string(number) + ": " +
                                   scrubbed.error());
        }
        // Emptied marked content from every page is gathered here and handed to
        // clear_structure_texts once, after the loop.
        emptied.insert(emptied.end(), scrubbed->begin(), scrubbed->end());
        neutralise_annotations(qpdf, entry.page, entry.rects, annotations);
        drop_page_pictures(qpdf, entry.page);
        // Appended after the scrub and the annotation work, so the black boxes are drawn over
        // everything the page's content shows.
        if (auto filled = append_page_content(qpdf, entry.page, black_fill(entry.rects)); !filled) {
            return std::unexpected("redact fill: " + filled.error());
        }
    }
    // Run once every page is scrubbed, with the originals that all pages' scrubs replaced;
    // point_structure_at_copies reads the same list last.
    forget_unused_originals(qpdf, *pages, session.replaced_originals(), reader);
    finish_annotation_redaction(qpdf, *pages, annotations);
    drop_removed_validation_data(qpdf, annotations.signatures, reader);
    ClearedStructure cleared = clear_structure_texts(qpdf, emptied, covered_pages, reader);
    // The annotations' files join the structure's files before drop_covered_files decides on them.
    cleared.files.insert(cleared.files.end(), annotations.files.begin(), annotations.files.end());
    drop_covered_files(qpdf, *pages, cleared, redacted_pages, annotations.covered, reader);
    point_structure_at_copies(qpdf, session.replaced_originals());
    return {};
}

}  // namespace sheafmill
