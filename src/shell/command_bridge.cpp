/*
 * Receives each request the page posts on the command channel and answers it exactly once. It
 * checks origin and window, answers the CORS preflight, and reads the arguments. It then routes
 * the command: "plugin:" names need a capability grant and go to the shell's app facts or a
 * registered plug-in, and other names go to the application's handler. Every reply after the
 * origin check passes through one wrapper that adds the CORS headers. A shared flag lets only a
 * command's first answer through, since plug-ins may answer later from a dialog callback.
 */
#include "shell/command_bridge.hpp"

#include <memory>
#include <utility>

#include "shell/capability.hpp"
#include "shell/percent_decode.hpp"

namespace sheafmill {
namespace {

// run_shell_command strips this prefix before splitting the rest at '|'.
constexpr std::string_view kPluginPrefix = "plugin:";

// The CORS headers that let the application's page read an answer.
void allow_page(HttpResponse& response, std::string_view origin) {
    // Echoes the one origin that dispatch already compared with APP_ORIGIN, never a wildcard.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    response.headers.emplace_back("Access-Control-Expose-Headers", "Content-Type");
    response.headers.emplace_back("Vary", "Origin");
}

// Bytes and JSON become 200 with their content type. An error text goes through error_response as
// a 400 whose body is the text as a JSON string.
HttpResponse answer_response(CommandAnswer answer) {
    switch (answer.kind) {
        case CommandAnswer::Kind::Bytes:
            return HttpResponse{200, "application/octet-stream", {}, std::move(answer.body)};
        case CommandAnswer::Kind::Json:
            return HttpResponse{200, "application/json", {}, std::move(answer.body)};
        case CommandAnswer::Kind::Error:
            break;
    }
    return error_response(400, answer.body);
}

Result<CommandPayload> read_payload(const IpcRequest& request) {
    // Any other content type passes the body on unchanged as raw bytes. An empty JSON body counts
    // as an empty object, so a command posted without arguments still receives an object.
    if (!request.content_type.starts_with("application/json")) return CommandPayload{RawBody{request.body}};
    if (request.body.empty()) return CommandPayload{Json::object()};
    Json value = parse_json_text(request.body);
    if (value.is_discarded())
        return std::unexpected(std::string("the command's arguments are not valid JSON"));
    return CommandPayload{std::move(value)};
}

}  // namespace

// json_text quotes the text as a JSON string. The tests show that a byte that is not UTF-8 arrives
// at the page as the replacement character.
HttpResponse error_response(int status, std::string_view text) {
    return HttpResponse{status, "application/json", {}, json_text(std::string(text))};
}

CommandBridge::CommandBridge(std::vector<CapabilityGrant> grants, std::vector<Plugin*> plugins,
                             CommandHandler handler, AppFacts facts)
    : grants_(std::move(grants)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      facts_(std::move(facts)) {}

void CommandBridge::dispatch(const IpcRequest& request, AppHandle& app, IpcReply reply) const {
    // The name is decoded before any check so that refusals can quote it:
    // "/plugin%3Aapp%7Cversion" gives "plugin:app|version".
    std::string name = percent_decode(request.path.starts_with("/") ? request.path.substr(1) : request.path);

    // A missing origin compares unequal to APP_ORIGIN, so a request without one is refused. This
    // check runs before the preflight branch, so a foreign preflight also gets 403, and it is sent
    // through reply directly, so it carries no CORS headers.
    if (request.origin != APP_ORIGIN || request.window_label.empty()) {
        return reply(error_response(
            403, "Command " + name + " refused: the request does not come from the application's own page"));
    }
    const std::string& origin = *request.origin;

    // Allows only POST and echoes the headers the page asked for, falling back to Content-Type.
    // The browser may cache this permission for 600 seconds.
    if (request.method == "OPTIONS") {
        HttpResponse preflight{204, "", {}, ""};
        allow_page(preflight, origin);
        preflight.headers.emplace_back("Access-Control-Allow-Methods", "POST");
        preflight.headers.emplace_back("Access-Control-Allow-Headers",
                                       request.access_control_request_headers.empty()
                                           ? "Content-Type"
                                           : request.access_control_request_headers);
        preflight.headers.emplace_back("Access-Control-Max-Age", "600");
        return reply(std::move(preflight));
    }

    // Every answer below carries the CORS headers for the page's origin.
    auto answer = [reply, origin](HttpResponse response) {
        allow_page(response, origin);
        reply(std::move(response));
    };
    if (request.method != "POST") return answer(error_response(405, "Command " + name + " must be posted"));

    Result<CommandPayload> payload = read_payload(request);
    if (!payload) return answer(error_response(400, payload.error()));

    // The command's one answer; a second one is dropped.
    auto answered = std::make_shared<bool>(false);
    CommandRequest command{name, std::move(*payload), [answer, answered](CommandAnswer result) {
                               if (std::exchange(*answered, true)) return;
                               answer(answer_response(std::move(result)));
                           }};

    // Plug-in commands are checked as local content for the sending window. The application's own
    // commands skip the capability check.
    if (name.starts_with(kPluginPrefix)) {
        if (!is_command_granted(grants_, request.window_label, true, name)) {
            return answer(error_response(
                403,
                "Command " + name + " not allowed by the capabilities of window " + request.window_label));
        }
        // A granted command that neither the app facts nor any plug-in takes is answered 404.
        if (run_shell_command(name, command, app)) return;
        return answer(error_response(404, command_not_found(name)));
    }
    // With no handler, or when the handler returns false, the command is unknown. A handler that
    // returns true must answer through respond itself, now or later.
    if (!handler_ || !handler_(command, app)) answer(error_response(404, command_not_found(name)));
}

bool CommandBridge::run_shell_command(std::string_view name, const CommandRequest& command,
                                      AppHandle& app) const {
    // The caller has already checked the prefix, so this substr stays in range.
    std::string_view rest = name.substr(kPluginPrefix.size());
    std::size_t bar = rest.find('|');
    // Without a '|' there is no command part, and false turns into a 404.
    if (bar == rest.npos) return false;
    std::string_view plugin_name = rest.substr(0, bar);
    std::string_view command_name = rest.substr(bar + 1);

    // The "app" plug-in is answered at once from facts_. For example, "plugin:app|version" with
    // version "0.1.0" answers the JSON text "\"0.1.0\"". Any other app command is unknown.
    if (plugin_name == "app") {
        const std::string* fact = command_name == "name"         ? &facts_.name
                                  : command_name == "version"    ? &facts_.version
                                  : command_name == "identifier" ? &facts_.identifier
                                                                 : nullptr;
        if (fact == nullptr) return false;
        command.respond(CommandAnswer{CommandAnswer::Kind::Json, json_text(*fact)});
        return true;
    }
    // The first plug-in with a matching name decides, and its handle result is returned as it is.
    for (Plugin* plugin : plugins_) {
        if (plugin->name() == plugin_name) return plugin->handle(command_name, command, app);
    }
    return false;
}

}  // namespace sheafmill
