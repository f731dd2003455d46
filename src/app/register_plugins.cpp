// The plug-ins in their registration order. Each slot holds one line:
//   add(registry, <factory>(host));
// A slot stays empty until its plug-in is built; keep the order.
#include "app/register_plugins.h"

#include "shell/guard/prevent_default.h"

namespace vm::app {

namespace {

Result<void> add(shell::PluginRegistry& registry, std::unique_ptr<shell::Plugin> plugin) {
  return registry.add(std::move(plugin));
}

}  // namespace

Result<void> register_plugins(shell::PluginRegistry& registry, const shell::PluginHost& host) {
  (void)host;
  std::vector<std::unique_ptr<shell::Plugin>> ordered;

  // 1. clipboard text ("clipboard-manager")
  // 2. video player over libmpv ("mpv")
  // 3. HTTP requests ("http")
  // 4. file access with its folder watcher ("fs")
  // 5. persisted file-access scopes
  // 6. key-value store ("store")
  // 7. native dialogs ("dialog")
  // 8. opener ("opener")
  // 9. drag-out ("drag")
  // 10. shell (granted nothing)
  // 11. keyboard-shortcut guard ("prevent-default"), always the last
  ordered.push_back(shell::guard::prevent_default_plugin(shell::guard::PreventDefaultOptions{}));

  for (auto& plugin : ordered) {
    if (auto added = add(registry, std::move(plugin)); !added) return added;
  }
  return {};
}

}  // namespace vm::app
