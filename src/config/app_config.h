// The configuration compiled into the program: its names and version, where
// its page comes from and its one window. Nothing here is read from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/build_config.h"

namespace vm::config {

inline constexpr const char* kProductName = "velmarinth";
// The page is served under this scheme and origin; the bridge is open only to it.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// The settings the shell reads where it builds the window and its web view.
// The window manager places the window (GTK 4 has no call to centre one),
// and WebKitGTK offers no saved form entries, so there is no autofill to turn off.
struct WindowSettings {
  std::string label;
  std::string page;  // the entry page inside the embedded assets
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool transparent = false;  // window and web view show what lies behind where the page paints nothing
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  Rgba background;
};

// The names, version and identifier are the constants above and in
// build_config.h, each written once.
struct AppConfig {
  std::vector<WindowSettings> windows;
  std::string asset_scope;  // glob of the local paths the media server may serve to the page
};

AppConfig build_app_config();

}  // namespace vm::config
