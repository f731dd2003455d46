// The shell's own operation groups: "window", "webview", "app" and
// "resources"; and the plug-ins that offer the page nothing but keep their
// place in the order ("shell" is granted nothing, "persisted-scope" keeps no
// scope because the file-access scope admits every path).
#pragma once

#include <memory>

#include "shell/host/host_services.h"
#include "shell/plugin.h"

namespace vm::shell {

std::unique_ptr<Plugin> window_plugin(WindowRegistry& windows);
std::unique_ptr<Plugin> webview_plugin(WindowRegistry& windows);
std::unique_ptr<Plugin> app_plugin();
std::unique_ptr<Plugin> resources_plugin(ResourceTable& resources);

std::unique_ptr<Plugin> shell_plugin();
std::unique_ptr<Plugin> persisted_scope_plugin();

}  // namespace vm::shell
