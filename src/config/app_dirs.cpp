#include "config/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <glib.h>

#include "config/app_config.h"

namespace vm::config {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// home folder followed by `fallback`.
std::string xdg_base(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home_dir() + "/" + fallback;
}

}  // namespace

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // GLib keeps the HOME it saw first, empty or relative as it was: the
  // account's entry in the password database names the folder instead.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return g_get_home_dir();
}

std::string app_data_dir() { return xdg_base("XDG_DATA_HOME", ".local/share") + "/" + kAppIdentifier; }

std::string app_cache_dir() { return xdg_base("XDG_CACHE_HOME", ".cache") + "/" + kAppIdentifier; }

std::string user_videos_dir() {
  if (const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS)) return videos;
  return home_dir() + "/Videos";
}

}  // namespace vm::config
