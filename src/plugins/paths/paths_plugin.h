// The path plug-in ("plugin:path|…"): the program's base folders and joining.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/plugin.h"

namespace vm::plugins::paths {

// Joins with "/": a part that begins with "/" starts over, empty parts are
// skipped, and no doubled separator is made. Nothing else is normalised.
std::string join_paths(const std::vector<std::string>& parts);

// "appData", "appLocalData", "appConfig" or "appCache".
Result<std::string> base_folder(std::string_view directory);

class PathsPlugin : public shell::Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool builds(std::string_view operation) const override {
    return shell::one_of(operation, {"join", "resolve_directory"});
  }
  void invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
              Responder reply) override;
};

}  // namespace vm::plugins::paths
