// The last step of every export: the edit stages in their fixed order on one
// parsed document, then the save.
#pragma once

#include <string>
#include <string_view>

#include "pdf_assemble/pdf_document.hpp"
#include "records/records.hpp"

namespace sheafmill {

// Runs the edit stages on the document and writes it to output_path. Nothing
// is written when a stage fails.
Status apply_edits(PdfDocument document, const PdfEdits& edits, const std::string& output_path);

}  // namespace sheafmill
