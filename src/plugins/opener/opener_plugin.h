// The opener plug-in ("plugin:opener|…"): opens a path, a folder or a web
// address with the system's default application through GIO (no shell), and
// shows an item in the file manager (org.freedesktop.FileManager1.ShowItems,
// the parent folder opened when no file manager answers).
#pragma once

#include <string_view>

#include "core/call_args.h"
#include "shell/plugin.h"

namespace vm::plugins::opener {

class OpenerPlugin : public shell::Plugin {
 public:
  explicit OpenerPlugin(shell::PluginHost host) : host_(host) {}

  std::string_view name() const override { return "opener"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"open_path", "open_url", "reveal_item_in_dir"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

 private:
  void open_path(const CallArgs& in, const shell::CallContext& context, Responder reply);
  void reveal(const CallArgs& in, const shell::CallContext& context, Responder reply);

  shell::PluginHost host_;
};

}  // namespace vm::plugins::opener
