/*
 * Builds the program's frameless main window and reports its size and pointer presses to the rest
 * of the program. The constructor installs display-wide CSS, then stacks the video slot, an
 * invisible size probe and, once set_web_view is called, the page layer in one overlay. A
 * capture-phase click gesture records every press before the page sees it, and start_dragging and
 * start_resize_dragging hand that stored press to the compositor, so they only work after some
 * press has been recorded. Size changes reach on_resize_ through notify_size, which drops repeats
 * of the last reported size unless forced.
 */
#include "shell/window/main_window.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "shell/window/page_layer.h"

namespace vm::shell {

namespace {

void install_css(const config::WindowSettings& settings) {
  const std::string css = window_css(settings);
  GtkCssProvider* provider = gtk_css_provider_new();
  // The CSS is applied to the whole default display, so it styles every window with the vm-main
  // class.
  gtk_css_provider_load_from_data(provider, css.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps its own reference to the provider, so this one can be dropped.
  g_object_unref(provider);
}

// How far in from the border a press resizes the frameless window.
constexpr int kResizeMargin = 5;

void on_pressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  auto* controller = GTK_EVENT_CONTROLLER(gesture);
  MainWindow::Press press;
  press.device = gtk_event_controller_get_current_event_device(controller);
  press.button = static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
  press.x = x;
  press.y = y;
  press.time = gtk_event_controller_get_current_event_time(controller);
  self->record_press(press);
  // A primary press on the border resizes the window; the page never sees it.
  if (press.button != GDK_BUTTON_PRIMARY || self->is_maximized()) return;
  const std::string_view edge =
      resize_edge_at(x, y, gtk_widget_get_width(self->window()), gtk_widget_get_height(self->window()), kResizeMargin);
  if (!edge.empty() && self->start_resize_dragging(edge)) {
    // Claiming the sequence keeps the press from reaching the web view, so the page never reacts
    // to a border grab.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  }
}

void on_probe_resized(GtkDrawingArea*, int, int, gpointer data) { static_cast<MainWindow*>(data)->notify_size(); }

// A change of the maximised state is reported even when the size it lands on
// is the one already reported, so the title bar's icon always follows it.
void on_maximized_changed(GObject*, GParamSpec*, gpointer data) { static_cast<MainWindow*>(data)->notify_size(true); }

GdkSurfaceEdge edge_from_name(std::string_view edge, bool& ok) {
  // An unknown name sets ok to false, and the NORTH it returns is only a placeholder; callers must
  // check ok.
  static constexpr std::array<std::pair<std::string_view, GdkSurfaceEdge>, 8> kEdges{{
      {"n", GDK_SURFACE_EDGE_NORTH},
      {"ne", GDK_SURFACE_EDGE_NORTH_EAST},
      {"e", GDK_SURFACE_EDGE_EAST},
      {"se", GDK_SURFACE_EDGE_SOUTH_EAST},
      {"s", GDK_SURFACE_EDGE_SOUTH},
      {"sw", GDK_SURFACE_EDGE_SOUTH_WEST},
      {"w", GDK_SURFACE_EDGE_WEST},
      {"nw", GDK_SURFACE_EDGE_NORTH_WEST},
  }};
  for (const auto& [name, value] : kEdges) {
    if (name == edge) {
      ok = true;
      return value;
    }
  }
  ok = false;
  return GDK_SURFACE_EDGE_NORTH;
}

}  // namespace

std::string window_css(const config::WindowSettings& settings) {
  char colour[64];
  // Alpha is scaled to 0..1 with three decimals, so an alpha of 128 is printed as 0.502.
  std::snprintf(colour, sizeof colour, "rgba(%u, %u, %u, %.3f)", settings.background.red, settings.background.green,
                settings.background.blue, settings.background.alpha / 255.0);
  std::string css = "window.vm-main { background: ";
  css += settings.transparent ? "transparent" : colour;
  css += settings.shadow ? "; }\n" : "; box-shadow: none; }\n";
  // The slot keeps the colour even when the window is transparent, so video areas get an opaque
  // backdrop.
  css += ".vm-video-slot { background-color: " + std::string(colour) + "; }\n";
  return css;
}

std::string_view resize_edge_at(double x, double y, int width, int height, int margin) {
  // Points outside the window, or a window with no size, give an empty edge, which callers read as
  // not on the border.
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height) return {};
  // Corners reach twice the margin along each edge. With width 800, height 600 and margin 5, the
  // point (3, 8) has west true and near_north true (8 < 10), so it gives "nw". The point (3, 300)
  // gives only "w", and (400, 300) gives an empty edge.
  const double corner = 2.0 * margin;
  const bool north = y < margin, south = y >= height - margin;
  const bool west = x < margin, east = x >= width - margin;
  const bool near_west = x < corner, near_east = x >= width - corner;
  const bool near_north = y < corner, near_south = y >= height - corner;
  if ((north && near_west) || (west && near_north)) return "nw";
  if ((north && near_east) || (east && near_north)) return "ne";
  if ((south && near_west) || (west && near_south)) return "sw";
  if ((south && near_east) || (east && near_south)) return "se";
  if (north) return "n";
  if (south) return "s";
  if (west) return "w";
  if (east) return "e";
  return {};
}

MainWindow::MainWindow(const config::WindowSettings& settings, ResizeHandler on_resize)
    : on_resize_(std::move(on_resize)) {
  install_css(settings);
  window_ = gtk_window_new();
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_widget_add_css_class(window_, "vm-main");
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(settings.width), static_cast<int>(settings.height));
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_resizable(window, settings.resizable);

