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

}  // namespace vm::shell
