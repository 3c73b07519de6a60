/*
 * Runs the application on GTK 3 and WebKitGTK. GtkAppBuilder collects plug-ins, managed state, the
 * command handler and hooks, and build() moves them into a GtkApp, starts the toolkit and wraps
 * the app in a GtkAppRunner. Starting the toolkit opens the display and creates the web context
 * with two schemes: serve_page answers the app scheme from the embedded assets, and serve_command
 * hands ipc requests to the CommandBridge. run queues start_running, which calls the setup hook
 * and reports Ready, then blocks in gtk_main until the last web-view window is destroyed. Live
 * windows are kept in windows_ by label, and the signal and request handlers use that map to find
 * which window a view belongs to.
 */
#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/log.hpp"
#include "shell/asset_server.hpp"
#include "shell/command_bridge.hpp"
#include "shell/gtk_window.hpp"
#include "shell/main_loop.hpp"
#include "shell/plugins.hpp"

namespace sheafmill {
namespace {

// Added to every page before the plug-ins' scripts: the channel that those
// scripts call commands through.
constexpr std::string_view kChannelScript = R"JS((() => {
  if (window.__SHEAFMILL_IPC__) return;
  const invoke = async (command, args = {}) => {
    const response = await fetch("ipc://localhost/" + encodeURIComponent(command), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
    const type = response.headers.get("Content-Type") || "";
    if (response.status !== 200) {
      const text = await response.text();
      let error = text;
      try { error = JSON.parse(text); } catch {}
      throw error;
    }
    if (type.startsWith("application/octet-stream")) return new Uint8Array(await response.arrayBuffer());
    return response.json();
  };
  Object.defineProperty(window, "__SHEAFMILL_IPC__", { value: Object.freeze({ invoke }) });
})();
)JS";

// The web process gives back the memory it keeps in its caches (fonts, glyphs,
// decoded pictures, compiled scripts) only under memory pressure. The
// webview measures that pressure against the machine's whole RAM (up to
// 3 GB) and looks every 30 s, so without these settings a session of
// documents opened one after another keeps growing. Now it releases its
// caches above 512 MB, checked every 5 s, and its critical memory too above
// 1 GB. The process is never killed.
constexpr unsigned kWebProcessMemoryLimitMb = 2048;
constexpr double kWebProcessCachesReleasedAbove = 0.25;
constexpr double kWebProcessCriticalReleasedAbove = 0.5;
constexpr double kWebProcessMemoryPollSeconds = 5;

// Nothing the page does is kept between runs.
WebKitWebContext* new_web_context() {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, kWebProcessCachesReleasedAbove);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, kWebProcessCriticalReleasedAbove);
    webkit_memory_pressure_settings_set_poll_interval(pressure, kWebProcessMemoryPollSeconds);
    // The context is built with both the data manager and the pressure settings, so the local
    // handles are released once it exists.
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    return context;
}

// Pages are served and allowed only under APP_ORIGIN followed by a slash; callers check the bare
// origin separately.
std::string page_prefix() { return std::string(APP_ORIGIN) + "/"; }

// Allows the bare origin, anything under it after a slash, or about:blank. For example, APP_ORIGIN
// + "/index.html" passes, while a URI that merely begins with the origin's text but has no slash
// after it does not.
bool is_own_page(std::string_view uri) {
    return uri == APP_ORIGIN || uri.starts_with(page_prefix()) || uri == "about:blank";
}

// Turns an HttpResponse into a scheme response. The body is wrapped as a memory stream of known
// length, the status and content type are set, and the pairs in answer.headers are appended after
// Content-Type.
void finish_request(WebKitURISchemeRequest* request, const HttpResponse& answer) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!answer.content_type.empty()) {
        soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request now holds the response, so the local references are dropped.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Reads the whole body in 64 KiB chunks until a read returns 0 (end) or -1 (error). A request
// without a body stream gives an empty string, and after a failed read the text read so far is
// returned.
std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    char buffer[65536];
    while (true) {
        gssize count = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (count <= 0) break;
        body.append(buffer, static_cast<std::size_t>(count));
    }
    g_object_unref(stream);
    return body;
}

