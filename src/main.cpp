// The program's entry: the GTK shell, the embedded page, and start-up.
#include "app/app.hpp"
#include "app/config.hpp"
#include "shell/gtk_shell.hpp"

namespace sheafmill {

[[noreturn]] void app_main(int argc, char** argv) {
    GtkShell shell(shell_options(argc, argv));
    run(shell, embedded_assets());
}

}  // namespace sheafmill

int main(int argc, char** argv) { sheafmill::app_main(argc, argv); }
