// Hand-drawn signatures stroked into the page content. The document's own
// Ink annotations stay as they are.
#pragma once

#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/displayed_page.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Draws the signatures of each existing page as one new content stream of
// dark, round-capped strokes.
Status draw_signatures(QPDF& qpdf, const std::vector<SignatureEdit>& signatures);

// The operations of one page's signatures, in list order, each point placed
// where it lies on the page as shown.
std::vector<ContentOperation> signature_operations(const std::vector<const SignatureEdit*>& signatures,
                                                   const DisplayedPage& page);

}  // namespace sheafmill