// Gives the named header's value, or an empty string when there are no headers or the header is
// absent.
std::string header_of(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// Pairs the handle given out to callers with the web view inside its window; the view pointer lets
// signal handlers find the label of the view that raised them.
struct WebviewEntry {
    std::shared_ptr<GtkAppWindow> window;
    WebKitWebView* view = nullptr;
};

// Owns the running application: plug-ins, managed state, asset server, command bridge and every
// live web-view window. It lives in a shared_ptr, which shared_from_this in start_running and
// post_task requires.
class GtkApp final : public AppHandle, public std::enable_shared_from_this<GtkApp> {
  public:
    // assets_ and bridge_ are built from context_ and plugins_ after those have been moved in.
    // This depends on the declaration order below, where context_ and plugins_ come before assets_
    // and bridge_.
    GtkApp(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins,
           std::map<std::type_index, std::shared_ptr<void>> state, CommandHandler handler, SetupHook setup,
           PageLoadHook page_load, ShellOptions options)
        : context_(std::move(context)),
          plugins_(std::move(plugins)),
          state_(std::move(state)),
          setup_(std::move(setup)),
          page_load_(std::move(page_load)),
          options_(options),
          assets_(context_.assets, served_content_security_policy(context_.config.content_security_policy,
                                                                  context_.assets.script_hashes)),
          bridge_(
              context_.permissions, plugin_pointers(), std::move(handler),
              AppFacts{context_.config.product_name, context_.config.version, context_.config.identifier}) {}

    Status start_toolkit();
    int run(RunCallback on_event);

    Result<std::shared_ptr<AppWindow>> build_webview_window(
        const WebviewWindowAttributes& attributes) override;
    std::shared_ptr<AppWindow> get_webview_window(std::string_view label) override;
    Status post_task(std::function<void()> task) override;

  protected:
    // Looks up state registered through the builder's manage_state by its type; a type that was
    // never registered gives null.
    std::shared_ptr<void> state_of(std::type_index type) override {
        auto found = state_.find(type);
        return found == state_.end() ? nullptr : found->second;
    }

  private:
    // Borrowed pointers for the bridge; they stay valid as long as plugins_ owns the plug-ins.
    std::vector<Plugin*> plugin_pointers() const {
        std::vector<Plugin*> pointers;
        for (const auto& plugin : plugins_) pointers.push_back(plugin.get());
        return pointers;
    }
    // Linear search over the live windows. A view not built here gives an empty label, which
    // callers treat as "no window".
    std::string label_of(WebKitWebView* view) const {
        for (const auto& [label, entry] : windows_) {
            if (entry.view == view) return label;
        }
        return {};
    }

    static gboolean start_running(gpointer data);
    static void serve_page(WebKitURISchemeRequest* request, gpointer data);
    static void serve_command(WebKitURISchemeRequest* request, gpointer data);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
    static void on_close(WebKitWebView* view, gpointer data);
    static void on_window_destroyed(GtkWidget* window, gpointer data);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                      gpointer data);
    static WebKitWebView* on_create_automation_view(WebKitAutomationSession* session, gpointer data);

    AppContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<std::type_index, std::shared_ptr<void>> state_;
    SetupHook setup_;
    PageLoadHook page_load_;
    ShellOptions options_;
    AssetServer assets_;
    CommandBridge bridge_;
    RunCallback on_event_;
    // Created by start_toolkit; every web view built later is attached to it.
    WebKitWebContext* web_context_ = nullptr;
    // std::less<> lets lookups by string_view, as in get_webview_window, run without building a
    // string.
    std::map<std::string, WebviewEntry, std::less<>> windows_;
    // Atomic because post_task may read it from other threads while run sets and clears it on the
    // main thread.
    std::atomic<bool> running_{false};
};

