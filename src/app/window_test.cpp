// The main window's presentation against a fake window and application:
// where the window goes on which monitor, the order of its requests, the
// timers and their pins, and every log line.
#include "app/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "app/log.hpp"

namespace sheafmill {
namespace {

using namespace std::chrono_literals;

// ---- The log, captured ----

std::mutex log_mutex;
// These are the log lines written through capture_line while a PresentationTest runs, guarded by
// log_mutex.
std::vector<std::string> captured_lines;

// The last character is dropped on the assumption that the writer ends each line with a line feed;
// a line without one would lose its last real character.
void capture_line(std::string_view line) {
    std::lock_guard lock(log_mutex);
    captured_lines.emplace_back(line.substr(0, line.size() - 1));  // without its line feed
}

// Returns the lines gathered so far and empties the store, so each check sees only what happened
// since the last call.
std::vector<std::string> take_lines() {
    std::lock_guard lock(log_mutex);
    return std::exchange(captured_lines, {});
}

// Adds LOG_PREFIX to each message, so expectations can be written as bare messages.
std::vector<std::string> prefixed(std::vector<std::string> messages) {
    for (std::string& message : messages) message = std::string(LOG_PREFIX) + message;
    return messages;
}

// ---- The fake window and application ----

struct Screen {
    // The monitors in list order, which is also the order of the monitor log lines.
    std::vector<MonitorInfo> monitors;
    // By default the pointer is at (10, 10) and monitor 0 is primary, so a one-monitor screen
    // finds its monitor under the pointer.
    std::optional<CursorPosition> cursor = CursorPosition{10, 10};
    // nullopt, or an index past the end of the list, means there is no primary monitor.
    std::optional<std::size_t> primary = 0;
    // These flags make available_monitors and inner_size fail.
    bool monitors_fail = false;
    bool inner_size_fails = false;
};

// Records each request as text in calls_, in order, and answers queries from its Screen. Only
// set_inner_size and set_outer_position change state that later queries read.
class FakeWindow : public AppWindow {
  public:
    FakeWindow(std::string label, Screen screen) : label_(std::move(label)), screen_(std::move(screen)) {}

    std::string label() const override { return label_; }

    // The size and byte count are recorded, so the icon's dimensions are checked along with the
    // call.
    Status set_icon(const IconRgba& icon) override {
        return record("set_icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height) + " " +
                      std::to_string(icon.rgba.size()));
    }
    Status unmaximize() override { return record("unmaximize"); }
    Status unminimize() override { return record("unminimize"); }
    // The logical size is kept so that inner_size can scale it.
    Status set_inner_size(LogicalSize size) override {
        std::lock_guard lock(mutex_);
        logical_ = size;
        calls_.push_back("set_inner_size " + std::to_string(int(size.width)) + "x" +
                         std::to_string(int(size.height)));
        return {};
    }
    // The position is kept for inner_size and position() to read.
    Status set_outer_position(PhysicalPosition position) override {
        std::lock_guard lock(mutex_);
        position_ = position;
        calls_.push_back("set_outer_position " + std::to_string(position.x) + "," +
                         std::to_string(position.y));
        return {};
    }
    Status show() override { return record("show"); }
    Status set_focus() override { return record("set_focus"); }
    Status set_always_on_top(bool on_top) override {
        return record(on_top ? "set_always_on_top true" : "set_always_on_top false");
    }
    Status request_user_attention() override { return record("request_user_attention"); }

