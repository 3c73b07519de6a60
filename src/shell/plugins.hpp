// The shell's two plug-ins.
#pragma once

#include <memory>
#include <string_view>

#include "app/app.hpp"

namespace sheafmill {

// "dialog": open, save, message and confirm, as native GTK dialogs.
std::unique_ptr<Plugin> make_dialog_plugin();

// "shell": open, which hands a web, mail or telephone address to the
// system's handler.
std::unique_ptr<Plugin> make_link_opener_plugin();

// Whether the address is one the link opener hands on.
bool is_openable_address(std::string_view address);

}  // namespace sheafmill
