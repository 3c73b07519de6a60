// The operating system's error texts, as every failure that comes from a
// system call reports them.
#pragma once

#include <string>

namespace sheafmill {

// The message of an errno value followed by its number:
// "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

}  // namespace sheafmill
