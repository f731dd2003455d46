/*
 * Assembles the application context from the config, package and capability builders, moving in
 * the given asset table.
 */
#include "config/context.h"

#include <utility>

namespace vm::config {

AppContext build_context(shell::assets::AssetTable assets) {
  AppContext context;
  context.config = build_app_config();
  context.package = build_package_info();
  context.assets = std::move(assets);
  context.capabilities = build_capability_set();
  return context;
}

}  // namespace vm::config
