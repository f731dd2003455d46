// The page's web view: app:// assets, the bridge's message handler, the page
// scripts of the plug-ins, navigation and window policies, native -> page
// events and automation. The only place that includes WebKit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/assets/asset_table.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/plugin_registry.h"

typedef struct _GtkWidget GtkWidget;  // NOLINT

namespace vm::shell {

class MainWindow;

struct WebViewSetup {
  const config::WindowSettings* window_settings = nullptr;  // the label, entry page, transparency, background
  std::string product_server;                               // handed to the page with the media server's base
  assets::AssetTable assets;
  const PluginRegistry* plugins = nullptr;
  const Bridge* bridge = nullptr;
  MainWindow* window = nullptr;
  std::vector<std::string> media_bases;   // base URLs of the local media server, one per address
  std::function<void(PageId)> page_gone;  // a page's document went away
};

class WebViews {
 public:
  explicit WebViews(WebViewSetup setup);
  ~WebViews();
  WebViews(const WebViews&) = delete;
  WebViews& operator=(const WebViews&) = delete;

  // Creates the main web view now, or (under automation) when the driver asks.
  void start();
  // Calls the page's event dispatcher with the event name and JSON payload as arguments.
  void emit(const std::string& event, const std::string& payload_json);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vm::shell
