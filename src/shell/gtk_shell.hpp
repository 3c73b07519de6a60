// The window shell on GTK 3 and WebKitGTK: the application builder, the
// event loop, web-view windows showing the embedded page, the command
// channel and the two plug-ins.
#pragma once

#include <memory>

#include "app/app.hpp"

namespace sheafmill {

struct ShellOptions {
    // Lets WebKitWebDriver drive the main web view (argument --automation).
    bool automation = false;
};

// The options named by the program's arguments.
ShellOptions shell_options(int argc, char** argv);

class GtkShell : public Shell {
  public:
    explicit GtkShell(ShellOptions options) : options_(options) {}

    std::unique_ptr<AppBuilder> app_builder() override;
    std::unique_ptr<Plugin> link_opener_plugin() override;
    std::unique_ptr<Plugin> dialog_plugin() override;

  private:
    ShellOptions options_;
};

}  // namespace sheafmill
