// What a file chooser answers the page: the chosen path (or list of paths
// when several may be chosen), or null when nothing was chosen.
#pragma once

#include <string>
#include <vector>

#include "records/json_text.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The page holds paths as text and sends them back as JSON text, so a name
// that is not UTF-8 could not come back unchanged and would name no file: it
// is refused with an error text instead.
Result<Json> chooser_answer(const std::vector<std::string>& names, bool multiple, bool accepted);

}  // namespace sheafmill
