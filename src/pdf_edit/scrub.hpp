// Removing the text under a page's redaction regions from the page's own
// content streams.
#pragma once

#include <qpdf/QPDF.hh>
#include <vector>

#include "pdf_edit/page_helpers.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Takes every glyph whose probe points lie inside one of the regions out of
// the page's content, keeping every other glyph in its place, and writes the
// content back as one stream (even when nothing was removed). Text in form
// XObjects and annotation appearances is not reached. Fails with
// "decode page content: ", "encode scrubbed content: " or
// "change page content: " and the underlying message; the page then keeps
// its content.
Status scrub_redacted_text(QPDF& qpdf, QPDFObjGen page, const std::vector<PdfRect>& regions);

}  // namespace sheafmill
