#include "config/app_dirs.h"

#include <cstdlib>

#include <glib.h>

#include "config/app_config.h"

namespace vm::config {
namespace {

std::string home_dir() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? home : g_get_home_dir();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// home folder followed by `fallback`.
std::string xdg_base(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home_dir() + "/" + fallback;
}

}  // namespace

std::string app_data_dir() { return xdg_base("XDG_DATA_HOME", ".local/share") + "/" + kAppIdentifier; }

std::string app_cache_dir() { return xdg_base("XDG_CACHE_HOME", ".cache") + "/" + kAppIdentifier; }

std::string user_videos_dir() {
  if (const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS)) return videos;
  return home_dir() + "/Videos";
}

}  // namespace vm::config
