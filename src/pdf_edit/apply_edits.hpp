// The last step of every export: the edit stages in their fixed order on one
// parsed document, then the save.
#pragma once

#include <string>
#include <string_view>

#include "pdf_assemble/pdf_document.hpp"
#include "pdf_assemble/raw_road.hpp"
#include "records/records.hpp"

namespace sheafmill {

// What the stages look into for these edits, besides what every export
// reads (the page tree, the catalog, every page's annotations, the forms):
// the pages under redactions and the pages that get drawings, and the form
// fields when values are filled in.
ModelScope model_scope(const PdfEdits& edits);

// Runs the edit stages on the document and writes it to output_path. Nothing
// is written when a stage fails.
Status apply_edits(PdfDocument document, const PdfEdits& edits, const std::string& output_path);

}  // namespace sheafmill
