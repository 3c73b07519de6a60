// The command channel: who may call what, and how each kind of answer
// reaches the page.
#include "shell/command_bridge.hpp"

#include <gtest/gtest.h>

#include "shell/capability.hpp"
#include "shell/plugins.hpp"

namespace sheafmill {
namespace {

// An application handle with no windows and no state; the bridge only passes it on to the handler
// and plug-ins.
class NoApp : public AppHandle {
  public:
    Result<std::shared_ptr<AppWindow>> build_webview_window(const WebviewWindowAttributes&) override {
        return std::unexpected(std::string("none"));
    }
    std::shared_ptr<AppWindow> get_webview_window(std::string_view) override { return nullptr; }
    Status post_task(std::function<void()>) override { return {}; }

  protected:
    std::shared_ptr<void> state_of(std::type_index) override { return nullptr; }
};

// A plug-in named "dialog" that notes its calls and answers each with the
// command's name.
class NotingPlugin : public Plugin {
  public:
    std::vector<std::string> calls;
    std::string_view name() const override { return "dialog"; }
    std::string_view page_script() const override { return ""; }
    // Records every command that reaches it, declines only "never", and answers the others with
    // the command's name as a JSON string, so tests can see which calls got through.
    bool handle(std::string_view command, const CommandRequest& request, AppHandle&) override {
        calls.emplace_back(command);
        if (command == "never") return false;
        request.respond(CommandAnswer{CommandAnswer::Kind::Json, Json(std::string(command)).dump()});
        return true;
    }
};

// The bridge uses the permissions from build_app_context with empty embedded assets, so the grants
// checked here come from that context rather than from a list written in the test.
class CommandBridgeTest : public testing::Test {
  protected:
    CommandBridgeTest()
        : bridge_(
              build_app_context(EmbeddedAssets{})->permissions, {&plugin_},
              [this](const CommandRequest& request, AppHandle&) { return handle(request); },
              AppFacts{"Sheafmill", "0.1.0", "org.sheafmill.app"}) {}

    // The program's own commands, as the handler sees them.
    bool handle(const CommandRequest& request) {
        handled_.push_back(request.name);
        // "echo" returns the JSON arguments it received, or "raw" for a raw payload. "bytes"
        // returns the raw body with a "raw:" prefix, or fixed bytes for JSON.
        if (request.name == "echo") {
            const Json* args = std::get_if<Json>(&request.payload);
            request.respond(CommandAnswer{CommandAnswer::Kind::Json, args ? args->dump() : "\"raw\""});
        } else if (request.name == "bytes") {
            const RawBody* raw = std::get_if<RawBody>(&request.payload);
            request.respond(CommandAnswer{CommandAnswer::Kind::Bytes, raw ? "raw:" + raw->bytes : "%PDF"});
        } else if (request.name == "fails") {
            // Answers twice so the tests can check that the bridge drops the second answer.
            request.respond(CommandAnswer{CommandAnswer::Kind::Error, "Failed to read /x: \"quoted\""});
            request.respond(CommandAnswer{CommandAnswer::Kind::Json, "\"second answer\""});
        } else if (request.name == "names_a_file") {
            // A canonical path is the file system's bytes, which need not be UTF-8.
            request.respond(CommandAnswer{CommandAnswer::Kind::Error, "Source not opened in this session: /d/\xFF.pdf"});
        } else {
            return false;
        }
        return true;
    }

    // Builds a POST with the application's origin from window "main". The aggregate fills method,
    // path, origin, content type, body, requested headers and window label in that order.
    static IpcRequest post(std::string path, std::string body = "{}") {
        return IpcRequest{
            "POST", std::move(path), std::string(APP_ORIGIN), "application/json", std::move(body),
            "",     "main"};
    }

    // Collects every reply rather than the first one, so a test can count how many answers a
    // command produced.
    std::vector<HttpResponse> send(const IpcRequest& request) {
        std::vector<HttpResponse> answers;
        bridge_.dispatch(request, app_,
                         [&](HttpResponse response) { answers.push_back(std::move(response)); });
        return answers;
    }
    // Expects exactly one answer and returns an empty response when none came, so the test
    // continues after the failed expectation.
    HttpResponse send_one(const IpcRequest& request) {
        std::vector<HttpResponse> answers = send(request);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? HttpResponse{} : answers[0];
    }

