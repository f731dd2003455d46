// The application context, built once at start on the context thread: the
// compiled configuration, the product's web server, the capability set
// resolved from the configuration's capability file, and the embedded page.
#pragma once

#include <string>

#include "config/app_config.h"
#include "core/result.h"
#include "shell/assets/asset_table.h"
#include "shell/capabilities/capability_set.h"

namespace vm::shell {

struct AppContext {
  config::AppConfig config;
  std::string product_server;  // ends with "/"
  CapabilitySet capabilities;
  assets::AssetTable assets;
};

// Fails only when the embedded capability file cannot be resolved.
Result<AppContext> build_context(assets::AssetTable assets);

// The configuration's capability file resolved with the user's Videos folder
// and `product_server` (which ends with "/").
Result<CapabilitySet> program_capabilities(const std::string& product_server);

}  // namespace vm::shell
