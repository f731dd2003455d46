#include "config/app_config.h"

#include <glib.h>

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

std::string join(const char* base, const std::string& name) {
  char* path = g_build_filename(base, name.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.version = "0.1.1";
  config.identifier = "org.velmarinth.app";
  config.windows.push_back(main_window());
  config.asset_scope = "**";
  return config;
}

PackageInfo build_package_info() {
  return PackageInfo{kProductName, "0.1.1", "The velmarinth developers", "Video clip sorting software", kProductName};
}

std::string app_data_dir(const AppConfig& config) { return join(g_get_user_data_dir(), config.identifier); }

std::string app_cache_dir(const AppConfig& config) { return join(g_get_user_cache_dir(), config.identifier); }

}  // namespace vm::config
