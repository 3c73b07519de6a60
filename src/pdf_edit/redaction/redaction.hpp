// Black-out regions: what lies under them (text, also in the form XObjects
// the page draws, and the covered pixels of images) leaves the file, the
// annotations over them lose their texts and values and are hidden, the
// page loses its thumbnail and its authoring program's private data, the
// structure elements of what was removed lose their replacement texts,
// titles and associated files (which leave the file unless what is still
// shown names them), and the regions are painted black over everything
// drawn so far.
#pragma once

#include <qpdf/QPDF.hh>

#include "pdf_assemble/object_reader.hpp"
#include <vector>

#include "records/records.hpp"
#include "records/result.hpp"

namespace sheafmill {

// Applies every region to its page; regions on pages that do not exist are
// dropped. Fails with the page box's message, with
// "redaction text scrub failed on page " + n + ": " + the scrub's message, or
// with "redact fill: " + the content append's message. Fonts are read through
// `read` when it is given (see scrub_redacted_text).
Status apply_redactions(QPDF& qpdf, const std::vector<RegionEdit>& regions, const ObjectReader* read = nullptr);

}  // namespace sheafmill