    Result<std::vector<MonitorInfo>> available_monitors() override {
        if (screen_.monitors_fail) return std::unexpected(std::string("no monitor list"));
        return screen_.monitors;
    }
    Result<CursorPosition> cursor_position() override {
        if (!screen_.cursor) return std::unexpected(std::string("no pointer"));
        return *screen_.cursor;
    }
    // The ranges are half-open: a monitor covers x from its origin up to, but not including,
    // origin + width, so two monitors side by side never both claim a point.
    Result<std::optional<MonitorInfo>> monitor_from_point(double x, double y) override {
        for (const MonitorInfo& m : screen_.monitors) {
            if (x >= m.x && y >= m.y && x < m.x + double(m.width) && y < m.y + double(m.height)) return m;
        }
        return std::optional<MonitorInfo>{};
    }
    Result<std::optional<MonitorInfo>> primary_monitor() override {
        // An out-of-range primary index gives no monitor rather than an error.
        if (!screen_.primary || *screen_.primary >= screen_.monitors.size())
            return std::optional<MonitorInfo>{};
        return screen_.monitors[*screen_.primary];
    }
    // The logical size times the scale of the monitor the window is on.
    Result<PhysicalSize> inner_size() override {
        if (screen_.inner_size_fails) return std::unexpected(std::string("no size"));
        std::lock_guard lock(mutex_);
        // The scale is that of the last listed monitor containing the window's top-left corner, or
        // 1 when no monitor does.
        double scale = 1;
        for (const MonitorInfo& m : screen_.monitors) {
            if (position_.x >= m.x && position_.y >= m.y && position_.x < m.x + std::int64_t(m.width) &&
                position_.y < m.y + std::int64_t(m.height)) {
                scale = m.scale;
            }
        }
        // lround of logical size times scale: 1200x800 at 1.5 gives 1800x1200.
        return PhysicalSize{std::uint32_t(std::lround(logical_.width * scale)),
                            std::uint32_t(std::lround(logical_.height * scale))};
    }

    // Returns and clears the recorded calls, in the same way as take_lines.
    std::vector<std::string> take_calls() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }
    PhysicalPosition position() {
        std::lock_guard lock(mutex_);
        return position_;
    }

  private:
    Status record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return {};
    }

    std::string label_;
    Screen screen_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    // Stays 800x600 until set_inner_size is called.
    LogicalSize logical_{800, 600};
    // Stays (-1, -1) until the window is placed.
    PhysicalPosition position_{-1, -1};
};

// An application with one window per label, a task queue run by hand and no shared state.
class FakeApp : public AppHandle {
  public:
    explicit FakeApp(Screen screen) : screen_(std::move(screen)) {}

    Result<std::shared_ptr<AppWindow>> build_webview_window(
        const WebviewWindowAttributes& attributes) override {
        // The attributes are recorded before the error check, so a failed build still shows what
        // was asked for.
        built.push_back(attributes);
        // When build_error is set, every build fails with that text and registers no window.
        if (build_error) return std::unexpected(*build_error);
        auto window = std::make_shared<FakeWindow>(attributes.label, screen_);
        windows[attributes.label] = window;
        return window;
    }
    std::shared_ptr<AppWindow> get_webview_window(std::string_view label) override {
        auto found = windows.find(std::string(label));
        return found == windows.end() ? nullptr : found->second;
    }
    // The task is queued, not run; the test decides when, through run_tasks.
    Status post_task(std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return {};
    }
    // Runs in FIFO order; tasks posted while running are run in the same call.
    void run_tasks() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }

    std::optional<std::string> build_error;
    std::vector<WebviewWindowAttributes> built;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    std::deque<std::function<void()>> tasks;

  protected:
    // There is no shared state, so every state<T>() is null.
    std::shared_ptr<void> state_of(std::type_index) override { return nullptr; }

  private:
    Screen screen_;
};

// Timer threads held back until the test runs them; their sleeps are noted,
// not slept.
struct FakeTimers {
    // Spawned bodies wait here in FIFO order.
    std::deque<std::function<void()>> pending;
    // Each requested sleep is recorded here in order instead of being slept.
    std::vector<std::chrono::milliseconds> slept;
    // The lambdas capture this, so a FakeTimers must stay where it was built; a copy's threads
    // would still feed the original object.
    TimerThreads threads{
        [this](std::function<void()> body) -> Status {
            pending.push_back(std::move(body));
            return {};
        },
        [this](std::chrono::milliseconds duration) { slept.push_back(duration); },
    };
    // Bodies spawned while running, such as the release timers of re-presentation tasks, also run
    // before this returns.
    void run_all() {
        while (!pending.empty()) {
            auto body = std::move(pending.front());
            pending.pop_front();
            body();
        }
    }
};

class PresentationTest : public testing::Test {
  protected:
    void SetUp() override {
        // Installs the capturing writer and drains lines left over from earlier tests.
        previous_ = set_log_writer(capture_line);
        take_lines();
    }
    // Restores the previous writer, so later suites log as before.
    void TearDown() override { set_log_writer(previous_); }

    LogWriter previous_ = nullptr;
    FakeTimers timers_;
};

