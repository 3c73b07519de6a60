// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" fill).
#pragma once

#include <string>
#include <string_view>

#include "records/result.hpp"

namespace sheafmill {

// The bytes in base64, filled with "=" to a multiple of four, no line breaks.
std::string base64_encode(std::string_view bytes);

// The bytes of canonical, padded base64 text with nothing else in it (callers
// trim surrounding whitespace themselves). The error texts are described
// beside the definition.
Result<std::string> base64_decode(std::string_view text);

}  // namespace sheafmill