// Marks the calling thread as the main thread, which post_task and window requests compare
// against, so this must run on the thread that later calls run. It fails only when no display can
// be opened.
Status GtkApp::start_toolkit() {
    mark_main_thread();
    g_set_prgname("sheafmill");
    g_set_application_name(context_.config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));

    // pixbuf_from_rgba returns null when the icon's bytes do not match its size, and then no
    // default icon is set.
    if (GdkPixbuf* icon = pixbuf_from_rgba(context_.default_window_icon)) {
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }

    web_context_ = new_web_context();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Both schemes are registered as secure and CORS-enabled, so a page served from the app scheme
    // can send the channel script's JSON POST to the ipc scheme.
    for (std::string_view scheme : {APP_SCHEME, IPC_SCHEME}) {
        std::string name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    // this is passed as user data with no destroy notify, so the GtkApp must outlive any request
    // the web context delivers to these handlers.
    webkit_web_context_register_uri_scheme(web_context_, std::string(APP_SCHEME).c_str(), serve_page, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(web_context_, std::string(IPC_SCHEME).c_str(), serve_command, this,
                                           nullptr);
    // Automation is enabled only with --automation; see shell_options.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return {};
}

// Setup is deferred to a high-priority idle source, so it runs inside the loop after running_ is
// already true and post_task accepts work. The loop ends at gtk_main_quit, which
// on_window_destroyed calls when the last window is gone. Exit is reported after the loop ends,
// and the result is 0 in every case.
int GtkApp::run(RunCallback on_event) {
    on_event_ = std::move(on_event);
    running_ = true;
    g_idle_add_full(G_PRIORITY_HIGH, start_running, this, nullptr);
    gtk_main();
    running_ = false;
    if (on_event_) on_event_(*this, RunEvent::Exit);
    return 0;
}

// Runs once, as the first task of the loop. A failing setup hook's message goes to fatal_stop
// before Ready is reported, and G_SOURCE_REMOVE keeps the idle source from repeating.
gboolean GtkApp::start_running(gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    if (app->setup_) {
        Status setup = app->setup_(app->shared_from_this());
        if (!setup) fatal_stop("Failed to setup app: " + setup.error());
    }
    if (app->on_event_) app->on_event_(*app, RunEvent::Ready);
    return G_SOURCE_REMOVE;
}

// Labels are unique: a duplicate fails before anything is created. The channel script is added
// first and each plug-in's non-empty page script after it. All are injected into the top frame at
// document start, so they exist before the page's own scripts run and plug-in scripts can use the
// channel.
Result<std::shared_ptr<AppWindow>> GtkApp::build_webview_window(const WebviewWindowAttributes& attributes) {
    if (windows_.contains(attributes.label)) {
        return std::unexpected("a webview with label `" + attributes.label + "` already exists");
    }
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    auto add_script = [scripts](std::string_view source) {
        WebKitUserScript* script =
            webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    };
    add_script(kChannelScript);
    for (const auto& plugin : plugins_) {
        if (!plugin->page_script().empty()) add_script(plugin->page_script());
    }

    // Developer tools and script-opened windows are turned off for every view built here.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // The view is constructed with the content manager and settings, so the local references are
    // dropped right after.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", scripts, "settings",
        settings, "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(scripts);
    g_object_unref(settings);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), attributes.title.c_str());
    // The logical inner size is rounded to whole pixels; for example, 799.6 × 600.4 becomes 800 ×
    // 600.
    gtk_window_set_default_size(GTK_WINDOW(window),
                                static_cast<int>(std::lround(attributes.inner_size.width)),
                                static_cast<int>(std::lround(attributes.inner_size.height)));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    // Every handler gets this GtkApp as user data. The window's destroy handler removes the entry
    // that is added below.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "close", G_CALLBACK(on_close), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);

    // The entry is stored before the load starts, so the page-load hook can find the label for the
    // view's first load events.
    auto handle = std::make_shared<GtkAppWindow>(attributes.label, GTK_WINDOW(window));
    windows_[attributes.label] = WebviewEntry{handle, view};
    // The page is appended to the origin prefix: "index.html" becomes APP_ORIGIN + "/index.html".
    webkit_web_view_load_uri(view, (page_prefix() + attributes.page).c_str());
    return handle;
}

// Null when no live window has that label, including after its window was destroyed.
std::shared_ptr<AppWindow> GtkApp::get_webview_window(std::string_view label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.window;
}

// Fails only when the loop is not running. Otherwise the task is queued to the main thread
// together with a shared reference to the app, and it is skipped if the loop has stopped by the
// time it comes up.
Status GtkApp::post_task(std::function<void()> task) {
    if (!running_) return std::unexpected(std::string("the event loop is not running"));
    post_to_main([self = shared_from_this(), task = std::move(task)] {
        if (self->running_) task();
    });
    return {};
}

// Answers every app-scheme request. URIs outside the origin get a plain-text 404; all others are
// served by the asset server from the request's path.
void GtkApp::serve_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(page_prefix()) && uri != APP_ORIGIN) {
        return finish_request(request, HttpResponse{404, "text/plain", {}, "not found"});
    }
    finish_request(request, app->assets_.serve(webkit_uri_scheme_request_get_path(request)));
}

// Collects the method (GET when absent), path, Origin, Content-Type, preflight header list and
// body into an IpcRequest for the bridge. The window label stays empty unless the URI and view
// checks below pass.
void GtkApp::serve_command(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    IpcRequest ipc;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    ipc.method = method ? method : "GET";
    ipc.path = webkit_uri_scheme_request_get_path(request);
    if (const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr) {
        ipc.origin = origin;
    }
    ipc.content_type = header_of(headers, "Content-Type");
    ipc.access_control_request_headers = header_of(headers, "Access-Control-Request-Headers");
    ipc.body = read_body(request);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // Only ipc://localhost/… from one of the application's own web views.
    if (uri.starts_with(std::string(IPC_ORIGIN) + "/")) {
        ipc.window_label = app->label_of(webkit_uri_scheme_request_get_web_view(request));
    }

    // The extra reference keeps the request alive until the bridge answers, which may happen later
    // and on another thread. Finishing is moved to the main thread when needed, and the matching
    // unref happens there.
    g_object_ref(request);
    app->bridge_.dispatch(ipc, *app, [request](HttpResponse answer) {
        auto finish = [request, answer = std::move(answer)] {
            finish_request(request, answer);
            g_object_unref(request);
        };
        if (on_main_thread())
            finish();
        else
            post_to_main(std::move(finish));
    });
}