// The scale defaults to 1, so most cases give a 1200x800 physical window.
MonitorInfo monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                    double scale = 1) {
    return MonitorInfo{x, y, width, height, scale};
}

// ---- Where the window goes ----

struct PlacementCase {
    std::string name;
    Screen screen;
    std::vector<std::string> lines;  // between the monitor lines and "window presented"
    PhysicalPosition position;
};

// Names each case by its name field in gtest output.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlacementTest : public PresentationTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, CentresOnTheTargetMonitorAndKeepsTheWindowOnIt) {
    const PlacementCase& c = GetParam();
    auto window = std::make_shared<FakeWindow>("main", c.screen);
    present_main_window(window, timers_.threads);

    std::vector<std::string> expected;
    // Monitor lines come first, and only when the list query succeeds, in list order and in
    // monitor_line's format.
    if (!c.screen.monitors_fail) {
        for (std::size_t i = 0; i < c.screen.monitors.size(); ++i) {
            const MonitorInfo& m = c.screen.monitors[i];
            expected.push_back("monitor " + std::to_string(i) + ": origin=(" + std::to_string(m.x) + ", " +
                               std::to_string(m.y) + "), size=" + std::to_string(m.width) + "x" +
                               std::to_string(m.height) + ", scale=" + shortest_decimal(m.scale));
        }
    }
    for (const std::string& line : c.lines) expected.push_back(line);
    expected.push_back("window presented");
    EXPECT_EQ(take_lines(), prefixed(expected));
    // Checks the final position after clamping, which may differ from the centred one in the log.
    EXPECT_EQ(window->position().x, c.position.x);
    EXPECT_EQ(window->position().y, c.position.y);
}

