#include "pdf_edit/apply_edits.hpp"

#include <exception>
#include <set>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_edit/content_wrap.hpp"
#include "pdf_edit/forms.hpp"
#include "pdf_edit/highlights.hpp"
#include "pdf_edit/images.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/redaction.hpp"
#include "pdf_edit/signatures.hpp"
#include "pdf_edit/text_boxes.hpp"

namespace sheafmill {
namespace {

// The pages that the stages draw on: those with a text box, an image with
// an area (one without is not placed), a region or a signature.
std::set<std::uint32_t> drawn_page_numbers(const PdfEdits& edits) {
    std::set<std::uint32_t> numbers;
    for (const TextBoxEdit& edit : edits.textBoxes) numbers.insert(edit.pageNumber);
    for (const ImageEdit& edit : edits.images) {
        if (edit.w > 0 && edit.h > 0) numbers.insert(edit.pageNumber);
    }
    for (const RegionEdit& edit : edits.redactions) numbers.insert(edit.pageNumber);
    for (const SignatureEdit& edit : edits.signatures) numbers.insert(edit.pageNumber);
    return numbers;
}

// The pages that edits are placed on: those drawn on and those with a
// highlight.
std::set<std::uint32_t> placed_page_numbers(const PdfEdits& edits) {
    std::set<std::uint32_t> numbers = drawn_page_numbers(edits);
    for (const HighlightEdit& edit : edits.highlights) numbers.insert(edit.pageNumber);
    return numbers;
}

// Runs the step on each of the pages of the numbers that the document has.
template <typename Step>
Status for_each_page(QPDF& qpdf, const std::set<std::uint32_t>& numbers, Step step) {
    if (numbers.empty()) return {};
    Result<std::vector<QPDFObjGen>> pages = page_map(qpdf);
    if (!pages) return std::unexpected(pages.error());
    for (std::uint32_t number : numbers) {
        std::optional<QPDFObjGen> page = page_at(*pages, number);
        if (!page) continue;
        if (Status done = step(*page); !done) return done;
    }
    return {};
}

// Before any stage places an edit: each page an edit is placed on gets the
// boxes it is shown with where its own leave readers to differ, and each
// page drawn on has its own content closed off once, so that every drawing
// starts from the page's initial state.
Status prepare_placed_pages(QPDF& qpdf, const PdfEdits& edits, const ObjectReader& read) {
    if (auto s = for_each_page(qpdf, placed_page_numbers(edits),
                               [&](QPDFObjGen page) { return write_shown_boxes(qpdf, page); });
        !s) {
        return s;
    }
    return for_each_page(qpdf, drawn_page_numbers(edits),
                         [&](QPDFObjGen page) { return wrap_page_content(qpdf, page, read); });
}

// In this order, so that later drawings lie on top of earlier ones: text
// boxes, images, the black redaction fill, signature strokes. The document's
// own free-text and ink annotations stay (a redaction still empties those
// under a region); its highlights give way to the ones the page sends.
Status run_stages(PdfDocument& document, const PdfEdits& edits) {
    QPDF& qpdf = *document.qpdf;
    const ObjectReader read(document);
    if (!edits.forms.empty()) {
        const SourceObjectIds* sources = document.source_ids ? &*document.source_ids : nullptr;
        if (auto s = fill_form_values(qpdf, edits.forms, sources); !s) return s;
    }
    if (auto s = prepare_placed_pages(qpdf, edits, read); !s) return s;
    if (auto s = draw_text_boxes(qpdf, edits.textBoxes); !s) return s;
    if (auto s = place_images(qpdf, edits.images); !s) return s;
    if (auto s = apply_redactions(qpdf, edits.redactions, &read); !s) return s;
    if (auto s = add_highlight_annotations(qpdf, edits.highlights); !s) return s;
    if (auto s = draw_signatures(qpdf, edits.signatures); !s) return s;
    return {};
}

}  // namespace

ModelScope model_scope(const PdfEdits& edits) {
    ModelScope scope;
    auto add = [](std::set<std::uint32_t>& pages, const auto& list) {
        for (const auto& edit : list) pages.insert(edit.pageNumber);
    };
    // Redaction reads and rewrites the content and what it draws; the other
    // stages add drawings, resources and annotations to a page.
    add(scope.pages, edits.redactions);
    add(scope.drawn_pages, edits.textBoxes);
    add(scope.drawn_pages, edits.images);
    add(scope.drawn_pages, edits.highlights);
    add(scope.drawn_pages, edits.signatures);
    scope.forms = !edits.forms.empty();
    return scope;
}

Status apply_edits(PdfDocument document, const PdfEdits& edits, const std::string& output_path) {
    try {
        if (auto staged = run_stages(document, edits); !staged) return staged;
        strip_xref_stream_keys(*document.qpdf);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (auto saved = save_pdf(document, output_path); !saved) {
        // A source that changed under the save is the cause, not the writing.
        if (auto intact = sources_intact(document); !intact) return intact;
        return std::unexpected("Failed to save PDF: " + saved.error());
    }
    return {};
}

}  // namespace sheafmill
