// The native-dialog plug-in ("plugin:dialog|…"): the file and folder picker,
// a GtkFileChooserNative over the calling window. Answers the chosen path
// (a list with `multiple`), or null when the user cancels.
#pragma once

#include <string_view>

#include "shell/plugin.h"

namespace vm::plugins::dialog {

class DialogPlugin : public shell::Plugin {
 public:
  explicit DialogPlugin(shell::PluginHost host) : host_(host) {}

  std::string_view name() const override { return "dialog"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"open"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;

 private:
  shell::PluginHost host_;
};

}  // namespace vm::plugins::dialog
