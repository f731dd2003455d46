// Every plug-in of the program and the shell's own operation groups, in
// their fixed order: the one place where they are registered.
#pragma once

#include "core/result.h"
#include "shell/bridge/plugin_registry.h"
#include "shell/host/host_services.h"

namespace vm::app {

Result<void> register_plugins(shell::PluginRegistry& registry, shell::HostServices& host);

}  // namespace vm::app
