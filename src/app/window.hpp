// The main window and its presentation: built once at setup, then centred on
// the monitor under the pointer, shown, brought forward and pinned above
// other windows for a while, at setup, after every finished page load and
// three times more in the first seconds.
//
// The window and the running application are reached through the two
// interfaces below; the window system's adapter implements them, tests fake
// them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "records/result.hpp"

namespace sheafmill {

// What the presentation reads of a monitor, in physical pixels.
struct MonitorInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct CursorPosition {
    double x = 0;
    double y = 0;
};

// An 8-bit RGBA image, rows top to bottom.
struct IconRgba {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The requests and queries of one window. Any of them may fail. A request
// made on the event loop's thread takes effect at once; one made on another
// thread is posted to the event loop and carried out there in order.
class AppWindow {
  public:
    virtual ~AppWindow() = default;

    virtual std::string label() const = 0;

    virtual Status set_icon(const IconRgba& icon) = 0;
    virtual Status unmaximize() = 0;
    virtual Status unminimize() = 0;
    virtual Status set_inner_size(LogicalSize size) = 0;
    virtual Status set_outer_position(PhysicalPosition position) = 0;
    virtual Status show() = 0;
    virtual Status set_focus() = 0;
    virtual Status set_always_on_top(bool on_top) = 0;
    // Critical attention: asks until the user brings the window forward;
    // does nothing while the window is the active one.
    virtual Status request_user_attention() = 0;

    virtual Result<std::vector<MonitorInfo>> available_monitors() = 0;
    virtual Result<CursorPosition> cursor_position() = 0;
    virtual Result<std::optional<MonitorInfo>> monitor_from_point(double x, double y) = 0;
    virtual Result<std::optional<MonitorInfo>> primary_monitor() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
};

// A web-view window to build: its label, the page of the embedded assets it
// opens, its title and its inner size.
struct WebviewWindowAttributes {
    std::string label;
    std::string page;
    std::string title;
    LogicalSize inner_size;
};

// The running application as its hooks and tasks see it. Shared between
// threads: post_task may be called from any thread, the rest only on the
// event loop's thread.
class AppHandle {
  public:
    virtual ~AppHandle() = default;

    virtual Result<std::shared_ptr<AppWindow>> build_webview_window(
        const WebviewWindowAttributes& attributes) = 0;
    // The web-view window with this label, or null.
    virtual std::shared_ptr<AppWindow> get_webview_window(std::string_view label) = 0;
    // Runs the task on the event loop's thread; fails once the loop has ended.
    virtual Status post_task(std::function<void()> task) = 0;

    // The value of type T registered as shared state, or null.
    template <class T>
    std::shared_ptr<T> state() {
        return std::static_pointer_cast<T>(state_of(std::type_index(typeid(T))));
    }

  protected:
    virtual std::shared_ptr<void> state_of(std::type_index type) = 0;
};

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_PAGE = "index.html";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Sheafmill";
inline constexpr LogicalSize MAIN_WINDOW_SIZE{1200, 800};
inline constexpr PhysicalPosition FALLBACK_WINDOW_POSITION{100, 100};
inline constexpr std::chrono::milliseconds TOPMOST_PIN_DURATION{2000};
inline constexpr std::uint64_t REPRESENT_DELAYS_MS[] = {500, 1500, 3000};

// How the presentation starts its timer threads and waits inside them. The
// default starts detached system threads and sleeps for real; tests put in
// their own. spawn answers the system's error text when no thread starts.
struct TimerThreads {
    std::function<Status(std::function<void()> body)> spawn;
    std::function<void(std::chrono::milliseconds)> sleep;
};
const TimerThreads& system_timer_threads();

// The setup hook: builds window `main`, presents it and starts the
// re-presentation timer. Answers the error when the window cannot be built.
Status setup_app(const std::shared_ptr<AppHandle>& app, const TimerThreads& threads = system_timer_threads());

// The full presentation; failures of window requests are ignored.
void present_main_window(const std::shared_ptr<AppWindow>& window,
                         const TimerThreads& threads = system_timer_threads());

enum class PageLoadEvent { Started, Finished };

struct PageLoadPayload {
    PageLoadEvent event = PageLoadEvent::Started;
    std::string url;
};

// The page-load hook, for the web view with this label.
void on_page_load_handler(AppHandle& app, std::string_view webview_label, const PageLoadPayload& payload,
                          const TimerThreads& threads = system_timer_threads());

// Thread body: posts the three re-presentation tasks at their delays.
void represent_timer(const std::shared_ptr<AppHandle>& app,
                     const TimerThreads& threads = system_timer_threads());

// The light re-presentation (show, focus, pin), run on the event loop.
void represent_window_task(AppHandle& app, std::uint64_t delay_ms,
                           const TimerThreads& threads = system_timer_threads());

// Thread body: releases the stay-on-top pin after TOPMOST_PIN_DURATION.
void topmost_release_timer(const std::shared_ptr<AppWindow>& window,
                           const TimerThreads& threads = system_timer_threads());

// The window's position on a monitor: centred, before any clamping.
PhysicalPosition centred_position(const MonitorInfo& monitor, LogicalSize inner_size);

// The window icon: a 128 x 128 PNG of 8-bit RGBA, compiled in from
// icons/128x128.png.
extern const std::span<const std::uint8_t> APP_ICON_PNG;

// Decodes an 8-bit RGBA PNG without transformations. Errors: "failed to read
// PNG info: …" and "failed to decode PNG frame: …" with the decoder's text.
Result<IconRgba> decode_png_rgba(std::span<const std::uint8_t> png);

// The window icon APP_ICON_PNG decoded; a failure is a fatal stop.
IconRgba decode_icon_rgba();

}  // namespace sheafmill
