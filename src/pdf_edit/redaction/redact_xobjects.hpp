// The scrub of one content (a page's, or a form XObject's that it draws)
// with its resources: glyphs under the regions go, form XObjects that a
// region touches are scrubbed in a copy of their own, images under a region
// are blacked out in a copy, and named property lists of marked content that
// lost glyphs lose their texts. Copies are registered under new
// names in the content's own resources, so other pages, and other places of
// this page, keep drawing the originals; the session notes each original so
// replaced (see redact_originals.hpp for what becomes of it).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_edit/redaction/redact_geometry.hpp"
#include "pdf_edit/redaction/scrub_content.hpp"
#include "pdf_edit/redaction/scrub_fonts.hpp"
#include "pdf_edit/redaction/scrub_interpreter.hpp"
#include "pdf_edit/redaction/scrub_session.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Form XObjects nested deeper than this, and those that draw themselves
// again, are not drawn by readers either and leave the content when a region
// touches them.
inline constexpr int max_form_depth = 12;

// Where a content's resources are, and how it gets resources of its own to
// add names to (once asked, the same dictionary is used for every change).
struct ContentResources {
    QPDFObjectHandle lookup;                        // the dictionary names are read from, or null
    std::function<QPDFObjectHandle()> make_own;     // a dictionary of its own, for changes
};

// Scrubs the operations of one content drawn as `drawn` says, its glyphs
// measured with fonts (those of its resources); `drawing` holds the
// form XObjects on the way down (for the cycle guard), `depth` their number.
// Fails with the image messages of black_out_image, "decode XObject content: "
// with the parser's message, "encode scrubbed content: " or "could not
// allocate XObject name". The fonts of the forms are read, and their scrubbed
// copies compressed, as the session says. The result refers to `operations`
// (see ScrubbedContent); its emptied marked content includes that of the
// forms it draws.
Result<ScrubbedContent> scrub_drawn_content(QPDF& qpdf, const std::vector<ParsedOperation>& operations,
                                            const PageFontMetrics& fonts, ContentResources resources,
                                            const std::vector<PdfRect>& regions, const DrawnContent& drawn,
                                            std::vector<QPDFObjGen>& drawing, ScrubSession& session);

// A stream's data decoded by its filters, else its stored bytes as they are.
std::optional<std::string> stream_text(QPDFObjectHandle stream);

}  // namespace sheafmill