  overlay_ = gtk_overlay_new();
  slot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(slot_, "vm-video-slot");
  gtk_widget_set_hexpand(slot_, TRUE);
  gtk_widget_set_vexpand(slot_, TRUE);
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), slot_);
  // An empty drawing area over the slot reports every change of the window's
  // size (also maximising, which leaves the default size alone).
  GtkWidget* size_probe = gtk_drawing_area_new();
  // The probe never takes pointer input, so it only measures size.
  gtk_widget_set_can_target(size_probe, FALSE);
  gtk_widget_set_hexpand(size_probe, TRUE);
  gtk_widget_set_vexpand(size_probe, TRUE);
  g_signal_connect(size_probe, "resize", G_CALLBACK(on_probe_resized), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), size_probe);
  gtk_window_set_child(window, overlay_);
  g_signal_connect(window_, "notify::maximized", G_CALLBACK(on_maximized_changed), this);

  GtkGesture* presses = gtk_gesture_click_new();
  // Button 0 makes the gesture fire for every mouse button, so the press for any button is
  // recorded.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses), 0);
  // In the capture phase the window sees the press before the web view inside it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(presses), GTK_PHASE_CAPTURE);
  g_signal_connect(presses, "pressed", G_CALLBACK(on_pressed), this);
  gtk_widget_add_controller(window_, GTK_EVENT_CONTROLLER(presses));
}

void MainWindow::set_web_view(GtkWidget* view) {
  view_ = view;
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  GtkWidget* layer = page_layer_new(view);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), layer);
  // The layer is left out of the overlay's measurement, so the slot alone sets the window's size
  // request.
  gtk_overlay_set_measure_overlay(GTK_OVERLAY(overlay_), layer, FALSE);
  // The view gets focus at once, so key presses go to the page.
  gtk_widget_grab_focus(view);
}

void MainWindow::present() { gtk_window_present(GTK_WINDOW(window_)); }

void MainWindow::minimize() { gtk_window_minimize(GTK_WINDOW(window_)); }

void MainWindow::toggle_maximize() {
  if (is_maximized()) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

bool MainWindow::is_maximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

void MainWindow::close() { gtk_window_close(GTK_WINDOW(window_)); }

void MainWindow::focus_web_view() {
  if (view_ != nullptr) gtk_widget_grab_focus(view_);
}

bool MainWindow::start_dragging() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  // Fails until a press has been recorded, or before the window has a toplevel surface.
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || press_.device == nullptr) return false;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press_.device, press_.button, press_.x, press_.y, press_.time);
  return true;
}

bool MainWindow::start_resize_dragging(std::string_view edge) {
  bool known = false;
  const GdkSurfaceEdge value = edge_from_name(edge, known);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!known || surface == nullptr || !GDK_IS_TOPLEVEL(surface) || press_.device == nullptr) return false;
  gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), value, press_.device, press_.button, press_.x, press_.y,
                            press_.time);
  return true;
}

void MainWindow::notify_size(bool force) {
  const int width = gtk_widget_get_width(window_);
  const int height = gtk_widget_get_height(window_);
  // A forced call reports even an unchanged size, so the maximised state is still passed on when
  // the size stays the same.
  if (!force && width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  if (on_resize_) on_resize_(width, height);
}

}  // namespace vm::shell
