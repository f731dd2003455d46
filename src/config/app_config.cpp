#include "config/app_config.h"

#include "config/app_dirs.h"

namespace vm::config {

namespace {

constexpr const char* kProductName = "velmarinth";

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.page = "index.html";
  window.title = kProductName;
  window.width = 1366.0;
  window.height = 768.0;
  window.centered = true;
  window.transparent = true;
  window.decorations = false;
  window.shadow = false;
  window.autofill = false;
  window.background = Rgba{9, 10, 13, 255};
  return window;
}


}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.version = "0.1.1";
  config.identifier = kAppIdentifier;
  config.windows.push_back(main_window());
  config.asset_scope = "**";
  return config;
}

PackageInfo build_package_info() {
  return PackageInfo{kProductName, "0.1.1", "The velmarinth developers", "Video clip sorting software", kProductName};
}

}  // namespace vm::config
