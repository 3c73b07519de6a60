// One harness request line in, one answer line out.
#pragma once

#include <string>

#include "commands/path_guard.hpp"

namespace sheafmill {

std::string run_request_line(const std::string& line, PdfAllowlist& allowlist);

}  // namespace sheafmill
