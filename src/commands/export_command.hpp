// The export command: writes the chosen pages of the opened documents, with
// the page edits applied, to a new PDF file.
#pragma once

#include <string>
#include <vector>

#include "commands/path_guard.hpp"
#include "records/records.hpp"

namespace sheafmill {

struct ExportRequest {
    std::vector<SourcePathRef> sources;
    std::vector<AssemblePageRef> pages;
    PdfEdits edits;
    std::string outputPath;
};

// The output path on success.
Result<std::string> export_document(PdfAllowlist& allowlist, const ExportRequest& request);

}  // namespace sheafmill
