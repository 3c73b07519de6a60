// The main window's requests and queries in GTK terms. Positions and sizes
// cross the interface in physical pixels; GTK works in logical ones, so each
// is converted with the scale factor of the window (or of the monitor).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/window.hpp"

namespace sheafmill {

class GtkAppWindow : public AppWindow, public std::enable_shared_from_this<GtkAppWindow> {
  public:
    GtkAppWindow(std::string label, GtkWindow* window);
    ~GtkAppWindow() override;

    // The GTK window, or null once it has been destroyed. Event loop only.
    GtkWindow* native() const { return window_.load(); }

    std::string label() const override { return label_; }

    Status set_icon(const IconRgba& icon) override;
    Status unmaximize() override;
    Status unminimize() override;
    Status set_inner_size(LogicalSize size) override;
    Status set_outer_position(PhysicalPosition position) override;
    Status show() override;
    Status set_focus() override;
    Status set_always_on_top(bool on_top) override;
    Status request_user_attention() override;

    Result<std::vector<MonitorInfo>> available_monitors() override;
    Result<CursorPosition> cursor_position() override;
    Result<std::optional<MonitorInfo>> monitor_from_point(double x, double y) override;
    Result<std::optional<MonitorInfo>> primary_monitor() override;
    Result<PhysicalSize> inner_size() override;

  private:
    // Runs a request on the event loop: at once there, else posted.
    Status request(std::function<Status(GtkWindow*)> body);
    // Runs a query; queries are answered only on the event loop's thread.
    template <class T>
    Result<T> query(const std::function<Result<T>(GtkWindow*)>& body);

    std::string label_;
    std::atomic<GtkWindow*> window_;  // cleared when the window is destroyed
    gulong destroy_handler_ = 0;
};

// A GdkPixbuf of an RGBA image, or null when its bytes do not match its size.
GdkPixbuf* pixbuf_from_rgba(const IconRgba& icon);

}  // namespace sheafmill
