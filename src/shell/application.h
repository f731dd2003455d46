// Builds the window "main" with its web view from the context and runs the
// event loop until the window closes.
#pragma once

#include "shell/app_context.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/plugin_registry.h"
#include "shell/host/host_services.h"

namespace vm::shell {

// Starts the media server, opens the window and runs. Answers the exit code;
// a failure to build is an error.
Result<int> run_application(const AppContext& context, PluginRegistry& plugins, HostServices& host,
                            Bridge::CommandHandler commands);

}  // namespace vm::shell
