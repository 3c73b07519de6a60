// The operating system's error texts, and whole-file reads that report them.
#pragma once

#include <string>

#include "records/result.hpp"

namespace sheafmill {

// The message of an errno value followed by its number:
// "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

// Every byte of the file at path. The error is the system error text alone;
// callers put their own prefix before it.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace sheafmill
