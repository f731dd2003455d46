/*
 * Builds the application context from the compiled configuration and update server, then resolves
 * the capability file against the Videos folder and that server; only that resolution can fail.
 */
#include "shell/app_context.h"

#include <utility>

#include "config/app_dirs.h"
#include "config/capability_file.h"
#include "config/update_server.h"

namespace vm::shell {

Result<CapabilitySet> program_capabilities(const std::string& product_server) {
  auto resolved = resolve_capabilities(config::capability_file(),
                                       {{"VIDEO", config::user_videos_dir()}, {"PRODUCT_SERVER", product_server}});
  // The error is prefixed to name the capability file, and build_context passes it on unchanged.
  if (!resolved) return fail("the capability file: " + resolved.error());
  return resolved;
}

Result<AppContext> build_context(assets::AssetTable assets) {
  AppContext context;
  context.config = config::build_app_config();
  context.product_server = config::update_server();
  context.assets = std::move(assets);
  auto capabilities = program_capabilities(context.product_server);
  if (!capabilities) return fail(capabilities.error());
  context.capabilities = std::move(capabilities.value());
  return context;
}

}  // namespace vm::shell
