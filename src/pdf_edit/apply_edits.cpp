#include "pdf_edit/apply_edits.hpp"

#include <exception>

#include "pdf_assemble/pdf_writer.hpp"
#include "pdf_edit/annotations.hpp"

namespace sheafmill {
namespace {

// Stages whose drawing is still to come refuse their edits rather than drop them.
Status refuse_unless_empty(bool empty, std::string_view what) {
    if (empty) return {};
    return std::unexpected(std::string(what) + " cannot be exported yet");
}

Status run_stages(QPDF& qpdf, const PdfEdits& edits) {
    if (auto s = refuse_unless_empty(edits.forms.empty(), "Form values"); !s) return s;
    if (auto s = remove_annotations_by_subtype(qpdf, "FreeText"); !s) return s;
    if (auto s = refuse_unless_empty(edits.textBoxes.empty(), "Text boxes"); !s) return s;
    if (auto s = refuse_unless_empty(edits.images.empty(), "Images"); !s) return s;
    if (auto s = refuse_unless_empty(edits.redactions.empty(), "Redactions"); !s) return s;
    if (auto s = remove_annotations_by_subtype(qpdf, "Highlight"); !s) return s;
    if (auto s = refuse_unless_empty(edits.highlights.empty(), "Highlights"); !s) return s;
    if (auto s = remove_annotations_by_subtype(qpdf, "Ink"); !s) return s;
    if (auto s = refuse_unless_empty(edits.signatures.empty(), "Signatures"); !s) return s;
    return {};
}

}  // namespace

Status apply_edits(PdfDocument document, const PdfEdits& edits, const std::string& output_path) {
    try {
        if (auto staged = run_stages(*document.qpdf, edits); !staged) return staged;
        strip_xref_stream_keys(*document.qpdf);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (auto saved = save_pdf(document, output_path); !saved) {
        return std::unexpected("Failed to save PDF: " + saved.error());
    }
    return {};
}

}  // namespace sheafmill