// Worked numbers: SmallLaptop gives y = (768 - 800) / 2 = -16, which is logged and then raised to
// the monitor's top, 0. SmallRightOfPrimary gives x = (1024 - 1200) / 2 + 1920 = 1832, raised to
// 1920. CursorOffEveryMonitor uses primary index 1: (1920 - 1200) / 2 + 1920 = 2280.
// NoMonitorAtAll has no primary, so the window lands at the fallback (100, 100).
// MonitorListAndInnerSizeFail loses the monitor and inner-size lines but still places the window.
INSTANTIATE_TEST_SUITE_P(
    Monitors, PlacementTest,
    testing::Values(
        PlacementCase{"FullHd",
                      {{monitor(0, 0, 1920, 1080)}},
                      {"using cursor monitor at (0, 0)", "placing on monitor 1920x1080 at (360, 140)",
                       "inner size: 1200x800"},
                      {360, 140}},
        PlacementCase{"ScaledOneAndAHalf",
                      {{monitor(0, 0, 2560, 1440, 1.5)}},
                      {"using cursor monitor at (0, 0)", "placing on monitor 2560x1440 at (380, 120)",
                       "inner size: 1800x1200"},
                      {380, 120}},
        // Taller than the monitor: the top edge stays on screen.
        PlacementCase{"SmallLaptop",
                      {{monitor(0, 0, 1366, 768)}},
                      {"using cursor monitor at (0, 0)", "placing on monitor 1366x768 at (83, -16)",
                       "inner size: 1200x800"},
                      {83, 0}},
        // An odd negative difference is halved toward zero: -81 / 2 = -40.
        PlacementCase{"OddNegativeHalf",
                      {{monitor(0, 0, 1366, 719)}},
                      {"using cursor monitor at (0, 0)", "placing on monitor 1366x719 at (83, -40)",
                       "inner size: 1200x800"},
                      {83, 0}},
        // A monitor left of the primary one keeps the window on itself.
        PlacementCase{"LeftOfPrimary",
                      {{monitor(0, 0, 1920, 1080), monitor(-1920, 0, 1920, 1080)}, CursorPosition{-500, 300}},
                      {"using cursor monitor at (-1920, 0)", "placing on monitor 1920x1080 at (-1560, 140)",
                       "inner size: 1200x800"},
                      {-1560, 140}},
        // A small monitor right of the primary one: clamped to its own
        // corner, not pushed back across onto the primary monitor.
        PlacementCase{"SmallRightOfPrimary",
                      {{monitor(0, 0, 1920, 1080), monitor(1920, 0, 1024, 768)}, CursorPosition{2000, 10}},
                      {"using cursor monitor at (1920, 0)", "placing on monitor 1024x768 at (1832, -16)",
                       "inner size: 1200x800"},
                      {1920, 0}},
        PlacementCase{
            "CursorOffEveryMonitor",
            {{monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080)}, CursorPosition{5000, 5000}, 1},
            {"falling back to primary monitor", "placing on monitor 1920x1080 at (2280, 140)",
             "inner size: 1200x800"},
            {2280, 140}},
        PlacementCase{"NoPointer",
                      {{monitor(0, 0, 1920, 1080)}, std::nullopt},
                      {"falling back to primary monitor", "placing on monitor 1920x1080 at (360, 140)",
                       "inner size: 1200x800"},
                      {360, 140}},
        PlacementCase{"NoMonitorAtAll",
                      {{}, CursorPosition{10, 10}, std::nullopt},
                      {"inner size: 1200x800"},
                      {100, 100}},
        PlacementCase{"MonitorListAndInnerSizeFail",
                      {{monitor(0, 0, 1920, 1080)}, CursorPosition{10, 10}, 0, true, true},
                      {"using cursor monitor at (0, 0)", "placing on monitor 1920x1080 at (360, 140)"},
                      {360, 140}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(CentredPositionTest, RoundsTheScaledSizeHalvesAwayFromZeroAndSaturates) {
    // 1200 x 1.0005 = 1200.6 -> 1201; 800 x 1.0005 = 800.4 -> 800.
    PhysicalPosition rounded = centred_position(monitor(0, 0, 1920, 1080, 1.0005), MAIN_WINDOW_SIZE);
    // (1920 - 1201) / 2 truncates 359.5 to 359; y is (1080 - 800) / 2 = 140.
    EXPECT_EQ(rounded.x, 359);
    EXPECT_EQ(rounded.y, 140);
    // A scale that is not a number scales the window to nothing.
    PhysicalPosition nan = centred_position(monitor(0, 0, 1920, 1080, std::nan("")), MAIN_WINDOW_SIZE);
    // A NaN scale rounds the window to 0x0, so its corner lands on the monitor's centre.
    EXPECT_EQ(nan.x, 960);
    EXPECT_EQ(nan.y, 540);
    // An absurd scale stays within 32 bits.
    PhysicalPosition huge = centred_position(monitor(0, 0, 1920, 1080, 1e300), MAIN_WINDOW_SIZE);
    // round_to_i32 saturates the width at INT32_MAX; the 64-bit difference, once halved, fits back
    // into 32 bits.
    EXPECT_EQ(huge.x, (1920 - std::int64_t{2147483647}) / 2);
}

// ---- The requests, in order, and the pins ----

const std::vector<std::string> kFullPresentation = {
    "set_icon 128x128 65536",     "unmaximize", "unminimize", "set_inner_size 1200x800",
    "set_outer_position 360,140", "show",       "set_focus",  "set_always_on_top true",
    "request_user_attention",
};

// The pin is set once, then the single pending timer sleeps 2000 ms and releases it.
TEST_F(PresentationTest, PresentsInOrderAndReleasesThePinTwoSecondsLater) {
    auto window = std::make_shared<FakeWindow>("main", Screen{{monitor(0, 0, 1920, 1080)}});
    present_main_window(window, timers_.threads);
    EXPECT_EQ(window->take_calls(), kFullPresentation);
    ASSERT_EQ(timers_.pending.size(), 1u);

    timers_.run_all();
    EXPECT_EQ(timers_.slept, std::vector<std::chrono::milliseconds>{2000ms});
    EXPECT_EQ(window->take_calls(), std::vector<std::string>{"set_always_on_top false"});
}

TEST_F(PresentationTest, SetupBuildsPresentsAndRepresentsThreeTimesWithEveryPinReleased) {
    // DISPLAY holds quotes, a backslash and a line feed, to check how the setup line escapes them;
    // WAYLAND_DISPLAY is unset so that it logs None.
    ASSERT_EQ(setenv("DISPLAY", ":1 \"two\" \\three\n", 1), 0);
    ASSERT_EQ(unsetenv("WAYLAND_DISPLAY"), 0);
    ASSERT_EQ(setenv("GDK_BACKEND", "x11", 1), 0);
    auto app = std::make_shared<FakeApp>(Screen{{monitor(0, 0, 1920, 1080)}});

    ASSERT_TRUE(setup_app(app, timers_.threads));
    ASSERT_EQ(app->built.size(), 1u);
    EXPECT_EQ(app->built[0].label, "main");
    EXPECT_EQ(app->built[0].page, "index.html");
    EXPECT_EQ(app->built[0].title, "Sheafmill");
    EXPECT_EQ(app->built[0].inner_size.width, 1200);
    EXPECT_EQ(app->built[0].inner_size.height, 800);
    EXPECT_EQ(take_lines(),
              prefixed({
                  "setup start DISPLAY=Some(\":1 \\\"two\\\" \\\\three\\n\") WAYLAND_DISPLAY=None "
                  "GDK_BACKEND=Some(\"x11\")",
                  "building webview window\u2026",
                  "webview window built",
                  "monitor 0: origin=(0, 0), size=1920x1080, scale=1",
                  "using cursor monitor at (0, 0)",
                  "placing on monitor 1920x1080 at (360, 140)",
                  "inner size: 1200x800",
                  "window presented",
              }));
    FakeWindow& window = *app->windows.at("main");
    // setup_app's own set_icon comes before the one in the full presentation.
    std::vector<std::string> setup_calls = {"set_icon 128x128 65536"};
    setup_calls.insert(setup_calls.end(), kFullPresentation.begin(), kFullPresentation.end());
    EXPECT_EQ(window.take_calls(), setup_calls);

    // The release of the setup pin, then the re-presentation timer.
    ASSERT_EQ(timers_.pending.size(), 2u);
    timers_.run_all();
    // In FIFO order, the 2000 ms release spawned by the presentation runs before the
    // re-presentation timer's 500, 1500 and 3000 ms sleeps.
    EXPECT_EQ(timers_.slept, (std::vector<std::chrono::milliseconds>{2000ms, 500ms, 1500ms, 3000ms}));
    EXPECT_EQ(window.take_calls(), std::vector<std::string>{"set_always_on_top false"});
    // The re-presentation timer only posts; its tasks wait in the app's queue.
    ASSERT_EQ(app->tasks.size(), 3u);

    app->run_tasks();
    EXPECT_EQ(take_lines(),
              prefixed({"re-present after 500ms", "re-present after 1500ms", "re-present after 3000ms"}));
    std::vector<std::string> light = {"show", "set_focus", "set_always_on_top true"};
    std::vector<std::string> three_times;
    for (int i = 0; i < 3; ++i) three_times.insert(three_times.end(), light.begin(), light.end());
    EXPECT_EQ(window.take_calls(), three_times);

    // Each of those pins is released too: the window does not stay on top.
    ASSERT_EQ(timers_.pending.size(), 3u);
    timers_.run_all();
    EXPECT_EQ(window.take_calls(), std::vector<std::string>(3, "set_always_on_top false"));
}

TEST_F(PresentationTest, SetupAnswersTheBuildErrorAndStartsNothing) {
    auto app = std::make_shared<FakeApp>(Screen{{monitor(0, 0, 1920, 1080)}});
    app->build_error = "the display is gone";
    // Unset so that the line shows all three variables as None; the results are not checked.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GDK_BACKEND");
    Status setup = setup_app(app, timers_.threads);
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error(), "the display is gone");
    EXPECT_EQ(take_lines(), prefixed({"setup start DISPLAY=None WAYLAND_DISPLAY=None GDK_BACKEND=None",
                                      "building webview window\u2026"}));
    // After a failed build nothing is spawned, and the log stops at the build line.
    EXPECT_TRUE(timers_.pending.empty());
}

TEST_F(PresentationTest, AVariableThatIsNotUtf8CountsAsAbsent) {
    // 0xFF starts no UTF-8 sequence, so DISPLAY logs None; 0x01 is valid UTF-8 and is kept, logged
    // escaped; C3 A9 is the two-byte encoding of é.
    ASSERT_EQ(setenv("DISPLAY", "\xff:0", 1), 0);
    ASSERT_EQ(setenv("WAYLAND_DISPLAY", "wayland-\x01", 1), 0);
    ASSERT_EQ(setenv("GDK_BACKEND", "\xc3\xa9", 1), 0);
    auto app = std::make_shared<FakeApp>(Screen{});
    // build_error stops setup after its first line, which is the only line checked.
    app->build_error = "stop";
    (void)setup_app(app, timers_.threads);
    EXPECT_EQ(take_lines().at(0), std::string(LOG_PREFIX) +
                                      "setup start DISPLAY=None WAYLAND_DISPLAY=Some(\"wayland-\\u{1}\") "
                                      "GDK_BACKEND=Some(\"\u00e9\")");
}

TEST_F(PresentationTest, OnlyAFinishedLoadPresentsTheWindowOfThatWebView) {
    auto app = std::make_shared<FakeApp>(Screen{{monitor(0, 0, 1920, 1080)}});
    ASSERT_TRUE(app->build_webview_window({"main", "index.html", "Sheafmill", MAIN_WINDOW_SIZE}));
    FakeWindow& window = *app->windows.at("main");

    // A Started event returns before logging anything or touching the window.
    on_page_load_handler(*app, "main", {PageLoadEvent::Started, "sheafmill://localhost/index.html"},
                         timers_.threads);
    EXPECT_TRUE(take_lines().empty());
    EXPECT_TRUE(window.take_calls().empty());

    on_page_load_handler(*app, "main", {PageLoadEvent::Finished, "sheafmill://localhost/index.html"},
                         timers_.threads);
    std::vector<std::string> lines = take_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string(LOG_PREFIX) + "page load finished \u2014 re-presenting window");
    EXPECT_EQ(lines.back(), std::string(LOG_PREFIX) + "window presented");
    EXPECT_EQ(window.take_calls(), kFullPresentation);

    // A web view whose window is gone: the line, and nothing more.
    on_page_load_handler(*app, "gone", {PageLoadEvent::Finished, ""}, timers_.threads);
    EXPECT_EQ(take_lines(), prefixed({"page load finished \u2014 re-presenting window"}));
}

