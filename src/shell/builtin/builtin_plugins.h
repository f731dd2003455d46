// The shell's own operation groups: "window", "webview", "app" and "resources".
#pragma once

#include <memory>

#include "config/app_config.h"
#include "shell/host/host_services.h"
#include "shell/plugin.h"

namespace vm::shell {

std::unique_ptr<Plugin> window_plugin(WindowRegistry& windows);
std::unique_ptr<Plugin> webview_plugin(WindowRegistry& windows);
std::unique_ptr<Plugin> app_plugin(const config::AppConfig& config);
std::unique_ptr<Plugin> resources_plugin(ResourceTable& resources);

// Registered for their place in the plug-in order; they offer the page no
// operation ("shell" is granted nothing, "persisted-scope" keeps no scope
// because the file-access scope admits every path).
std::unique_ptr<Plugin> shell_plugin();
std::unique_ptr<Plugin> persisted_scope_plugin();

}  // namespace vm::shell
