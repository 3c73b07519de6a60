/*
 * Wraps one GTK top-level window for the rest of the program. Changes go through request, which
 * reposts them to the main thread when called from elsewhere, while queries go through query,
 * which answers only on the main thread and fails otherwise. Both read window_, an atomic pointer
 * that the window's destroy signal sets to null, so calls on a closed window fail with kClosed.
 * Positions and sizes given to callers are physical pixels: GTK's logical values multiplied by the
 * window's or monitor's scale factor.
 */
#include "shell/gtk_window.hpp"

#include <cmath>

#include "shell/main_loop.hpp"

namespace sheafmill {
namespace {

const std::string kClosed = "the window has been closed";

// Destroy handler: clears the stored pointer, so later calls see the window as closed.
void forget_window(GtkWidget*, gpointer data) { static_cast<std::atomic<GtkWindow*>*>(data)->store(nullptr); }

// Returns FALSE so the focus event still reaches the window's other handlers.
gboolean clear_urgency(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
    return FALSE;
}

// A scale below 1 is raised to 1, which keeps the division in set_outer_position from dividing by
// zero.
int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// GDK gives the geometry in logical pixels, and every value is multiplied by the scale; for
// example, a 1920 × 1080 area at scale 2 becomes 3840 × 2160.
MonitorInfo monitor_info(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return MonitorInfo{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                       static_cast<std::uint32_t>(area.height * scale), static_cast<double>(scale)};
}

// Left and top edges are inside and right and bottom edges outside, so a point on the border
// between two side-by-side monitors belongs only to the right one.
bool contains(const MonitorInfo& m, double x, double y) {
    return x >= m.x && y >= m.y && x < static_cast<double>(m.x) + m.width &&
           y < static_cast<double>(m.y) + m.height;
}

}  // namespace

// Returns null unless the buffer holds exactly width × height × 4 bytes; a 16 × 16 icon needs
// 1024. Rows are packed, so the stride is width × 4, with alpha and 8 bits per channel.
GdkPixbuf* pixbuf_from_rgba(const IconRgba& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// The destroy handler receives the address of window_. Its id is kept so the destructor can
// disconnect it while the window still exists.
GtkAppWindow::GtkAppWindow(std::string label, GtkWindow* window) : label_(std::move(label)), window_(window) {
    destroy_handler_ = g_signal_connect(window, "destroy", G_CALLBACK(forget_window), &window_);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(clear_urgency), nullptr);
}

// Disconnects only when the window is still alive; after destroy, the handler has already run and
// the pointer is null.
GtkAppWindow::~GtkAppWindow() {
    if (GtkWindow* window = window_.load()) g_signal_handler_disconnect(window, destroy_handler_);
}

// Off the main thread, the body is queued with a shared reference to this object and success is
// returned at once, and the queued run's Status is discarded. shared_from_this requires this
// object to be owned by a shared_ptr.
Status GtkAppWindow::request(std::function<Status(GtkWindow*)> body) {
    if (!on_main_thread()) {
        post_to_main([self = shared_from_this(), body = std::move(body)] { (void)self->request(body); });
        return {};
    }
    GtkWindow* window = window_.load();
    if (window == nullptr) return std::unexpected(kClosed);
    return body(window);
}

// A query cannot be deferred, because its caller needs the value now, so it fails off the main
// thread instead of being posted.
template <class T>
Result<T> GtkAppWindow::query(const std::function<Result<T>(GtkWindow*)>& body) {
    if (!on_main_thread())
        return std::unexpected(std::string("window queries are answered on the event loop only"));
    GtkWindow* window = window_.load();
    if (window == nullptr) return std::unexpected(kClosed);
    return body(window);
}

// The size is checked before queuing so that callers on any thread see a bad icon fail;
// pixbuf_from_rgba repeats the check.
Status GtkAppWindow::set_icon(const IconRgba& icon) {
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return std::unexpected(std::string("the icon's bytes do not match its size"));
    }
    return request([icon](GtkWindow* window) -> Status {
        GdkPixbuf* pixbuf = pixbuf_from_rgba(icon);
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
        return {};
    });
}

Status GtkAppWindow::unmaximize() {
    return request([](GtkWindow* window) -> Status {
        gtk_window_unmaximize(window);
        return {};
    });
}

