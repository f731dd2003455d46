// The drag-out plug-in ("plugin:drag|start_drag"): drags files out of the
// window as a file list ("text/uri-list" for other programs), starting from
// where the pointer is now, with an image file as the icon when one is given
// and readable. The drag itself never depends on the icon.
#pragma once

#include <string_view>

#include <glib.h>

#include "shell/plugin.h"

typedef struct _GdkDrag GdkDrag;  // NOLINT: same declaration as GDK's

namespace vm::plugins::drag {

class DragPlugin : public shell::Plugin {
 public:
  explicit DragPlugin(shell::PluginHost host) : host_(host) {}
  ~DragPlugin() override;

  std::string_view name() const override { return "drag"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"start_drag"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

  // The drag in progress, or null.
  GdkDrag* current_drag() const { return drag_; }

 private:
  static void on_drag_end(GdkDrag* drag, gpointer self);

  shell::PluginHost host_;
  GdkDrag* drag_ = nullptr;  // one reference while the drag runs
};

}  // namespace vm::plugins::drag
