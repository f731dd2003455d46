// The window "main": an undecorated, transparent GtkWindow holding a GtkOverlay
// whose base child is the video slot (it shows the window background while
// empty) with the web view on top, inside the layer that draws its frames
// (page_layer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/app_config.h"

typedef struct _GtkWidget GtkWidget;  // NOLINT
typedef struct _GdkDevice GdkDevice;  // NOLINT

namespace vm::shell {

// The edge of a frameless window that a press at (x, y) grabs for resizing:
// "n", "ne", "e", "se", "s", "sw", "w", "nw", or empty inside the window.
// Corners take twice the margin so they are easy to hit.
std::string_view resize_edge_at(double x, double y, int width, int height, int margin);

// The window's own style sheet: transparent, or the background colour; no
// shadow unless the settings ask for one; the video slot shows the background
// colour while it is empty.
std::string window_css(const config::WindowSettings& settings);

class MainWindow {
 public:
  using ResizeHandler = std::function<void(int width, int height)>;

  MainWindow(const config::WindowSettings& settings, ResizeHandler on_resize);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWidget* window() const { return window_; }
  GtkWidget* video_slot() const { return slot_; }
  void set_web_view(GtkWidget* view);
  void present();

  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  void close();
  void focus_web_view();
  // Starts a move or an edge resize with the last button press on the window.
  bool start_dragging();
  bool start_resize_dragging(std::string_view edge);

  struct Press {
    GdkDevice* device = nullptr;
    int button = 0;
    double x = 0, y = 0;
    std::uint32_t time = 0;
  };
  void record_press(const Press& press) { press_ = press; }
  void notify_size(bool force = false);

 private:
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list
  GtkWidget* overlay_ = nullptr;
  GtkWidget* slot_ = nullptr;
  GtkWidget* view_ = nullptr;
  ResizeHandler on_resize_;
  Press press_;
  int last_width_ = 0, last_height_ = 0;
};

}  // namespace vm::shell
