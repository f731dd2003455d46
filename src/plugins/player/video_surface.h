// The GtkGLArea that libmpv renders into, under the transparent web view.
// Main thread only. The render context lives from the area's realize to its
// unrealize; the update callback only schedules a redraw on the main loop.
#pragma once

#include <functional>
#include <memory>

#include <mpv/client.h>

typedef struct _GtkWidget GtkWidget;  // NOLINT: same declaration as GTK's

namespace vm::player {

class VideoSurface {
 public:
  // `player` must outlive the surface's render context: take the area out of
  // its parent (which unrealizes it) before the player is destroyed.
  explicit VideoSurface(mpv_handle* player);
  ~VideoSurface();
  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  // The GtkGLArea (a reference held by the surface).
  GtkWidget* widget() const;

  // True once a render context exists (the area is realized with working GL).
  bool rendering() const;

  // Runs after every frame libmpv drew, with the area's GL context current;
  // gets the framebuffer drawn into (used by tests and the benchmark).
  void on_frame(std::function<void(unsigned framebuffer)> observer);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vm::player
