// Removing what lies under a page's redaction regions from the page's
// content: its text, the text and images of the form XObjects it draws, its
// images and the replacement texts of its marked content.
#pragma once

#include <qpdf/QPDF.hh>
#include <vector>

#include "pdf_edit/page_helpers.hpp"
#include "pdf_edit/redaction/marked_content.hpp"
#include "pdf_edit/redaction/scrub_session.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Takes every glyph whose drawn box meets one of the regions out of the
// page's content, keeping every other glyph in its place, draws copies of
// the form XObjects and images that a region touches scrubbed and blacked out
// (see scrub_drawn_content), and writes the content back as one stream (even
// when nothing was removed). Gives the marked-content sequences that lost
// glyphs or pixels, the page's and those of the forms it draws (see
// ScrubbedContent). Annotation appearances are not reached. Fails
// with "decode page content: ", "encode scrubbed content: " or
// "change page content: " and the underlying message, or with the messages
// of scrub_drawn_content; the page then keeps its content. Fonts are read,
// and new streams compressed, as the session of the stage says.
Result<std::vector<MarkedContentRef>> scrub_redacted_text(QPDF& qpdf, QPDFObjGen page,
                                                          const std::vector<PdfRect>& regions, ScrubSession& session);

// The same in a session of its own: fonts read from the qpdf document, new
// streams compressed at once.
Result<std::vector<MarkedContentRef>> scrub_redacted_text(QPDF& qpdf, QPDFObjGen page,
                                                          const std::vector<PdfRect>& regions);

}  // namespace sheafmill
