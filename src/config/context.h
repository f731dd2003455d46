// The application context built once at start on the context thread: the
// compiled configuration, the package information, the capability set and the
// embedded page.
#pragma once

#include "config/app_config.h"
#include "config/capabilities.h"
#include "shell/assets/asset_table.h"

namespace vm::config {

struct AppContext {
  AppConfig config;
  PackageInfo package;
  CapabilitySet capabilities;
  shell::assets::AssetTable assets;
};

AppContext build_context(shell::assets::AssetTable assets);

}  // namespace vm::config
