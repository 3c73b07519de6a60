// Removing what lies under a page's redaction regions from the page's
// content: its text, the text and images of the form XObjects it draws, its
// images and the replacement texts of its marked content.
#pragma once

#include <qpdf/QPDF.hh>
#include <vector>

#include "pdf_assemble/object_reader.hpp"
#include "pdf_edit/flate_workers.hpp"
#include "pdf_edit/page_helpers.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Takes every glyph whose drawn box meets one of the regions out of the
// page's content, keeping every other glyph in its place, draws copies of
// the form XObjects and images that a region touches scrubbed and blacked out
// (see scrub_drawn_content), and writes the content back as one stream (even
// when nothing was removed). Annotation appearances are not reached. Fails
// with "decode page content: ", "encode scrubbed content: " or
// "change page content: " and the underlying message, or with the messages
// of scrub_drawn_content; the page then keeps its content. The new streams
// are compressed on the workers when there are any. Fonts are read through
// `read` when it is given (a document on the fast road holds them as
// stand-ins), else from the qpdf document.
Status scrub_redacted_text(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions,
                           FlateWorkers* workers = nullptr, const ObjectReader* read = nullptr);

}  // namespace sheafmill
