// Which shell and plug-in commands a page may call: the capability's grants,
// with the commands that each of the shell's default permission sets holds.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.hpp"

namespace sheafmill {

// The commands of one of the shell's core default sets ("core:app:default"
// holds "plugin:app|version", …).
std::vector<std::string> core_default_set(std::string_view set_name);

// Whether a command ("plugin:<name>|<command>") is granted to the web view
// of window `window_label` showing local (the application's own) content.
bool is_command_granted(std::span<const CapabilityGrant> grants, std::string_view window_label, bool local,
                        std::string_view command);

}  // namespace sheafmill
