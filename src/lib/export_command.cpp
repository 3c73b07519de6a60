/*
 * Answers every export call with the same error text, using neither argument.
 */
#include "lib/export_command.hpp"

namespace sheafmill {

Result<std::string> export_document(PdfAllowlist&, const ExportRequest&) {
    return std::unexpected(std::string("Export is not available yet"));
}

}  // namespace sheafmill