    NoApp app_;
    NotingPlugin plugin_;
    std::vector<std::string> handled_;
    // Declared last, so the plug-in and the list the handler writes to are built before the bridge
    // and outlive it.
    CommandBridge bridge_;
};

TEST_F(CommandBridgeTest, AnswersCarryTheirKindAndLetTheOwnPageReadThem) {
    struct Case {
        IpcRequest request;
        int status;
        std::string content_type;
        std::string body;
    };
    // A raw request needs a non-JSON content type; otherwise its body would be parsed as JSON.
    IpcRequest raw = post("/bytes", "\x01\x02");
    raw.content_type = "application/octet-stream";
    // The echoed object comes back with its keys sorted, an empty JSON body reaches the handler as
    // {}, an unknown name is a 404, and the percent-encoded app command is answered from AppFacts.
    for (const Case& c : std::vector<Case>{
             {post("/echo", R"({"path":"/a b","n":1})"), 200, "application/json", R"({"n":1,"path":"/a b"})"},
             {post("/echo", ""), 200, "application/json", "{}"},
             {post("/bytes"), 200, "application/octet-stream", "%PDF"},
             {raw, 200, "application/octet-stream", "raw:\x01\x02"},
             {post("/fails"), 400, "application/json", R"("Failed to read /x: \"quoted\"")"},
             {post("/missing_command"), 404, "application/json", R"("Command missing_command not found")"},
             {post("/echo", "{not json"), 400, "application/json",
              R"("the command's arguments are not valid JSON")"},
             {post("/plugin%3Aapp%7Cversion"), 200, "application/json", R"("0.1.0")"},
             {post("/names_a_file"), 400, "application/json",
              "\"Source not opened in this session: /d/\xEF\xBF\xBD.pdf\""},
         }) {
        SCOPED_TRACE(c.request.path);
        HttpResponse response = send_one(c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.content_type, c.content_type);
        EXPECT_EQ(response.body, c.body);
        // Error answers carry the CORS headers too, so the page can read the error text.
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "sheafmill://localhost");
        EXPECT_EQ(response.header("Access-Control-Expose-Headers"), "Content-Type");
    }
}

// "fails" answers twice, yet exactly one response reaches the page.
TEST_F(CommandBridgeTest, ACommandAnswersOnce) { EXPECT_EQ(send(post("/fails")).size(), 1u); }

TEST_F(CommandBridgeTest, NothingOutsideTheOwnPageReachesACommand) {
    struct Case {
        std::string name;
        std::optional<std::string> origin;
        std::string window;
    };
    // A suffix on the right origin, another scheme, the literal "null", an absent origin, and the
    // right origin from no window of the application are all refused.
    for (const Case& c : std::vector<Case>{{"foreign site", "https://evil.example", "main"},
                                           {"look-alike", "sheafmill://localhost.evil", "main"},
                                           {"other scheme", "http://localhost", "main"},
                                           {"opaque origin", "null", "main"},
                                           {"no origin", std::nullopt, "main"},
                                           {"no window of ours", std::string(APP_ORIGIN), ""}}) {
        SCOPED_TRACE(c.name);
        // Covers each route: the handler, a plug-in, and the shell's app facts.
        for (std::string path : {"/echo", "/plugin%3Adialog%7Copen", "/plugin%3Aapp%7Cversion"}) {
            IpcRequest request = post(path);
            request.origin = c.origin;
            request.window_label = c.window;
            HttpResponse response = send_one(request);
            EXPECT_EQ(response.status, 403);
            // These refusals are sent before the CORS wrapper, so the page cannot read them.
            EXPECT_TRUE(response.header("Access-Control-Allow-Origin").empty());
            EXPECT_NE(
                response.body.find("refused: the request does not come from the application's own page"),
                std::string::npos);
        }
        IpcRequest preflight = post("/echo");
        preflight.method = "OPTIONS";
        preflight.origin = c.origin;
        preflight.window_label = c.window;
        // The preflight is checked after the origin check, so it is refused as well.
        EXPECT_EQ(send_one(preflight).status, 403);
    }
    // None of the refused requests reached the handler or the plug-in.
    EXPECT_TRUE(handled_.empty());
    EXPECT_TRUE(plugin_.calls.empty());
}

TEST_F(CommandBridgeTest, PluginCommandsNeedTheCapability) {
    HttpResponse open = send_one(post("/plugin%3Adialog%7Copen", R"({"options":{"multiple":true}})"));
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.body, R"("open")");

