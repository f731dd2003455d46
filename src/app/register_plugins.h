// The plug-ins of the program, registered in their fixed order.
#pragma once

#include "core/result.h"
#include "shell/bridge/plugin_registry.h"
#include "shell/plugin.h"

namespace vm::app {

Result<void> register_plugins(shell::PluginRegistry& registry, const shell::PluginHost& host);

}  // namespace vm::app
