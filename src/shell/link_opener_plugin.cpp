// The link opener: web, mail and telephone addresses go to the system's
// handler. Its page script turns clicks on links that open in a new browsing
// context into open calls.
#include <gio/gio.h>

#include <cctype>
#include <memory>
#include <string>

#include "shell/plugins.hpp"

namespace sheafmill {
namespace {

constexpr std::string_view kLinkScript = R"JS((() => {
  const { invoke } = window.__SHEAFMILL_IPC__;
  const openable = /^(https?:\/\/|mailto:|tel:)/i;
  const onClick = (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const address = link.href;
    if (!address || !openable.test(address)) return;
    event.preventDefault();
    invoke("plugin:shell|open", { path: address }).catch(() => {});
  };
  const attach = () => document.body.addEventListener("click", onClick);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach);
  else attach();
})();
)JS";

// Carries the responder across the asynchronous launch; it is allocated in handle and owned from
// then on by on_launched, which frees it.
struct PendingLaunch {
    Responder respond;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    // Taking ownership first frees the PendingLaunch on both the success path and the error path.
    std::unique_ptr<PendingLaunch> pending(static_cast<PendingLaunch*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        pending->respond(CommandAnswer{CommandAnswer::Kind::Json, "null"});
        return;
    }
    std::string text = "failed to open the address: ";
    // A failure with no GError still gets an answer, so the page's call always settles.
    text += error ? error->message : "unknown error";
    if (error) g_error_free(error);
    pending->respond(CommandAnswer{CommandAnswer::Kind::Error, std::move(text)});
}

class LinkOpenerPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "shell"; }
    std::string_view page_script() const override { return kLinkScript; }

    bool handle(std::string_view command, const CommandRequest& request, AppHandle&) override {
        if (command != "open") return false;
        const Json* args = std::get_if<Json>(&request.payload);
        // "path" is looked up only when args is a JSON object; otherwise a default iterator stands
        // in, and the check below never dereferences it because an earlier condition already
        // fails.
        auto path = args && args->is_object() ? args->find("path") : Json::const_iterator{};
        if (args == nullptr || !args->is_object() || path == args->end() || !path->is_string()) {
            request.respond(
                CommandAnswer{CommandAnswer::Kind::Error,
                              "invalid args `path` for command `plugin:shell|open`: expected a text"});
            return true;
        }
        std::string address = path->get<std::string>();
        // The command checks the address again rather than relying on the page script, since any
        // page code can invoke it directly.
        if (!is_openable_address(address)) {
            request.respond(
                CommandAnswer{CommandAnswer::Kind::Error,
                              "only web, mail and telephone addresses can be opened: " + address});
            return true;
        }
        // handle returns true at once; the answer reaches the page later through on_launched.
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, on_launched,
                                                new PendingLaunch{request.respond});
        return true;
    }
};

}  // namespace

// Any control byte, space or DEL makes the address unopenable; a lowercased copy must start with a
// scheme and have more after it, so "mailto:" is refused and "MAILTO:a" is accepted.
bool is_openable_address(std::string_view address) {
    std::string lower;
    for (char c : address) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
        lower += static_cast<char>(std::tolower(u));
    }
    for (std::string_view scheme : {"https://", "http://", "mailto:", "tel:"}) {
        if (lower.starts_with(scheme) && lower.size() > scheme.size()) return true;
    }
    return false;
}

std::unique_ptr<Plugin> make_link_opener_plugin() { return std::make_unique<LinkOpenerPlugin>(); }

}  // namespace sheafmill
