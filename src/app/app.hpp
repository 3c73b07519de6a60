// Start-up and run: the program assembles its application on the window
// shell (two plug-ins, the allowlist of opened documents as shared state, the
// command handler, the setup and page-load hooks), builds the application
// context on a thread of its own, builds the application and hands the main
// thread to the event loop, whose end ends the process.
//
// The shell is reached through the interfaces below; the GTK shell implements
// them, tests fake them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>

#include "app/config.hpp"
#include "app/window.hpp"
#include "commands/command_handler.hpp"
#include "records/result.hpp"

namespace sheafmill {

// The stack of the context creation thread.
inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
// Its name, as the system shows it (at most 15 characters).
inline constexpr std::string_view CONTEXT_THREAD_NAME = "create-context";

// What the event loop reports to the run callback.
enum class RunEvent { Ready, ExitRequested, Exit };

using SetupHook = std::function<Status(const std::shared_ptr<AppHandle>& app)>;
using PageLoadHook =
    std::function<void(AppHandle& app, std::string_view webview_label, const PageLoadPayload& payload)>;
// Answers the request and returns true, or returns false for a name it does
// not know (the shell then answers that the command is not found).
using CommandHandler = std::function<bool(const CommandRequest& request, AppHandle& app)>;
using RunCallback = std::function<void(AppHandle& app, RunEvent event)>;

// A plug-in of the shell: a name, a script added to every page, and the
// commands reached as "plugin:<name>|<command>".
class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    virtual std::string_view page_script() const = 0;
    // Answers the request and returns true for a command of this plug-in.
    virtual bool handle(std::string_view command, const CommandRequest& request, AppHandle& app) = 0;
};

class App {
  public:
    virtual ~App() = default;
    // Runs the event loop until the last window has closed; answers the
    // exit status.
    virtual int run(RunCallback on_event) = 0;
};

class AppBuilder {
  public:
    virtual ~AppBuilder() = default;

    virtual void plugin(std::unique_ptr<Plugin> plugin) = 0;
    template <class T>
    void manage(std::shared_ptr<T> value) {
        manage_state(std::type_index(typeid(T)), std::move(value));
    }
    virtual void invoke_handler(CommandHandler handler) = 0;
    virtual void setup(SetupHook hook) = 0;
    virtual void on_page_load(PageLoadHook hook) = 0;
    virtual Result<std::unique_ptr<App>> build(AppContext context) = 0;

  protected:
    virtual void manage_state(std::type_index type, std::shared_ptr<void> value) = 0;
};

// The window shell: application builders and its two plug-ins.
class Shell {
  public:
    virtual ~Shell() = default;
    virtual std::unique_ptr<AppBuilder> app_builder() = 0;
    virtual std::unique_ptr<Plugin> link_opener_plugin() = 0;
    virtual std::unique_ptr<Plugin> dialog_plugin() = 0;
};

// Start-up and the event loop; ends the process (0 after the last window
// has closed, 101 when start-up fails).
[[noreturn]] void run(Shell& shell, EmbeddedAssets assets,
                      const ContextBuilder& build_context = build_app_context);

// Runs the context builder on the context creation thread and joins it. A
// thread that cannot be started and a builder that fails are fatal stops.
AppContext create_context_on_thread(const ContextBuilder& build_context, EmbeddedAssets assets);

// The run callback: writes the ready line for the ready event.
void on_run_event(AppHandle& app, RunEvent event);

}  // namespace sheafmill
