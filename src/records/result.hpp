// One way to report a failure: the value, or one error text.
#pragma once

#include <expected>
#include <string>

namespace sheafmill {

template <class T>
using Result = std::expected<T, std::string>;

// A step that gives nothing back but may fail.
using Status = std::expected<void, std::string>;

}  // namespace sheafmill
