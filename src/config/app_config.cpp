/*
 * Builds the compiled-in configuration: one main window at 1366 by 768, frameless, shadowless and
 * transparent over a dark background, and the asset scope glob "**".
 */
#include "config/app_config.h"

namespace vm::config {

namespace {

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.page = "index.html";
  window.title = kProductName;
  window.width = 1366.0;
  window.height = 768.0;
  window.transparent = true;
  window.decorations = false;
  window.shadow = false;
  window.background = Rgba{9, 10, 13, 255};
  return window;
}

}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  config.windows.push_back(main_window());
  config.asset_scope = "**";
  return config;
}

}  // namespace vm::config
