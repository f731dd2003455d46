/*
 * Owns the plug-ins in registration order, refusing a null plug-in or a second one of the same
 * name, finds one by name with a linear scan, and tells each plug-in in that order that a page has
 * gone.
 */
#include "shell/bridge/plugin_registry.h"

#include <string>

namespace vm::shell {

Result<void> PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  if (!plugin) return fail("no plug-in given");
  if (find(plugin->name()) != nullptr) return fail("plug-in " + std::string(plugin->name()) + " is already registered");
  plugins_.push_back(std::move(plugin));
  return {};
}

Plugin* PluginRegistry::find(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

void PluginRegistry::page_gone(PageId page) const {
  for (const auto& plugin : plugins_) plugin->page_gone(page);
}

}  // namespace vm::shell
