// The command channel between the page and the program. The page posts each
// command to ipc://localhost/<command name> with its arguments as a JSON
// body (or raw bytes); the answer is 200 with the raw bytes
// (application/octet-stream) or the JSON value (application/json), or an
// error status with the error text as a JSON string.
//
// Only the application's own page reaches a command: a request with any
// other origin, or from no window of the application, is refused. The
// application's own commands are always open to its page; shell and plug-in
// commands ("plugin:<name>|<command>") must be granted by the capability.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/config.hpp"
#include "shell/http_response.hpp"

namespace sheafmill {

struct IpcRequest {
    std::string method;
    std::string path;  // the command name, percent-encoded, after a "/"
    std::optional<std::string> origin;
    std::string content_type;
    std::string body;
    std::string access_control_request_headers;
    // The label of the window whose web view sent the request; empty when
    // it is none of the application's.
    std::string window_label;
};

using IpcReply = std::function<void(HttpResponse)>;

// The application facts that the shell's own app commands answer.
struct AppFacts {
    std::string name;
    std::string version;
    std::string identifier;
};

class CommandBridge {
  public:
    CommandBridge(std::vector<CapabilityGrant> grants, std::vector<Plugin*> plugins, CommandHandler handler,
                  AppFacts facts);

    // Answers the request through `reply`, exactly once: at once, or later
    // for a command that waits for the user (a dialog).
    void dispatch(const IpcRequest& request, AppHandle& app, IpcReply reply) const;

  private:
    bool run_shell_command(std::string_view name, const CommandRequest& command, AppHandle& app) const;

    std::vector<CapabilityGrant> grants_;
    std::vector<Plugin*> plugins_;
    CommandHandler handler_;
    AppFacts facts_;
};

// The answer that carries an error text to the page.
HttpResponse error_response(int status, std::string_view text);

}  // namespace sheafmill
