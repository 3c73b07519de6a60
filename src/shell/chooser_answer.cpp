/*
 * Turns a file chooser's result into the page's answer. Every name is first checked as UTF-8. Then
 * a cancel gives null, a multiple chooser gives the whole list, and a single chooser gives the
 * first name, or null when there is none.
 */
#include "shell/chooser_answer.hpp"

#include <glib.h>

namespace sheafmill {

Result<Json> chooser_answer(const std::vector<std::string>& names, bool multiple, bool accepted) {
    for (const std::string& name : names) {
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
            return std::unexpected("The name of the chosen file is not UTF-8 text and cannot be used: " + name);
        }
    }
    if (!accepted) return Json(nullptr);
    if (multiple) return Json(names);
    return names.empty() ? Json(nullptr) : Json(names.front());
}

}  // namespace sheafmill
