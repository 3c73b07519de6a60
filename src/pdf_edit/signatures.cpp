/*
 * Strokes hand-drawn signatures into page content. draw_signatures groups the signatures by page
 * number and resolves each page through page_map and page_at. It then appends, for each page it
 * finds, one stream built by signature_operations. Every point passes through
 * displayed_point_to_page, so strokes land where they appear on the page as shown, whatever its
 * rotation or box.
 */
#include "pdf_edit/signatures.hpp"

#include <algorithm>
#include <map>


namespace sheafmill {

namespace {

// Maps a displayed point to page space and emits its two coordinates as real operands.
std::vector<ContentOperand> point_operands(const InkPoint& p, const DisplayedPage& page) {
    const PdfPoint at = displayed_point_to_page(p.x, p.y, page);
    return real_operands({at.x, at.y});
}

}  // namespace

std::vector<ContentOperation> signature_operations(const std::vector<const SignatureEdit*>& signatures,
                                                   const DisplayedPage& page) {
    using O = ContentOperand;
    // Saves the graphics state and sets a dark stroke colour with round caps and joins; the
    // closing "Q" restores the state.
    std::vector<ContentOperation> ops = {
        {"q", {}},
        {"RG", real_operands({0.07, 0.09, 0.15})},
        {"J", {O::integer(1)}},
        {"j", {O::integer(1)}},
    };
    const double shorter_side = std::min(page.box.width, page.box.height);
    for (const SignatureEdit* signature : signatures) {
        // strokeWidth is a fraction of the shorter page side, clamped to 0.0005 to 0.05, with a
        // floor of 0.4 points. On a 612 by 792 page, 0.003 gives 1.836, 0 gives 0.4 and 1 gives
        // 30.6. A signature with no strokes still emits its "w".
        ops.push_back({"w", real_operands({std::max(std::clamp(signature->strokeWidth, 0.0005, 0.05) * shorter_side, 0.4)})});
        for (const Stroke& stroke : signature->strokes) {
            // A stroke of fewer than two points draws nothing.
            if (stroke.size() < 2) continue;
            ops.push_back({"m", point_operands(stroke[0], page)});
            for (std::size_t i = 1; i < stroke.size(); ++i) ops.push_back({"l", point_operands(stroke[i], page)});
            ops.push_back({"S", {}});
        }
    }
    ops.push_back({"Q", {}});
    return ops;
}

Status draw_signatures(QPDF& qpdf, const std::vector<SignatureEdit>& signatures) {
    if (signatures.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());

    std::map<std::uint32_t, std::vector<const SignatureEdit*>> by_page;
    // The map orders pages by number and keeps each page's signatures in input order.
    for (const SignatureEdit& signature : signatures) by_page[signature.pageNumber].push_back(&signature);

    for (const auto& [number, page_signatures] : by_page) {
        std::optional<QPDFObjGen> page = page_at(*pages, number);
        // A number that page_at does not resolve is skipped instead of failing the stage.
        if (!page) continue;
        Result<DisplayedPage> shown = displayed_page(qpdf, *page);
        // An error here ends the stage, and pages already drawn keep their appended streams.
        if (!shown) return std::unexpected(shown.error());
        if (auto appended = append_page_content(qpdf, *page, signature_operations(page_signatures, *shown));
            !appended) {
            return std::unexpected("signature content: " + appended.error());
        }
    }
    return {};
}

}  // namespace sheafmill
