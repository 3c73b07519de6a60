// A whole source file mapped into memory for reading.
#pragma once

#include <string>

#include "pdf_assemble/pdf_document.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The bytes of the file at path, mapped (read in full where the file cannot
// be mapped), with the file they come from (SourceFile). The mapping sees
// the file as it was opened: a file that replaces it at path later, as the
// export's output does, leaves it alone. The error is the system error text
// alone.
Result<SourceBytes> map_whole_file(const std::string& path);

}  // namespace sheafmill
