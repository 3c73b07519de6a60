/*
 * Presents the main window: setup_app builds it and calls present_main_window, which sizes the
 * window, centres it on the monitor under the pointer (else the primary monitor, else a fixed
 * position), then shows, focuses and pins it above other windows. A timer thread then drops that
 * pin after TOPMOST_PIN_DURATION. A second timer thread started by setup sleeps through
 * REPRESENT_DELAYS_MS and posts a lighter show-focus-pin task to the event loop after each delay,
 * and each of those tasks starts its own release timer; the page-load hook reruns the full
 * presentation. Every timer thread is started and slept through the TimerThreads passed in, so
 * tests can run them by hand. The icon is decoded from compiled-in PNG bytes with libpng, which
 * reads from memory; libpng's longjmp errors are turned into Result errors.
 */
#include "app/window.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "app/log.hpp"

namespace sheafmill {
namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view text) {
    // Handles one encoded character per pass: the lead byte fixes how many continuation bytes
    // follow and supplies the top bits of the code point.
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // An ASCII byte is a whole character on its own.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx), or a lead byte of 0xF8 and up such as 0xFF,
            // starts no valid sequence.
            return false;
        }
        // The whole sequence must fit: a lead byte at i with extra continuation bytes needs every
        // index up to i + extra inside the text.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits; for C3 A9 the code is 0x03 << 6 | 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3f);
        }
        // These are the smallest code points each length may carry, and anything below is an
        // overlong form: C0 80 gives code 0, which is under 0x80, so it is refused.
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Values past U+10FFFF and the UTF-16 surrogate range are refused as well.
        if (code < kSmallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// An environment variable as text; unset or not valid UTF-8 counts as absent.
std::optional<std::string> environment_text(const char* name) {
    // Unset and invalid both become nullopt, so the setup log line cannot tell them apart.
    const char* value = std::getenv(name);
    if (value == nullptr || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

// A real number to the nearest signed 32-bit integer, halves away from zero,
// saturating at the ends of the range; not-a-number becomes 0.
std::int32_t round_to_i32(double value) {
    // With NaN every comparison below would be false and the cast undefined, so it is answered
    // here first.
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    // The range checks come before the cast because converting a double outside the int32 range is
    // undefined behaviour; infinities and values like 1e300 end here.
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

// Pins a 64-bit centring result, for example a large monitor offset plus half its width, into the
// int32 range of PhysicalPosition.
std::int32_t clamp_to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Gives one log line per monitor, e.g. "monitor 0: origin=(0, 0), size=1920x1080, scale=1".
std::string monitor_line(std::size_t index, const MonitorInfo& m) {
    return "monitor " + std::to_string(index) + ": origin=(" + std::to_string(m.x) + ", " +
           std::to_string(m.y) + "), size=" + std::to_string(m.width) + "x" + std::to_string(m.height) +
           ", scale=" + shortest_decimal(m.scale);
}

// Starts a timer thread; a thread that cannot be started is a fatal stop.
void spawn_timer(const TimerThreads& threads, std::function<void()> body) {
    Status started = threads.spawn(std::move(body));
    if (!started) fatal_stop("failed to spawn thread: " + started.error());
}

// The Status of set_icon is dropped; only a decoding failure, inside decode_icon_rgba, stops the
// program.
void set_app_icon(AppWindow& window) { (void)window.set_icon(decode_icon_rgba()); }

// The monitor under the pointer, else the primary one, else none; writes
// which one was chosen.
std::optional<MonitorInfo> target_monitor(AppWindow& window) {
    // A failed cursor query, or a point that lies on no monitor, falls through to the primary
    // monitor.
    if (auto cursor = window.cursor_position()) {
        // at_cursor is a Result holding an optional, so both the call and the lookup must succeed.
        if (auto at_cursor = window.monitor_from_point(cursor->x, cursor->y); at_cursor && *at_cursor) {
            const MonitorInfo& m = **at_cursor;
            log_line("using cursor monitor at (" + std::to_string(m.x) + ", " + std::to_string(m.y) + ")");
            return m;
        }
    }
    if (auto primary = window.primary_monitor(); primary && *primary) {
        log_line("falling back to primary monitor");
        return **primary;
    }
    return std::nullopt;
}

// Error texts of the PNG decoder, carried out of libpng's callbacks.
struct PngErrorState {
    // This is the target of on_png_error's longjmp, armed by setjmp in read_png_header and in
    // read_png_frame.
    std::jmp_buf jump;
    // snprintf cuts longer libpng texts to 255 characters plus the terminator.
    char message[256] = {};
};

// libpng's error callback must not return, so it saves the text for the caller's message and jumps
// to whichever setjmp is currently armed.
void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
    std::longjmp(state->jump, 1);
}

// Warnings are dropped, so they neither print nor stop decoding.
void on_png_warning(png_structp, png_const_charp) {}

struct PngMemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

// This is libpng's read callback over the in-memory bytes. Comparing count with what remains,
// rather than offset + count with size, cannot overflow. A short read raises a libpng error, which
// ends in on_png_error.
void read_png_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset) png_error(png, "unexpected end of data");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// The decoder's structures, freed on every path.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // ready() checks both structures; info is created only once png exists.
    explicit PngReader(PngErrorState* errors) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, on_png_error, on_png_warning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool ready() const { return png != nullptr && info != nullptr; }
};

// The two decoder steps that may jump back on an error. They hold nothing
// that needs destroying, so the jump skips no destructor.
bool read_png_header(png_structp png, png_infop info, PngErrorState& errors) {
    // setjmp returns nonzero when on_png_error jumps back here. Each step arms the buffer again,
    // so an error is reported under the step that met it.
    if (setjmp(errors.jump)) return false;
    png_read_info(png, info);
    return true;
}

bool read_png_frame(png_structp png, png_bytepp rows, PngErrorState& errors) {
    if (setjmp(errors.jump)) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

const TimerThreads& system_timer_threads() {
    // It is created on the first call; the function-local static is initialised thread-safely and
    // lives until the program ends.
    static const TimerThreads threads{
        [](std::function<void()> body) -> Status {
            try {
                // std::thread throws std::system_error when no thread can start, and that text
                // becomes the error. Detached threads are never joined.
                std::thread(std::move(body)).detach();
                return {};
            } catch (const std::system_error& error) {
                return std::unexpected(std::string(error.what()));
            }
        },
        [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
    };
    return threads;
}

// The logical size times the monitor scale gives the physical size, and half the leftover space is
// the offset. For 1920x1080 at scale 1: (1920 - 1200) / 2 = 360 and (1080 - 800) / 2 = 140. For
// 2560x1440 at 1.5 the window is 1800x1200, which gives 380, 120.
PhysicalPosition centred_position(const MonitorInfo& monitor, LogicalSize inner_size) {
    std::int32_t w = round_to_i32(inner_size.width * monitor.scale);
    std::int32_t h = round_to_i32(inner_size.height * monitor.scale);
    // The sum is done in 64 bits so that the unsigned width minus the window size may go negative;
    // the division truncates toward zero, so -81 / 2 is -40.
    std::int64_t x = (static_cast<std::int64_t>(monitor.width) - w) / 2 + monitor.x;
    std::int64_t y = (static_cast<std::int64_t>(monitor.height) - h) / 2 + monitor.y;
    return {clamp_to_i32(x), clamp_to_i32(y)};
}

Status setup_app(const std::shared_ptr<AppHandle>& app, const TimerThreads& threads) {
    // Variables that are unset or not valid UTF-8 are logged as absent.
    log_line("setup start DISPLAY=" + optional_text(environment_text("DISPLAY")) +
             " WAYLAND_DISPLAY=" + optional_text(environment_text("WAYLAND_DISPLAY")) +
             " GDK_BACKEND=" + optional_text(environment_text("GDK_BACKEND")));
    log_line("building webview window\u2026");
    auto window = app->build_webview_window(
        WebviewWindowAttributes{std::string(MAIN_WINDOW_LABEL), std::string(MAIN_WINDOW_PAGE),
                                std::string(MAIN_WINDOW_TITLE), MAIN_WINDOW_SIZE});
    // A build error returns before any icon, presentation or timer.
    if (!window) return std::unexpected(window.error());
    log_line("webview window built");
    // present_main_window sets the icon again, so setup makes two set_icon requests.
    set_app_icon(**window);
    present_main_window(*window, threads);
    // The lambda copies app and threads, so the handle and the TimerThreads it uses stay alive for
    // the whole of the thread's run.
    spawn_timer(threads, [app, threads] { represent_timer(app, threads); });
    return {};
}

void present_main_window(const std::shared_ptr<AppWindow>& window, const TimerThreads& threads) {
    // Every request's Status is cast away, and the presentation carries on whatever the window
    // answers.
    set_app_icon(*window);
    (void)window->unmaximize();
    (void)window->unminimize();
    (void)window->set_inner_size(MAIN_WINDOW_SIZE);

    // Monitor lines are written only when the list query succeeds.
    if (auto monitors = window->available_monitors()) {
        for (std::size_t i = 0; i < monitors->size(); ++i) log_line(monitor_line(i, (*monitors)[i]));
    }

    // If neither the pointer nor the primary query yields a monitor, the window goes to
    // FALLBACK_WINDOW_POSITION.
    if (std::optional<MonitorInfo> monitor = target_monitor(*window)) {
        PhysicalPosition centred = centred_position(*monitor, MAIN_WINDOW_SIZE);
        log_line("placing on monitor " + std::to_string(monitor->width) + "x" +
                 std::to_string(monitor->height) + " at (" + std::to_string(centred.x) + ", " +
                 std::to_string(centred.y) + ")");
        // Kept on the target monitor: a window larger than the monitor
        // starts at the monitor's own top-left corner.
        (void)window->set_outer_position({std::max(centred.x, monitor->x), std::max(centred.y, monitor->y)});
    } else {
        (void)window->set_outer_position(FALLBACK_WINDOW_POSITION);
    }

    (void)window->show();
    (void)window->set_focus();
    (void)window->set_always_on_top(true);
    (void)window->request_user_attention();

    // Read after the size and position requests; if the query fails, the line is simply left out.
    if (auto size = window->inner_size()) {
        log_line("inner size: " + std::to_string(size->width) + "x" + std::to_string(size->height));
    }

    // Each pin set here gets its own release thread. A failed spawn is a fatal stop before "window
    // presented" is written.
    spawn_timer(threads, [window, threads] { topmost_release_timer(window, threads); });
    log_line("window presented");
}

void topmost_release_timer(const std::shared_ptr<AppWindow>& window, const TimerThreads& threads) {
    // The captured shared_ptr keeps the window object alive through the sleep.
    threads.sleep(TOPMOST_PIN_DURATION);
    (void)window->set_always_on_top(false);
}

void on_page_load_handler(AppHandle& app, std::string_view webview_label, const PageLoadPayload& payload,
                          const TimerThreads& threads) {
    // Started, or any event other than Finished, leaves the window alone.
    if (payload.event != PageLoadEvent::Finished) return;
    log_line("page load finished \u2014 re-presenting window");
    // A label with no window still logs the line above but presents nothing.
    if (auto window = app.get_webview_window(webview_label)) present_main_window(window, threads);
}

void represent_timer(const std::shared_ptr<AppHandle>& app, const TimerThreads& threads) {
    // The sleeps run back to back, so the tasks are posted about 500, 2000 and 5000 ms after the
    // thread starts; delay_ms carries only the single delay, and that is what the task logs.
    for (std::uint64_t delay_ms : REPRESENT_DELAYS_MS) {
        threads.sleep(std::chrono::milliseconds(delay_ms));
        (void)app->post_task([app, delay_ms, threads] { represent_window_task(*app, delay_ms, threads); });
    }
}

void represent_window_task(AppHandle& app, std::uint64_t delay_ms, const TimerThreads& threads) {
    // The window is looked up by label when the task runs rather than captured, so a window that
    // closed in the meantime makes the task do nothing, with no log line.
    std::shared_ptr<AppWindow> window = app.get_webview_window(MAIN_WINDOW_LABEL);
    if (!window) return;
    log_line("re-present after " + std::to_string(delay_ms) + "ms");
    (void)window->show();
    (void)window->set_focus();
    (void)window->set_always_on_top(true);
    // Like every other pin, this one is released after TOPMOST_PIN_DURATION,
    // so the window does not stay above all others for good.
    spawn_timer(threads, [window, threads] { topmost_release_timer(window, threads); });
}

Result<IconRgba> decode_png_rgba(std::span<const std::uint8_t> png_bytes) {
    PngErrorState errors;
    PngMemoryReader reader{png_bytes.data(), png_bytes.size(), 0};
    PngReader decoder(&errors);
    // If either libpng structure cannot be created, the error reads as out of memory.
    if (!decoder.ready()) return std::unexpected(std::string("failed to read PNG info: out of memory"));
    png_set_read_fn(decoder.png, &reader, read_png_bytes);

    if (!read_png_header(decoder.png, decoder.info, errors)) {
        return std::unexpected(std::string("failed to read PNG info: ") + errors.message);
    }
    IconRgba icon;
    icon.width = png_get_image_width(decoder.png, decoder.info);
    icon.height = png_get_image_height(decoder.png, decoder.info);
    // No transformations are set, so each row holds exactly the file's pixel bytes; for the
    // 128x128 8-bit RGBA icon that is 512 bytes a row, 65536 in all.
    std::size_t row_bytes = png_get_rowbytes(decoder.png, decoder.info);
    icon.rgba.assign(row_bytes * icon.height, 0);
    std::vector<png_bytep> rows(icon.height);
    // libpng writes row y through rows[y], straight into icon.rgba.
    for (std::uint32_t y = 0; y < icon.height; ++y) rows[y] = icon.rgba.data() + y * row_bytes;
    if (!read_png_frame(decoder.png, rows.data(), errors)) {
        return std::unexpected(std::string("failed to decode PNG frame: ") + errors.message);
    }
    return icon;
}

IconRgba decode_icon_rgba() {
    Result<IconRgba> icon = decode_png_rgba(APP_ICON_PNG);
    // A decoding failure goes to fatal_stop with the decoder's error text.
    if (!icon) fatal_stop(icon.error());
    return std::move(*icon);
}

}  // namespace sheafmill
