// Start-up against a fake shell: the order of its steps, the context thread,
// the exit statuses and the ready line.
#include "app/app.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <map>

#include "app/log.hpp"

namespace sheafmill {
namespace {

// Each step the fake shell sees is written to standard error, where the
// death tests read it.
void step(const std::string& text) { std::fprintf(stderr, "step: %s\n", text.c_str()); }

// Handles no command; only its name matters, so the steps show which shell plug-in was added and
// in what order.
class NamedPlugin : public Plugin {
  public:
    explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    std::string_view page_script() const override { return ""; }
    bool handle(std::string_view, const CommandRequest&, AppHandle&) override { return false; }

  private:
    std::string name_;
};

// An application whose event loop runs the setup hook, reports ready, sends
// two commands and ends.
class FakeRunningApp : public App, public AppHandle, public std::enable_shared_from_this<FakeRunningApp> {
  public:
    SetupHook setup;
    CommandHandler handler;
    std::map<std::type_index, std::shared_ptr<void>> state;

    // Plays a whole session in order: setup, Ready, one known and one unknown command, then both
    // exit events, ending with status 0.
    int run(RunCallback on_event) override {
        step("run");
        // shared_from_this needs this object owned by a shared_ptr, which FakeBuilder's
        // make_shared provides.
        Status setup_done = setup(shared_from_this());
        step(setup_done ? "setup ok" : "setup failed: " + setup_done.error());
        on_event(*this, RunEvent::Ready);
        // With empty arguments read_pdf_file answers its missing-key error. The second name is
        // unknown, so the handler returns false and the not-found text is written.
        for (std::string name : {"read_pdf_file", "no_such_command"}) {
            bool handled =
                handler(CommandRequest{name, Json::object(),
                                       [](CommandAnswer answer) { step("answer: " + answer.body); }},
                        *this);
            if (!handled) step("unhandled: " + command_not_found(name));
        }
        on_event(*this, RunEvent::ExitRequested);
        on_event(*this, RunEvent::Exit);
        return 0;
    }

    // Every window request fails, so the setup hook reports "no windows here", as the first death
    // test expects.
    Result<std::shared_ptr<AppWindow>> build_webview_window(const WebviewWindowAttributes&) override {
        return std::unexpected(std::string("no windows here"));
    }
    std::shared_ptr<AppWindow> get_webview_window(std::string_view) override { return nullptr; }
    Status post_task(std::function<void()>) override { return {}; }

  protected:
    std::shared_ptr<void> state_of(std::type_index type) override { return state.at(type); }
};

// build must return a unique_ptr<App> while the running app stays shared; this wrapper holds a
// share and forwards run.
class RunnerHandle : public App {
  public:
    explicit RunnerHandle(std::shared_ptr<FakeRunningApp> app) : app_(std::move(app)) {}
    int run(RunCallback on_event) override { return app_->run(std::move(on_event)); }

  private:
    std::shared_ptr<FakeRunningApp> app_;
};

// Writes a step for each builder call and stores the hooks in its one FakeRunningApp; build_fails
// makes build answer an error.
class FakeBuilder : public AppBuilder {
  public:
    explicit FakeBuilder(bool build_fails) : build_fails_(build_fails) {}
    void plugin(std::unique_ptr<Plugin> plugin) override { step("plugin " + std::string(plugin->name())); }
    void invoke_handler(CommandHandler handler) override {
        step("command handler");
        app_->handler = std::move(handler);
    }
    void setup(SetupHook hook) override {
        step("setup hook");
        app_->setup = std::move(hook);
    }
    void on_page_load(PageLoadHook) override { step("page-load hook"); }
    Result<std::unique_ptr<App>> build(AppContext context) override {
        step("build " + context.config.product_name);
        if (build_fails_) return std::unexpected(std::string("no display"));
        return std::unique_ptr<App>(new RunnerHandle(app_));
    }

  protected:
    void manage_state(std::type_index type, std::shared_ptr<void> value) override {
        // Only PdfAllowlist is named, so any other type stored by run shows as "state other".
        step(type == std::type_index(typeid(PdfAllowlist)) ? "state PdfAllowlist" : "state other");
        app_->state[type] = std::move(value);
    }

