// The native end of the page's bridge. A message is the JSON text
// {"cmd": name, "args": {...}}; the answer goes through the Responder as JSON
// text. The program's own commands go to the dispatcher; "plugin:<p>|<op>" goes
// through the capability set, then to the registered plug-in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/responder.h"
#include "shell/capabilities/capability_set.h"
#include "shell/bridge/plugin_registry.h"
#include "shell/plugin.h"

namespace vm {
struct Call;
}

namespace vm::shell {

struct Caller {
  std::string window_label;
  std::string webview_label;
  OriginKind origin = OriginKind::Remote;
  PageId page = 0;
};

class Bridge {
 public:
  // Hands a call of the program's own commands on; false: no such command.
  using CommandHandler = std::function<bool(Call&)>;

  Bridge(const CapabilitySet& capabilities, const PluginRegistry& plugins, CommandHandler commands);

  // Never throws; every message gets exactly one answer.
  void handle(std::string_view message, const Caller& caller, Responder reply) const;

 private:
  void handle_plugin(std::string_view command, const nlohmann::json& args, const Caller& caller, Responder reply) const;

  const CapabilitySet& capabilities_;
  const PluginRegistry& plugins_;
  CommandHandler commands_;
};

}  // namespace vm::shell
