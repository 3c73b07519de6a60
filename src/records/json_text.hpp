// JSON text in and out of the command channel. Requests may hold integers
// beyond the 64-bit range, which the decoders must name as written; answers
// may carry bytes that are not UTF-8 (file names, system messages), which a
// strict JSON writer refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sheafmill {

using Json = nlohmann::json;

// Reads JSON text; a discarded value when the text is not valid JSON. An
// integer written beyond the 64-bit range is kept as the digits it was
// written with (see wide_integer_digits) instead of a rounded float.
Json parse_json_text(std::string_view text);

// The digits of such an integer (with its minus sign), or none for any
// other value.
std::optional<std::string_view> wide_integer_digits(const Json& value);

// The value with every such integer made the nearest double, as a plain
// JSON reader would have read it.
Json plain_json(const Json& value);

// Compact JSON text of the value; bytes that are not UTF-8 are written as
// U+FFFD, so that writing never fails.
std::string json_text(const Json& value);

}  // namespace sheafmill
