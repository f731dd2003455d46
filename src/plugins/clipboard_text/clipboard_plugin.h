// The clipboard-text plug-in ("plugin:clipboard-manager|…"): puts text on the
// clipboard of the calling window's display, and reads it back.
#pragma once

#include <string_view>

#include "shell/plugin.h"

namespace vm::plugins::clipboard_text {

class ClipboardPlugin : public shell::Plugin {
 public:
  explicit ClipboardPlugin(shell::PluginHost host) : host_(host) {}

  std::string_view name() const override { return "clipboard-manager"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"read_text", "write_text"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

 private:
  shell::PluginHost host_;
};

}  // namespace vm::plugins::clipboard_text
