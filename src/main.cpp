// The program's entry: the GTK shell, the embedded page, and start-up.
#include "lib/app.hpp"
#include "lib/config.hpp"
#include "shell/gtk_shell.hpp"

namespace sheafmill {

[[noreturn]] void app_main(int argc, char** argv) {
    GtkShell shell(shell_options(argc, argv));
    run(shell, embedded_assets());
}

}  // namespace sheafmill

int main(int argc, char** argv) { sheafmill::app_main(argc, argv); }