// Only Started and Finished reach the page-load hook, and only for views in windows_; other load
// events are dropped. A view with no URI yet reports an empty string.
void GtkApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    std::string label = app->label_of(view);
    if (label.empty() || !app->page_load_) return;
    const char* uri = webkit_web_view_get_uri(view);
    app->page_load_(
        *app, label,
        PageLoadPayload{event == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started : PageLoadEvent::Finished,
                        uri ? uri : ""});
}

// New-window requests are refused. A navigation with no URI, or to anything but the app's own
// page, is ignored. Returning TRUE marks the decision as handled, while FALSE leaves it and the
// remaining decision types to WebKit's default.
gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The web view stays on the application's own page.
    if (uri == nullptr || !is_own_page(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Returning null refuses every request to create a new web view.
GtkWidget* GtkApp::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's close request destroys the top-level window, which then runs on_window_destroyed.
void GtkApp::on_close(WebKitWebView* view, gpointer) {
    if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
        gtk_widget_destroy(window);
    }
}

// Removes at most one entry: the destroyed window's, or an entry whose native() is already null.
// When no windows remain while the loop runs, ExitRequested is reported and the loop is told to
// quit, which lets run return.
void GtkApp::on_window_destroyed(GtkWidget* window, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    for (auto it = app->windows_.begin(); it != app->windows_.end(); ++it) {
        if (it->second.window->native() == nullptr || GTK_WIDGET(it->second.window->native()) == window) {
            app->windows_.erase(it);
            break;
        }
    }
    if (app->windows_.empty() && app->running_) {
        if (app->on_event_) app->on_event_(*app, RunEvent::ExitRequested);
        gtk_main_quit();
    }
}

// Identifies the automation session by the product name and package version. Its view requests are
// answered with the existing main window's view.
void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->context_.config.product_name.c_str());
    const SemanticVersion& version = app->context_.package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), app);
}

// Gives the view of the window labelled MAIN_WINDOW_LABEL, or null when that window does not
// exist.
WebKitWebView* GtkApp::on_create_automation_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    auto found = app->windows_.find(MAIN_WINDOW_LABEL);
    return found == app->windows_.end() ? nullptr : found->second.view;
}

// The App handed to callers; its shared pointer keeps the GtkApp alive, and it forwards run.
class GtkAppRunner final : public App {
  public:
    explicit GtkAppRunner(std::shared_ptr<GtkApp> app) : app_(std::move(app)) {}
    int run(RunCallback on_event) override { return app_->run(std::move(on_event)); }

  private:
    std::shared_ptr<GtkApp> app_;
};

// Holds plug-ins, state, the handler and hooks until build, which moves all of them into the new
// GtkApp.
class GtkAppBuilder final : public AppBuilder {
  public:
    explicit GtkAppBuilder(ShellOptions options) : options_(options) {}

    void plugin(std::unique_ptr<Plugin> plugin) override { plugins_.push_back(std::move(plugin)); }
    void invoke_handler(CommandHandler handler) override { handler_ = std::move(handler); }
    void setup(SetupHook hook) override { setup_ = std::move(hook); }
    void on_page_load(PageLoadHook hook) override { page_load_ = std::move(hook); }

    // The toolkit is started before the runner exists, so a missing display is reported as a build
    // error, not from run.
    Result<std::unique_ptr<App>> build(AppContext context) override {
        auto app =
            std::make_shared<GtkApp>(std::move(context), std::move(plugins_), std::move(state_),
                                     std::move(handler_), std::move(setup_), std::move(page_load_), options_);
        if (Status started = app->start_toolkit(); !started) return std::unexpected(started.error());
        return std::unique_ptr<App>(new GtkAppRunner(std::move(app)));
    }

  protected:
    // A second value for the same type replaces the first.
    void manage_state(std::type_index type, std::shared_ptr<void> value) override {
        state_[type] = std::move(value);
    }

  private:
    ShellOptions options_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<std::type_index, std::shared_ptr<void>> state_;
    CommandHandler handler_;
    SetupHook setup_;
    PageLoadHook page_load_;
};

}  // namespace

// Only --automation is recognised; argv[0] is skipped and other arguments are ignored.
ShellOptions shell_options(int argc, char** argv) {
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    }
    return options;
}

// Each builder gets a copy of the shell's options.
std::unique_ptr<AppBuilder> GtkShell::app_builder() { return std::make_unique<GtkAppBuilder>(options_); }
std::unique_ptr<Plugin> GtkShell::link_opener_plugin() { return make_link_opener_plugin(); }
std::unique_ptr<Plugin> GtkShell::dialog_plugin() { return make_dialog_plugin(); }

}  // namespace sheafmill
