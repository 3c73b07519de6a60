// The pixel size of a JPEG, read from its first start-of-frame segment.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "records/result.hpp"

namespace sheafmill {

// (width, height) of the first frame header with a non-zero size, or
// "Not a JPEG file" / "Could not read JPEG dimensions".
Result<std::pair<std::uint32_t, std::uint32_t>> jpeg_dimensions(std::string_view data);

}  // namespace sheafmill