  private:
    bool build_fails_;
    std::shared_ptr<FakeRunningApp> app_ = std::make_shared<FakeRunningApp>();
};

class FakeShell : public Shell {
  public:
    explicit FakeShell(bool build_fails = false) : build_fails_(build_fails) {}
    std::unique_ptr<AppBuilder> app_builder() override { return std::make_unique<FakeBuilder>(build_fails_); }
    std::unique_ptr<Plugin> link_opener_plugin() override { return std::make_unique<NamedPlugin>("shell"); }
    std::unique_ptr<Plugin> dialog_plugin() override { return std::make_unique<NamedPlugin>("dialog"); }

  private:
    bool build_fails_;
};

// Marks when the context is built, so the test sees it come after every builder step and before
// build.
Result<AppContext> noting_builder(const EmbeddedAssets& assets) {
    step("context");
    return build_app_context(assets);
}

class RunDeathTest : public testing::Test {
  protected:
    // The threadsafe style re-runs the test binary for each death test, since run starts a thread
    // before it exits.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// All of standard error is matched: the builder steps, the context, the build with the default
// product name, then the session, with the setup's own log lines in between.
TEST_F(RunDeathTest, AssemblesBuildsRunsAndEndsWithZero) {
    FakeShell shell;
    EXPECT_EXIT(
        run(shell, EmbeddedAssets{}, noting_builder), testing::ExitedWithCode(0),
        "^step: plugin shell\nstep: plugin dialog\nstep: state PdfAllowlist\nstep: command handler\n"
        "step: setup hook\nstep: page-load hook\nstep: context\nstep: build Sheafmill\nstep: run\n"
        "\\[sheafmill\\] setup start [^\n]*\n\\[sheafmill\\] building webview window\xe2\x80\xa6\n"
        "step: setup failed: no windows here\n"
        "\\[sheafmill\\] run event: Ready\n"
        "step: answer: invalid args `path` for command `read_pdf_file`: command read_pdf_file missing "
        "required key path\n"
        "step: unhandled: Command no_such_command not found\n$");
}

// No build step follows the page-load hook: a failed context stops the process before build, and
// the thread's line comes before the fatal one.
TEST_F(RunDeathTest, AFailingContextBuilderEndsWith101BeforeTheBuild) {
    FakeShell shell;
    auto failing = [](const EmbeddedAssets&) -> Result<AppContext> {
        return std::unexpected(std::string("bad version"));
    };
    EXPECT_EXIT(run(shell, EmbeddedAssets{}, failing), testing::ExitedWithCode(101),
                "step: page-load hook\nthread 'create-context' failed: bad version\n"
                "failed to create the application context\n$");
}

// With no builder given, the default build_app_context is used; the build's error ends the process
// right after the build step.
TEST_F(RunDeathTest, AFailingBuildEndsWith101) {
    FakeShell shell(true);
    EXPECT_EXIT(run(shell, EmbeddedAssets{}), testing::ExitedWithCode(101),
                "step: build Sheafmill\nerror while building the application: no display\n$");
}

TEST(ContextThreadTest, TheBuilderRunsOnANamedThreadWithAnEightMibStack) {
    std::size_t stack_size = 0;
    std::string thread_name;
    ContextBuilder probe = [&](const EmbeddedAssets& assets) {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        // Sixteen bytes hold the longest name the system keeps, 15 characters plus the null.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        return build_app_context(assets);
    };
    AppContext context = create_context_on_thread(probe, EmbeddedAssets{});
    EXPECT_EQ(context.config.product_name, "Sheafmill");
    EXPECT_GE(stack_size, CONTEXT_THREAD_STACK_SIZE);
    // 8388608 is 8 * 1024 * 1024, so the stack is exactly the size requested.
    EXPECT_EQ(stack_size, std::size_t{8388608});
    EXPECT_EQ(thread_name, "create-context");
}

TEST(RunEventTest, OnlyTheReadyEventWritesALine) {
    // Static so that the capture-less writer lambda can reach it.
    static std::vector<std::string> lines;
    // The previous writer is put back afterwards, so later tests log as before.
    LogWriter previous = set_log_writer([](std::string_view line) { lines.emplace_back(line); });
    FakeRunningApp app;
    // Ready sits between the other two events, so a line from either of them would show up in the
    // list.
    for (RunEvent event : {RunEvent::ExitRequested, RunEvent::Ready, RunEvent::Exit})
        on_run_event(app, event);
    set_log_writer(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"[sheafmill] run event: Ready\n"});
}

}  // namespace
}  // namespace sheafmill