TEST_F(PresentationTest, ARepresentationAfterTheWindowHasClosedDoesNothing) {
    FakeApp app(Screen{});
    // No window is registered, so the lookup gives null: no line, no pin and no timer.
    represent_window_task(app, 1500, timers_.threads);
    EXPECT_TRUE(take_lines().empty());
    EXPECT_TRUE(timers_.pending.empty());
}

TEST(PresentationDeathTest, ATimerThreadThatCannotStartIsAFatalStop) {
    // The threadsafe style runs the death statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TimerThreads refusing{
        [](std::function<void()>) -> Status { return std::unexpected(std::string("no threads")); },
        [](std::chrono::milliseconds) {}};
    auto window = std::make_shared<FakeWindow>("main", Screen{{monitor(0, 0, 1920, 1080)}});
    // The presentation is expected to end the process with code 101, printing the spawn error text
    // last after the prefixed log lines.
    EXPECT_EXIT(present_main_window(window, refusing), testing::ExitedWithCode(101),
                "^\\[sheafmill\\] monitor 0.*\nfailed to spawn thread: no threads\n$");
}

// ---- The icon ----

TEST(IconTest, TheCompiledInIconDecodesTo128By128Rgba) {
    // Decodes APP_ICON_PNG; an icon that failed to decode would end the test process through
    // fatal_stop.
    IconRgba icon = decode_icon_rgba();
    EXPECT_EQ(icon.width, 128u);
    EXPECT_EQ(icon.height, 128u);
    EXPECT_EQ(icon.rgba.size(), 65536u);
    // The corners are transparent, the middle is drawn.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(64 * 128 + 64) * 4 + 3], 255);
}

TEST(IconTest, BrokenDataIsAnErrorOfTheStepThatMetIt) {
    // Nine bytes without the PNG signature fail inside png_read_info, the header step.
    std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    Result<IconRgba> header = decode_png_rgba(garbage);
    ASSERT_FALSE(header);
    EXPECT_TRUE(header.error().starts_with("failed to read PNG info: ")) << header.error();

    // A whole header, then the image data cut short.
    std::vector<std::uint8_t> cut(APP_ICON_PNG.begin(), APP_ICON_PNG.begin() + APP_ICON_PNG.size() / 2);
    Result<IconRgba> frame = decode_png_rgba(cut);
    ASSERT_FALSE(frame);
    // Half the file keeps the header but runs out inside the image data, so read_png_bytes raises
    // its error during read_png_frame.
    EXPECT_TRUE(frame.error().starts_with("failed to decode PNG frame: ")) << frame.error();
}

}  // namespace
}  // namespace sheafmill
