// The program with a context builder that always fails, for the start-up
// test: it must end with status 101 before any window is shown.
#include "app/app.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
    sheafmill::GtkShell shell(sheafmill::shell_options(argc, argv));
    sheafmill::run(shell, sheafmill::embedded_assets(), [](const sheafmill::EmbeddedAssets&) {
        return sheafmill::Result<sheafmill::AppContext>(
            std::unexpected(std::string("no context in this test")));
    });
}
