// Hand-drawn signatures stroked into the page content, replacing every Ink
// annotation the document had.
#pragma once

#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf_edit/content_encoder.hpp"
#include "pdf_edit/displayed_page.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Removes the document's Ink annotations, then draws the signatures of each
// existing page as one new content stream of dark, round-capped strokes.
Status draw_signatures(QPDF& qpdf, const std::vector<SignatureEdit>& signatures);

// The operations of one page's signatures, in list order, each point placed
// where it lies on the page as shown.
std::vector<ContentOperation> signature_operations(const std::vector<const SignatureEdit*>& signatures,
                                                   const DisplayedPage& page);

}  // namespace sheafmill
