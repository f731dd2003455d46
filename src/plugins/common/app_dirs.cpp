#include "plugins/common/app_dirs.h"

#include <cstdlib>

#include <glib.h>

namespace vm::plugins {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// home folder followed by `fallback`.
std::string xdg_base(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] == '/' ? home : g_get_home_dir();
  return base + "/" + fallback;
}

}  // namespace

std::string app_data_dir() { return xdg_base("XDG_DATA_HOME", ".local/share") + "/" + kAppIdentifier; }

std::string app_cache_dir() { return xdg_base("XDG_CACHE_HOME", ".cache") + "/" + kAppIdentifier; }

}  // namespace vm::plugins
