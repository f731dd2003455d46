// The plug-ins in their registration order. Each slot holds one line,
//   ordered.push_back(std::make_unique<...>(host));
// and an include above; a slot stays a comment until its plug-in is in the
// build. Keep the order: the guard is always the last of the table.
#include "app/register_plugins.h"

#include "plugins/clipboard_text/clipboard_plugin.h"
#include "plugins/dialog/dialog_plugin.h"
#include "plugins/drag/drag_plugin.h"
#include "plugins/fs/fs_plugin.h"
#include "plugins/http/http_plugin.h"
#include "plugins/opener/opener_plugin.h"
#include "plugins/paths/paths_plugin.h"
#include "plugins/player/player_plugin.h"
#include "plugins/store/store_plugin.h"
#include "shell/builtin/builtin_plugins.h"
#include "shell/guard/prevent_default.h"

namespace vm::app {

namespace {

Result<void> add(shell::PluginRegistry& registry, std::unique_ptr<shell::Plugin> plugin) {
  return registry.add(std::move(plugin));
}

}  // namespace

Result<void> register_plugins(shell::PluginRegistry& registry, const shell::PluginHost& host) {
  std::vector<std::unique_ptr<shell::Plugin>> ordered;

  // 1. clipboard text ("clipboard-manager")
  ordered.push_back(std::make_unique<plugins::clipboard_text::ClipboardPlugin>(host));
  // 2. video player over libmpv ("mpv")
  ordered.push_back(std::make_unique<player::PlayerPlugin>(host));
  // 3. HTTP requests ("http")
  ordered.push_back(std::make_unique<plugins::http::HttpPlugin>(host));
  // 4. file access with its folder watcher ("fs")
  ordered.push_back(std::make_unique<plugins::fs::FsPlugin>(host));
  // 5. persisted file-access scopes (no operations for the page)
  ordered.push_back(shell::persisted_scope_plugin());
  // 6. key-value store ("store")
  ordered.push_back(std::make_unique<plugins::store::StorePlugin>(host));
  // 7. native dialogs ("dialog")
  ordered.push_back(std::make_unique<plugins::dialog::DialogPlugin>(host));
  // 8. opener ("opener")
  ordered.push_back(std::make_unique<plugins::opener::OpenerPlugin>(host));
  // 9. drag-out ("drag")
  ordered.push_back(std::make_unique<plugins::drag::DragPlugin>(host));
  // 10. shell (granted nothing)
  ordered.push_back(shell::shell_plugin());
  // 11. keyboard-shortcut guard ("prevent-default"), always the last
  ordered.push_back(shell::guard::prevent_default_plugin(shell::guard::PreventDefaultOptions{}));

  // The paths group ("path") belongs with the shell's own groups, after the table:
  ordered.push_back(std::make_unique<plugins::paths::PathsPlugin>());

  for (auto& plugin : ordered) {
    if (auto added = add(registry, std::move(plugin)); !added) return added;
  }
  return {};
}

}  // namespace vm::app
