// Whole-file reads that report the operating system's error texts.
#pragma once

#include <string>

#include "records/result.hpp"
#include "records/system_error_text.hpp"

namespace sheafmill {

// Every byte of the file at path. The error is the system error text alone;
// callers put their own prefix before it.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace sheafmill
