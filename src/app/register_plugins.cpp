/*
 * Builds every plug-in and shell group in one fixed order, then registers them one at a time
 * through the registry. All plug-ins that need a host share one PluginHost value taken from the
 * host services, while the window, webview and resources groups take the host's windows or
 * resources directly. Registration stops at the first plug-in the registry refuses and returns
 * that error, so the plug-ins after it in the list are never added.
 */
#include "app/register_plugins.h"

#include <memory>
#include <vector>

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

Result<void> register_plugins(shell::PluginRegistry& registry, shell::HostServices& host) {
  const shell::PluginHost plugin_host = host.host();
  std::vector<std::unique_ptr<shell::Plugin>> ordered;
  // The plug-ins, the keyboard-shortcut guard always the last of them.
  ordered.push_back(std::make_unique<plugins::clipboard_text::ClipboardPlugin>(plugin_host));
  ordered.push_back(std::make_unique<player::PlayerPlugin>(plugin_host));
  ordered.push_back(std::make_unique<plugins::http::HttpPlugin>(plugin_host));
  ordered.push_back(std::make_unique<plugins::fs::FsPlugin>(plugin_host));
  // persisted_scope_plugin and shell_plugin take no host; their place in this list is their place
  // in the registration order.
  ordered.push_back(shell::persisted_scope_plugin());
  ordered.push_back(std::make_unique<plugins::store::StorePlugin>(plugin_host));
  ordered.push_back(std::make_unique<plugins::dialog::DialogPlugin>(plugin_host));
  ordered.push_back(std::make_unique<plugins::opener::OpenerPlugin>(plugin_host));
  ordered.push_back(std::make_unique<plugins::drag::DragPlugin>(plugin_host));
  ordered.push_back(shell::shell_plugin());
  ordered.push_back(shell::guard::prevent_default_plugin(shell::guard::PreventDefaultOptions{}));
  // The shell's own groups.
  ordered.push_back(std::make_unique<plugins::paths::PathsPlugin>());
  ordered.push_back(shell::window_plugin(host.windows));
  ordered.push_back(shell::webview_plugin(host.windows));
  ordered.push_back(shell::app_plugin());
  ordered.push_back(shell::resources_plugin(host.resources));

  for (auto& plugin : ordered) {
    // The first refused plug-in ends the loop and its error is returned as is; an empty Result
    // means every one was added.
    if (auto added = registry.add(std::move(plugin)); !added) return added;
  }
  return {};
}

}  // namespace vm::app
