#include "shell/capability.hpp"

#include <algorithm>

namespace sheafmill {

std::vector<std::string> core_default_set(std::string_view set_name) {
    // The shell's core facilities that the page can reach as commands. Only
    // the application facts are exposed; the other facilities (events,
    // images, menus, paths, resources, tray, web views, windows) have no
    // page commands in this shell, so their default sets hold none.
    if (set_name == "core:app:default") {
        return {"plugin:app|name", "plugin:app|version", "plugin:app|identifier"};
    }
    return {};
}

bool is_command_granted(std::span<const CapabilityGrant> grants, std::string_view window_label, bool local,
                        std::string_view command) {
    for (const CapabilityGrant& grant : grants) {
        if (grant.local && !local) continue;
        bool window_matches =
            std::any_of(grant.windows.begin(), grant.windows.end(),
                        [&](const GlobPattern& pattern) { return pattern.matches(window_label); });
        if (!window_matches) continue;
        for (const std::string& permission : grant.permissions) {
            if (permission == command) return true;
            if (permission.starts_with("core:")) {
                std::vector<std::string> set = core_default_set(permission);
                if (std::find(set.begin(), set.end(), command) != set.end()) return true;
            }
        }
    }
    return false;
}

}  // namespace sheafmill