Status GtkAppWindow::unminimize() {
    return request([](GtkWindow* window) -> Status {
        gtk_window_deiconify(window);
        return {};
    });
}

// The size check runs inside the body. For example, a width of 0.4 rounds to 0 and is refused.
Status GtkAppWindow::set_inner_size(LogicalSize size) {
    return request([size](GtkWindow* window) -> Status {
        int width = static_cast<int>(std::lround(size.width));
        int height = static_cast<int>(std::lround(size.height));
        if (width <= 0 || height <= 0) return std::unexpected(std::string("the size must be positive"));
        gtk_window_resize(window, width, height);
        return {};
    });
}

// Physical coordinates are divided by the window's scale using integer division; for example, x
// 1001 at scale 2 becomes logical 500.
Status GtkAppWindow::set_outer_position(PhysicalPosition position) {
    return request([position](GtkWindow* window) -> Status {
        int scale = scale_of(window);
        gtk_window_move(window, position.x / scale, position.y / scale);
        return {};
    });
}

Status GtkAppWindow::show() {
    return request([](GtkWindow* window) -> Status {
        gtk_widget_show(GTK_WIDGET(window));
        return {};
    });
}

// Presents the window only when it is visible, not minimised and not already active; otherwise it
// does nothing and still succeeds.
Status GtkAppWindow::set_focus() {
    return request([](GtkWindow* window) -> Status {
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
        bool iconified = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && !iconified && !gtk_window_is_active(window)) {
            gtk_window_present(window);
        }
        return {};
    });
}

Status GtkAppWindow::set_always_on_top(bool on_top) {
    return request([on_top](GtkWindow* window) -> Status {
        gtk_window_set_keep_above(window, on_top);
        return {};
    });
}

// Nothing is done for a window that is active and not minimised; every other case sets the urgency
// hint.
Status GtkAppWindow::request_user_attention() {
    return request([](GtkWindow* window) -> Status {
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
        bool iconified = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
        if (gtk_window_is_active(window) && !iconified) return {};
        // Cleared again when the window gets the focus.
        gtk_window_set_urgency_hint(window, TRUE);
        return {};
    });
}

// Lists the display's monitors in its own order, each in physical pixels.
Result<std::vector<MonitorInfo>> GtkAppWindow::available_monitors() {
    return query<std::vector<MonitorInfo>>([](GtkWindow* window) -> Result<std::vector<MonitorInfo>> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        std::vector<MonitorInfo> monitors;
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
                monitors.push_back(monitor_info(monitor));
        }
        return monitors;
    });
}

// The pointer's position is multiplied by this window's scale, not by the scale of the monitor
// under the pointer.
Result<CursorPosition> GtkAppWindow::cursor_position() {
    return query<CursorPosition>([](GtkWindow* window) -> Result<CursorPosition> {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return std::unexpected(std::string("there is no pointer"));
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        int scale = scale_of(window);
        return CursorPosition{static_cast<double>(x) * scale, static_cast<double>(y) * scale};
    });
}

// Goes through available_monitors, so it also fails off the main thread. The first monitor
// containing the point wins, and a point on no monitor gives an empty optional.
Result<std::optional<MonitorInfo>> GtkAppWindow::monitor_from_point(double x, double y) {
    auto monitors = available_monitors();
    if (!monitors) return std::unexpected(monitors.error());
    for (const MonitorInfo& monitor : *monitors) {
        if (contains(monitor, x, y)) return monitor;
    }
    return std::optional<MonitorInfo>{};
}

// A display with no primary monitor gives an empty optional, not an error.
Result<std::optional<MonitorInfo>> GtkAppWindow::primary_monitor() {
    return query<std::optional<MonitorInfo>>([](GtkWindow* window) -> Result<std::optional<MonitorInfo>> {
        GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window)));
        if (monitor == nullptr) return std::optional<MonitorInfo>{};
        return std::optional<MonitorInfo>{monitor_info(monitor)};
    });
}

// gtk_window_get_size gives logical pixels; for example, 800 × 600 at scale 2 is reported as 1600
// × 1200.
Result<PhysicalSize> GtkAppWindow::inner_size() {
    return query<PhysicalSize>([](GtkWindow* window) -> Result<PhysicalSize> {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window, &width, &height);
        int scale = scale_of(window);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                            static_cast<std::uint32_t>(height * scale)};
    });
}

}  // namespace sheafmill
