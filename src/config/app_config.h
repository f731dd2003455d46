// The configuration compiled into the program: names, the one window and the
// package information. Nothing here is read from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm::config {

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowSettings {
  std::string label;
  std::string page;  // the entry page inside the embedded assets
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool centered = false;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool autofill = true;
  Rgba background;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string asset_scope;  // glob of local paths the page may load
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

AppConfig build_app_config();
PackageInfo build_package_info();

// The program's own folders: the XDG data / cache folder followed by the identifier.
std::string app_data_dir(const AppConfig& config);
std::string app_cache_dir(const AppConfig& config);

}  // namespace vm::config