    // The refusal names the full decoded command and the window that asked.
    HttpResponse confirm = send_one(post("/plugin%3Adialog%7Cconfirm"));
    EXPECT_EQ(confirm.status, 403);
    EXPECT_EQ(confirm.body,
              R"("Command plugin:dialog|confirm not allowed by the capabilities of window main")");

    // A granted command is still refused when the grants do not match the window's label.
    IpcRequest other_window = post("/plugin%3Adialog%7Csave");
    other_window.window_label = "second";
    EXPECT_EQ(send_one(other_window).status, 403);

    // Granted, but the plug-in does not know the command.
    EXPECT_EQ(send_one(post("/plugin%3Adialog%7Cmessage")).status, 200);
    // Only the granted calls reached the plug-in; the capability check stopped confirm and the
    // other window's save.
    EXPECT_EQ(plugin_.calls, (std::vector<std::string>{"open", "message"}));
    EXPECT_TRUE(handled_.empty());
}

// The page's preflight gets 204 with the CORS headers, and any method other than POST or OPTIONS
// gets 405 without reaching the handler.
TEST_F(CommandBridgeTest, ThePreflightOfTheOwnPageIsAllowedAndOtherMethodsAreNot) {
    IpcRequest preflight = post("/echo");
    preflight.method = "OPTIONS";
    // The requested headers are echoed back as they were asked for.
    preflight.access_control_request_headers = "content-type";
    HttpResponse allowed = send_one(preflight);
    EXPECT_EQ(allowed.status, 204);
    EXPECT_EQ(allowed.header("Access-Control-Allow-Origin"), "sheafmill://localhost");
    EXPECT_EQ(allowed.header("Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(allowed.header("Access-Control-Allow-Headers"), "content-type");

    IpcRequest get = post("/echo");
    get.method = "GET";
    EXPECT_EQ(send_one(get).status, 405);
    EXPECT_TRUE(handled_.empty());
}

TEST(CapabilityTest, GrantsFollowTheWindowTheContentAndTheSets) {
    // Uses the same permissions as the bridge tests, checked directly against is_command_granted.
    std::vector<CapabilityGrant> grants = build_app_context(EmbeddedAssets{})->permissions;
    struct Case {
        std::string window;
        bool local;
        std::string command;
        bool granted;
    };
    for (const Case& c : std::vector<Case>{{"main", true, "plugin:dialog|open", true},
                                           {"main", true, "plugin:dialog|save", true},
                                           {"main", true, "plugin:dialog|message", true},
                                           {"main", true, "plugin:shell|open", true},
                                           {"main", true, "plugin:app|version", true},
                                           {"main", true, "plugin:dialog|confirm", false},
                                           {"main", true, "plugin:dialog|ask", false},
                                           {"main", true, "plugin:shell|execute", false},
                                           {"main", false, "plugin:dialog|open", false},
                                           {"other", true, "plugin:dialog|open", false}}) {
        // Content that is not local is refused even in "main", so the grant requires local
        // content. plugin:app|version is granted either by name or through a core default set.
        EXPECT_EQ(is_command_granted(grants, c.window, c.local, c.command), c.granted)
            << c.window << " " << c.local << " " << c.command;
    }
}

// The scheme is matched in any case. A web address without a host, an address with a space or
// newline, and the application's own scheme are all refused.
TEST(LinkOpenerTest, OnlyWebMailAndTelephoneAddressesOpen) {
    for (std::string yes :
         {"https://example.org/a?b", "HTTP://EXAMPLE.ORG", "mailto:a@b.c", "tel:+4912345"}) {
        EXPECT_TRUE(is_openable_address(yes)) << yes;
    }
    for (std::string no : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://x", "/local/path",
                           "https://a b", "https://x\n", "sheafmill://localhost/"}) {
        EXPECT_FALSE(is_openable_address(no)) << no;
    }
}

}  // namespace
}  // namespace sheafmill
